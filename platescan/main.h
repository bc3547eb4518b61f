// The plate-recognition process: its command line and shared state, the
// queue protocol with recorderd, the frame mapping, the recognition passes
// and the photo folder.
#pragma once
#include "ANPRUtil.h"
#include "ctrl_msg.h"
#include "sem_util.h"
#include "zv_list.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>

// ---- command line and process state ----

enum { PIC_LEFT, PIC_TOP, PIC_RIGHT, PIC_BOTTOM, PIC_FORMAT, PIC_WORDS };
enum { ULMO_ARG_COUNT = 17, ULMO_RESULTS = 24, ULMO_PATH_SIZE = 256, ULMO_DRV_SIZE = 32 };
enum { MAX_PLATE_FILE_JPG = 1500, MAX_PLATE_FILE_BMP = 701 };

// Regions [left, right) x [top, bottom); picY's fifth word is the photo format.
extern int32_t picY[PIC_WORDS];
extern int32_t picY_R[PIC_WORDS];

extern std::atomic<int> g_maxNumHeight, g_minNumHeight;
extern int g_forfree, g_verify, g_tracking, g_DetectOnly, g_EventSDSaveFunc;
extern int MAX_PLATE_FILE;
extern int ulmo_init;
// Hand-over flags: the message thread stores the request, then raises a
// flag (release); the main thread loads the flag (acquire), then reads.
extern std::atomic<int> req_decoder, req_decoder_F, req_decoder_R;
extern std::atomic<int> plate_phyaddr, plate_frameWidth, plate_frameHeight, plate_ch;
extern std::atomic<int> g_zoom, g_manual;
extern std::atomic<int> g_req_save_countF, g_req_save_countR, g_event_saveF;
extern std::atomic<int> g_ignore_ref_Time, BBTimeF, BBTimeR, g_ignoreF_count, g_ignoreR_count;
extern int g_disable;
extern int g_detected;
extern char g_filepath_forfree[ULMO_PATH_SIZE];
extern std::atomic<int> adas_id;
extern SemHandl_t gHndlAdasSem;
extern pthread_mutex_t mutex_linkedlist_plate;
extern char PLATE_PATH_DRV[ULMO_DRV_SIZE];
extern char PLATE_DUMMYPATH_DRV[ULMO_DRV_SIZE];

// The process's settings from its seventeen arguments; the test flag is
// returned. false when there are fewer than seventeen.
bool ulmo_read_args(int argc, char **argv, int *test);
// Back to the state before the arguments (tests run many processes' worth).
void ulmo_state_reset(void);

// ---- frame mapping ----

struct MMapCtrl {
    int fd;
    unsigned long phys;       // page-aligned address
    unsigned long long len;   // mapped length
    unsigned long offset;     // of the requested address in its page
    unsigned char *base;      // the mapping
};
extern MMapCtrl gMMapCtrl;

// Maps len bytes at a physical address read-only. Refused (-1, nothing
// mapped) when the range is empty or not wholly inside the camera-frame
// window of the board. 0 on success.
int App_mMap(unsigned long long phys, unsigned long long len, unsigned char **out);
int App_unmapMem(void);
// The rows [top, bottom) and columns [left, right) of a width x height frame
// can be read: sizes 1..4096, a non-empty region inside the frame.
bool ulmo_frame_region_ok(int width, int height, const int32_t region[PIC_WORDS]);

// ---- protocol ----

extern int gAdasKey, gAdasrQid;
int AdasMsgInit(void);
// Sends a report (type 16) and waits for recorderd's acknowledgement;
// returns the acknowledgement's cmd.
int Ulmo_to_Top_Send_Msg(ctrl_msg &msg);
int rfc_get_tickTime(void);
// The message thread; never returns.
void *Ulmo_run(void *);
// Handles one received request at monotonic time now_ms; fills the reply
// (type = request's src) and returns true when one is to be sent.
bool Ulmo_handle(const ctrl_msg &req, int now_ms, ctrl_msg *reply);
// Status word of the last request of code 1, 2 or 5.
extern int ulmo_status;

// ---- passes ----

struct PlateFileEntry {
    char name[128];
    int32_t size;
};
static_assert(sizeof(PlateFileEntry) == 132, "list payload is 132 bytes");
using PlateFileList = ZvList<PlateFileEntry>;

extern PlateFileList *db_file_list, *plate_file_list, *plate_dummy_file_list;
extern int ulmo_db_cursor;

void WriteYData(int phyaddr, int width, int height, int test);
void WriteYData_For_SaveOnly(void);
int get_front_Next(PlateFileList *list, int *position, PlateFileEntry *out);
// Builds the report of a pass from the detection state and the results.
ctrl_msg ulmo_build_report(int detected, const _ANPR_RESULT *results);

// ---- photo folder ----

int jxtr_get_dirsize(PlateFileList *list, const char *folder);
void InitZvList(void);
int getFileNameForFree(char *path);
void pushFileName(const char *name);
int b_file_hidden(const char *path, int hidden, int verbose);
// After a photo was written into path: visible, listed, path emptied.
void ulmo_photo_written(char *path, bool print_name);
