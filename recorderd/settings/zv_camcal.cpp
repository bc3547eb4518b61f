/*
 * Moves camera calibration between small NAND files and the channel state returned by
 * MarloDrv_CalState, and turns marker files on the SD card into global test and request flags.
 * Loaded values reach that state only after a range check or, for the focus table, a sum check; a
 * rejected table sets g_AfCalReq instead. The save functions write from the same state.
 */
#include "zv_camcal.h"

#include "zv_fileutil.h"

#include "marlo_drv.h"

#include <cstdio>
#include <cstring>

std::atomic<int> g_AfTestMode{0};
std::atomic<int> g_AfCalReq{0};
std::atomic<int> g_PosTestFlag{0};

static_assert((int)AF_OFFSET_SIZE == (int)MARLO_ZOOMCAL_SIZE, "the focus-offset table is the zoom-calibration record");

namespace {

MarloCalState &cal(void) { return *MarloDrv_CalState(); }

const char *kVHPos = "/mnt/nand/VHPos.bin";
const char *kMRefPos = "/mnt/nand/MRefPos.bin";
const char *kAfOffset = "/mnt/nand/Foffset.bin";
const char *kAfCal = "/mnt/mmc/zvafcal.txt";

const unsigned char kAfMagic = 0x31;

char hex_digit(unsigned v) { return "0123456789ABCDEF"[v & 0xF]; }

// 8-bit sum of the magic, the length byte and the payload.
unsigned af_sum(const unsigned char *file)
{
    unsigned sum = 0;
    // Covers bytes 0 to 109; the two hex digits of the sum follow at 110 and 111.
    for (int i = 0; i < 2 + AF_OFFSET_SIZE; ++i)
        sum += file[i];
    return sum & 0xFF;
}

} // namespace

void LoadPosTestFlag(void)
{
    if (zv_exists("/mnt/mmc/zvpos.txt")) {
        // This marker works once because it is deleted, while zvpos1.txt stays and switches the
        // mode on at each call.
        zv_unlink("/mnt/mmc/zvpos.txt");
        g_PosTestFlag = 1;
    } else if (zv_exists("/mnt/mmc/zvpos1.txt")) {
        g_PosTestFlag = 1;
    }
}

int LoadVHPosFromNand(void)
{
    int32_t vh[5] = {0};
    long n = zv_read_file(kVHPos, vh, sizeof(vh));
    if (n < 0)
        return 0;
    int v = vh[0], h = vh[1];
    if (n >= 8 && v >= 292 && v <= 316 && h >= 20 && h <= 40) {
        cal().v_pos = v;
        cal().h_pos = h;
        // Packs both values into one word: v = 300 and h = 30 give 0x011E012C. The range check
        // keeps each inside its own bits.
        SetEventStateToIss(v | 0x01000000 | (h << 16));
        return 1;
    }
    // Fallback for a short or out-of-range file; a missing file returned earlier and left the
    // positions untouched.
    cal().v_pos = 316;
    cal().h_pos = 30;
    return 0;
}

int SaveVHPosToNand(void)
{
    int32_t vh[2] = {cal().v_pos.load(), cal().h_pos.load()};
    if (zv_write_file(kVHPos, vh, sizeof(vh)) != 0)
        return 0;
    printf("___________ Write Hps Vps File!!!");
    return 1;
}

int SaveMRefPosToNand(void)
{
    unsigned char b = (unsigned char)cal().ref_pos.load();
    if (zv_write_file(kMRefPos, &b, 1) != 0)
        return 0;
    printf("___________ Write M Ref File!!!");
    return 1;
}

int LoadCamCalFiles(void)
{
    // Cleared first, so each failure below leaves a table of zeros.
    memset(cal().zoom_cal, 0, sizeof(cal().zoom_cal));
    unsigned char ref = 0;
    if (zv_read_file(kMRefPos, &ref, 1) == 1 && ref < 7)
        cal().ref_pos = ref;
    if (zv_exists(kMRefPos))
        printf("___________ nNandMRefPos!!! = %d\n", cal().ref_pos.load());
    if (zv_exists("/mnt/mmc/zvaftest1.txt"))
        g_AfTestMode = 1;
    else if (zv_exists("/mnt/mmc/zvaftest2.txt"))
        g_AfTestMode = 2;
    else if (zv_exists("/mnt/mmc/zvaftest3.txt"))
        g_AfTestMode = 3;
    if (zv_exists(kAfCal) || zv_exists("/mnt/mmc/zvafcal1.txt"))
        g_AfCalReq = 1;
    unsigned char file[200] = {0};
    long n = zv_read_file(kAfOffset, file, sizeof(file));
    if (n < 0 || file[0] != kAfMagic) {
        g_AfCalReq = 1;
        return 0;
    }
    // The length byte is checked before any payload byte is summed.
    if (file[1] != AF_OFFSET_SIZE) {
        printf("___________ Invalid Offset File!!!");
        g_AfCalReq = 1;
        return 0;
    }
    unsigned sum = af_sum(file);
    // A sum of 0xA7 is stored as the characters A and 7. A truncated file leaves zero bytes here,
    // which match no digit.
    if (file[110] != hex_digit(sum >> 4)) {
        g_AfCalReq = 1;
        return 0;
    }
    if (file[111] != hex_digit(sum)) {
        printf("___________ Invalid Offset File!!!");
        g_AfCalReq = 1;
        return 0;
    }
    memcpy(cal().zoom_cal, file + 2, AF_OFFSET_SIZE);
    return 1;
}

int SaveAfOffsetToNand(void)
{
    unsigned char file[AF_OFFSET_FILE_SIZE];
    file[0] = kAfMagic;
    file[1] = AF_OFFSET_SIZE;
    memcpy(file + 2, cal().zoom_cal, AF_OFFSET_SIZE);
    unsigned sum = af_sum(file);
    file[110] = (unsigned char)hex_digit(sum >> 4);
    file[111] = (unsigned char)hex_digit(sum);
    if (zv_write_file(kAfOffset, file, sizeof(file)) != 0)
        return 0;
    // The request is fulfilled only once the new table is stored.
    if (zv_exists(kAfCal))
        zv_unlink(kAfCal);
    printf("___________ Write AF Offset File!!!");
    return 1;
}
