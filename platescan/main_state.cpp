// The process-wide state of platescan, its command line and the mapping of
// camera frames.
#include "main.h"

#include "platform/physmem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int32_t picY[PIC_WORDS];
int32_t picY_R[PIC_WORDS];
std::atomic<int> g_maxNumHeight{40}, g_minNumHeight{12};
int g_forfree, g_verify, g_tracking, g_DetectOnly, g_EventSDSaveFunc;
int MAX_PLATE_FILE = MAX_PLATE_FILE_JPG;
// 1 while the recogniser needs initialising, 0 once that is done.
int ulmo_init = 1;
std::atomic<int> req_decoder{0}, req_decoder_F{0}, req_decoder_R{0};
std::atomic<int> plate_phyaddr{0}, plate_frameWidth{0}, plate_frameHeight{0}, plate_ch{0};
std::atomic<int> g_zoom{0}, g_manual{0};
std::atomic<int> g_req_save_countF{0}, g_req_save_countR{0}, g_event_saveF{1};
std::atomic<int> g_ignore_ref_Time{2000}, BBTimeF{0}, BBTimeR{0}, g_ignoreF_count{0}, g_ignoreR_count{0};
int g_disable;
int g_detected;
char g_filepath_forfree[ULMO_PATH_SIZE];
// Set by AdasMsgInit() at start-up and again by the message thread when it has to reopen the
// queue.
std::atomic<int> adas_id{-1};
SemHandl_t gHndlAdasSem;
pthread_mutex_t mutex_linkedlist_plate = PTHREAD_MUTEX_INITIALIZER;
char PLATE_PATH_DRV[ULMO_DRV_SIZE] = "/mnt/mmc2/Photo";
char PLATE_DUMMYPATH_DRV[ULMO_DRV_SIZE] = "/mnt/mmc2/system/Plate";
// A null base means that nothing is mapped.
MMapCtrl gMMapCtrl = {-1, 0, 0, 0, nullptr};

namespace {

// Text that does not start with a number reads as 0, without an error.
int arg(char **argv, int n) { return (int)strtol(argv[n], nullptr, 10); }

} // namespace

// Fills the settings by position: 1 to 5 picY, 6 test, 7 to 12 the heights and mode switches, 13
// to 16 picY_R, 17 the card choice. Too few arguments change nothing.
bool ulmo_read_args(int argc, char **argv, int *test)
{
    // argc includes the program name, so seventeen arguments make 18.
    if (argc < ULMO_ARG_COUNT + 1)
        return false;
    for (int i = 0; i < PIC_WORDS; ++i)
        picY[i] = arg(argv, 1 + i);
    *test = arg(argv, 6);
    g_maxNumHeight = arg(argv, 7);
    g_minNumHeight = arg(argv, 8);
    g_forfree = arg(argv, 9);
    g_verify = arg(argv, 10);
    g_tracking = arg(argv, 11);
    g_DetectOnly = arg(argv, 12);
    // Stops before PIC_FORMAT: the rear region has no format of its own, and saving uses picY's.
    for (int i = 0; i < PIC_FORMAT; ++i)
        picY_R[i] = arg(argv, 13 + i);
    g_EventSDSaveFunc = arg(argv, 17);
    // Verifying works on test images, so it turns test mode on whatever argument 6 said.
    if (g_verify)
        *test = 1;
    MAX_PLATE_FILE = picY[PIC_FORMAT] ? MAX_PLATE_FILE_BMP : MAX_PLATE_FILE_JPG;
    return true;
}

// Leaves the queue id, semaphore, file lists and frame mapping as they are. A new setting has to
// be added here too, or it carries over into the next run.
void ulmo_state_reset(void)
{
    memset(picY, 0, sizeof(picY));
    memset(picY_R, 0, sizeof(picY_R));
    g_maxNumHeight = 40, g_minNumHeight = 12;
    g_forfree = g_verify = g_tracking = g_DetectOnly = g_EventSDSaveFunc = 0;
    MAX_PLATE_FILE = MAX_PLATE_FILE_JPG;
    ulmo_init = 1;
    req_decoder = 0, req_decoder_F = 0, req_decoder_R = 0;
    plate_phyaddr = 0, plate_frameWidth = 0, plate_frameHeight = 0, plate_ch = 0;
    g_zoom = 0, g_manual = 0;
    g_req_save_countF = 0, g_req_save_countR = 0, g_event_saveF = 1;
    g_ignore_ref_Time = 2000, BBTimeF = 0, BBTimeR = 0, g_ignoreF_count = 0, g_ignoreR_count = 0;
    g_disable = 0;
    g_detected = 0;
    g_filepath_forfree[0] = '\0';
    snprintf(PLATE_PATH_DRV, sizeof(PLATE_PATH_DRV), "%s", "/mnt/mmc2/Photo");
    snprintf(PLATE_DUMMYPATH_DRV, sizeof(PLATE_DUMMYPATH_DRV), "%s", "/mnt/mmc2/system/Plate");
    ulmo_status = 0;
    ulmo_db_cursor = 0;
}

// right and bottom are exclusive, so they may equal the frame size: with width 1280, right 1280
// passes and 1281 does not. The size limit also keeps a mapping of whole rows within 16 MiB.
bool ulmo_frame_region_ok(int width, int height, const int32_t region[PIC_WORDS])
{
    if (width < 1 || width > 4096 || height < 1 || height > 4096)
        return false;
    return region[PIC_LEFT] >= 0 && region[PIC_LEFT] < region[PIC_RIGHT] && region[PIC_RIGHT] <= width &&
           region[PIC_TOP] >= 0 && region[PIC_TOP] < region[PIC_BOTTOM] && region[PIC_BOTTOM] <= height;
}

// Addresses come from a queue any local process may post on: only ranges
// wholly inside the board's frame memory are mapped, and only for reading.
int App_mMap(unsigned long long phys, unsigned long long len, unsigned char **out)
{
    unsigned long base = 0;
    unsigned long long size = 0;
    // Written with subtractions because phys + len could wrap around. phys < base is tested first
    // so that phys - base cannot wrap either. In a window of 1000 bytes, an address 900 in may map
    // 100 bytes but not 101.
    if (len == 0 || plat_frame_window(&base, &size) != 0 || phys < base || phys - base > size ||
        len > size - (phys - base)) {
        printf(" ERROR: mmap() failed !!!\n");
        return -1;
    }
    void *p = plat_phys_map_ro((unsigned long)phys, (size_t)len);
    if (!p) {
        printf(" ERROR: mmap() failed !!!\n");
        return -1;
    }
    // p is the requested byte, not the page start. Address 0x1234 with len 0x100 records offset
    // 0x234, phys 0x1000 and len 0x334.
    gMMapCtrl.offset = (unsigned long)(phys & 0xFFF);
    gMMapCtrl.phys = (unsigned long)(phys - gMMapCtrl.offset);
    gMMapCtrl.len = len + gMMapCtrl.offset;
    gMMapCtrl.base = static_cast<unsigned char *>(p) - gMMapCtrl.offset;
    *out = static_cast<unsigned char *>(p);
    return 0;
}

// Takes the offset off again, so the unmap gets the pointer and length of the original mapping.
// gMMapCtrl remembers one mapping, so each must be released before the next App_mMap(). With
// nothing mapped this only resets the record.
int App_unmapMem(void)
{
    if (gMMapCtrl.base)
        plat_phys_unmap(gMMapCtrl.base + gMMapCtrl.offset, (size_t)(gMMapCtrl.len - gMMapCtrl.offset));
    gMMapCtrl = {-1, 0, 0, 0, nullptr};
    return 0;
}
