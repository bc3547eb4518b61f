// Boot arguments from "/dev/mtd2" and what start-up makes of them.
#include "board_fixture.h"

#include "cbb_bootarg.h"
#include "cbb_globals.h"
#include "cbb_startup.h"

#include <unistd.h>

namespace {

// Feeds boot argument texts to the start-up code by writing them to a simulated /dev/mtd2, or by
// removing that file to stand for a missing partition. The first tests check the readers alone,
// the later ones the globals that start-up derives from them. Those globals outlive a call, so
// each case sets them before it runs.
struct BootCase {
    const char *text; // null: no partition
    int lang, slot, lcd;
};

class BootArgTest : public BoardTest {
protected:
    void mtd2(const char *text)
    {
        if (text)
            write_file(bp("/dev/mtd2"), text);
        else
            unlink(bp("/dev/mtd2").c_str());
    }
};

TEST_F(BootArgTest, ReadersTakeTheDigitAfterTheKey)
{
    // A key that is absent or has no digit reads as 0, while a missing partition reads as -1, so
    // callers can tell the two apart.
    const BootCase cases[] = {
        {"console=ttyO0 lang=0 slot=1 lcd=1 ", 0, 1, 1},
        {"lang=3 slot=2", 3, 2, 0},
        {"mem=128M", 0, 0, 0},
        {"", 0, 0, 0},
        {"lcd=", 0, 0, 0}, // the key at the very end: no digit read
        {nullptr, -1, -1, -1},
    };
    for (const BootCase &c : cases) {
        mtd2(c.text);
        const char *what = c.text ? c.text : "(no partition)";
        EXPECT_EQ(getLangBootArg(), c.lang) << what;
        EXPECT_EQ(getSlotBootArg(), c.slot) << what;
        EXPECT_EQ(getlcdBootArg(), c.lcd) << what;
    }
}

TEST_F(BootArgTest, KeyIsFoundOnlyInTheFirst3072Bytes)
{
    // Here the key begins at byte 3070, so only "sl" lies within the first 3072 bytes. At 3000 the
    // whole argument fits.
    std::string text(3070, 'x');
    mtd2((text + "slot=1").c_str());
    EXPECT_EQ(getSlotBootArg(), 0);
    mtd2((std::string(3000, 'x') + "slot=1").c_str());
    EXPECT_EQ(getSlotBootArg(), 1);
}

struct ApplyCase {
    const char *text;
    int gps_after; // g_onGpsFunc after, when the model had set it
    int slot_flag;
};

TEST_F(BootArgTest, LanguageAndSlotSetTheStartUpFlags)
{
    // A missing lang key reads as 0 and keeps the GPS flag, while 2 or a missing partition clears
    // it. Of the slot values tried, only 1 leaves the event flag set.
    const ApplyCase cases[] = {
        {"lang=0 slot=1", 1, 1},
        {"slot=0", 1, 0},
        {"lang=2 slot=2", 0, 0},
        {nullptr, 0, 0},
    };
    for (const ApplyCase &c : cases) {
        mtd2(c.text);
        // Both flags start at 1 so that a clearing shows, and the language starts at 0 because it
        // must end as 2 in each case, whatever the argument says.
        g_onGpsFunc = 1;
        g_EventSDSaveFunc = 1;
        g_bootarg_lang = 0;
        cbb_apply_boot_args();
        const char *what = c.text ? c.text : "(no partition)";
        EXPECT_EQ(g_onGpsFunc, c.gps_after) << what;
        EXPECT_EQ(g_EventSDSaveFunc, c.slot_flag) << what;
        EXPECT_EQ(g_bootarg_lang, 2) << what;
    }
}

TEST_F(BootArgTest, LcdArgumentMakesModel22IntoModel32)
{
    mtd2("lcd=1");
    g_ModelName = 22;
    cbb_lcd_boot_arg();
    EXPECT_EQ(g_ModelName, 32);

    mtd2("lcd=0");
    g_ModelName = 22;
    // Starts high, so the 0 read back below shows that the call drove the output low when the
    // argument is 0.
    set_sim("gpio/103", "1");
    cbb_lcd_boot_arg();
    EXPECT_EQ(g_ModelName, 22);
    EXPECT_EQ(read_file(root_ + "/sim/gpio/103").substr(0, 1), "0");

    g_ModelName = 12; // other models do not read it
    mtd2("lcd=1");
    cbb_lcd_boot_arg();
    EXPECT_EQ(g_ModelName, 12);
    // The model number is global, so it is put back to 0 for whatever runs next in this process.
    g_ModelName = 0;
}

} // namespace
