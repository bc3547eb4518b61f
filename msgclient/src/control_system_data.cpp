// ControlSystemData: from a field id to the request that serves it.
#include "msgq.h"
#include "msgq_exchange.h"

#include <cstdio>

namespace {

// Runs of consecutive field ids whose commands are consecutive too:
// command = first_cmd + (id - first_id). Field ids not in a run have no
// request.
struct FieldRun {
    // Both ends belong to the run. The rows below are in ascending order and do not overlap, so a
    // field id matches one row at most.
    unsigned int first_id;
    unsigned int last_id;
    int first_cmd;
};

// Example: 0x1005 lies in the run that starts at 0x1002 with command 29, so it gives 29 + 3 = 32.
// Ids in a gap, such as 0x1001 or 0x2005, match nothing. A swapped pair like 0x21B7 (685) and
// 0x21B8 (684) needs two rows, since commands may only rise within a run. The last run ends at 733
// + 16 = 749, the highest index of the command table.
constexpr FieldRun kFieldRuns[] = {
    {0x0000, 0x0001,   0},
    {0x0002, 0x001A,   3},
    {0x001B, 0x001B,  51},
    {0x001C, 0x001C,  28},
    {0x001D, 0x001D, 259},
    {0x1000, 0x1000,   2},
    {0x1002, 0x1017,  29},
    {0x1018, 0x1018,  52},
    {0x1019, 0x101A,  54},
    {0x101B, 0x101B,  71},
    {0x101C, 0x101C,  56},
    {0x101D, 0x101D,  59},
    {0x101E, 0x1025,  63},
    {0x1026, 0x1026,  58},
    {0x1027, 0x1027,  62},
    {0x1028, 0x1029,  60},
    {0x102A, 0x102A, 247},
    {0x102B, 0x10A4,  72},
    {0x10A5, 0x10A5, 196},
    {0x10A6, 0x10A7, 198},
    {0x10A8, 0x10A8, 197},
    {0x10A9, 0x10B4, 200},
    {0x10B5, 0x10B5, 265},
    {0x10B6, 0x10BB, 212},
    {0x10BC, 0x10BC, 271},
    {0x10BD, 0x10CF, 218},
    {0x10D0, 0x10D0, 238},
    {0x10D1, 0x10D1, 237},
    {0x10D2, 0x10D8, 239},
    {0x2000, 0x2000,  57},
    {0x2001, 0x2004, 248},
    {0x2007, 0x200A, 255},
    {0x200B, 0x200B, 246},
    {0x200C, 0x200D, 194},
    {0x200E, 0x200F, 252},
    {0x2011, 0x2012, 261},
    {0x2013, 0x2013, 269},
    {0x2015, 0x2015, 270},
    {0x2016, 0x2016, 272},
    {0x2017, 0x2017, 264},
    {0x2018, 0x201A, 266},
    {0x201C, 0x201C, 273},
    {0x201D, 0x2024, 275},
    {0x2025, 0x2025,  53},
    {0x2026, 0x2027, 283},
    {0x2028, 0x2028, 274},
    {0x2029, 0x2184, 285},
    {0x2185, 0x219E, 634},
    {0x21A0, 0x21B6, 661},
    {0x21B7, 0x21B7, 685},
    {0x21B8, 0x21B8, 684},
    {0x21B9, 0x21BD, 686},
    {0x21BE, 0x21BE, 692},
    {0x21BF, 0x21BF, 691},
    {0x21C0, 0x21C0, 694},
    {0x21C1, 0x21C1, 693},
    {0x21C2, 0x21C3, 695},
    {0x21C4, 0x21C4, 698},
    {0x21C5, 0x21C5, 697},
    {0x21C6, 0x21C6, 700},
    {0x21C7, 0x21C7, 699},
    {0x21C8, 0x21E4, 701},
    {0x3000, 0x3001, 730},
    {0x3002, 0x3012, 733},
};

} // namespace

int msgq_field_command(unsigned int field_id)
{
    for (const FieldRun &run : kFieldRuns) {
        if (field_id >= run.first_id && field_id <= run.last_id)
            return run.first_cmd + (int)(field_id - run.first_id);
    }
    return -1;
}

// The same buffer is passed as source and destination; the command's form decides whether it is
// sent, filled or both.
int ControlSystemData(unsigned int field_id, void *data, int length)
{
    // A negative length passes this test; msgq_exchange refuses it for forms that move data.
    if (!data || length == 0)
        return -1;
    int cmd = msgq_field_command(field_id);
    // Command 0 is a real one (field id 0x0000), so only a negative value means no command.
    if (cmd < 0) {
        printf("unknown filed id=%d\n", (int)field_id);
        return -1;
    }
    return msgq_command_request(cmd, data, data, length);
}
