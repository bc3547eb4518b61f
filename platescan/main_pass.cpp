// The main thread's work: one recognition pass per request (recognition
// mode) or one photo save per copied frame (save-only mode).
#include "ANPRLib.h"
#include "main.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

// Index in db_file_list of the next test image.
int ulmo_db_cursor = 0;

namespace {

bool g_first_pass = true;

// The digit heights a pass searches stay inside what a request may ask for
// (13..30 and 30..67 px): a height command stores what it is sent, and a
// minimum of a pixel or two would blow the cascade's first pyramid level up
// to hundreds of megabytes.
void search_heights(int *min_h, int *max_h)
{
    *min_h = std::clamp(*min_h, 13, 30);
    *max_h = std::clamp(*max_h, 30, 67);
}

// The camera frame's region into the recogniser's copy; false when the
// request named nothing that can be read.
bool copy_camera(int phyaddr, int width, int height, const int32_t *r)
{
    if (!ulmo_frame_region_ok(width, height, r)) {
        printf("WriteYData: frame %dx%d does not hold the region: not read\n", width, height);
        return false;
    }
    // Only the region's rows are mapped, at full width; left and right go to the recogniser. With
    // width 1280, top 200 and bottom 700, the mapping starts 256000 bytes into the frame and holds
    // 640000.
    unsigned long long rows = (unsigned long long)(r[PIC_BOTTOM] - r[PIC_TOP]);
    unsigned long long w = (unsigned long long)width;
    unsigned char *y = nullptr;
    // The address travels as an int, so one from 0x80000000 up is negative here; the uint32_t cast
    // keeps it from being sign-extended into a wrong 64-bit address.
    if (App_mMap((unsigned long long)(uint32_t)phyaddr + (unsigned long long)r[PIC_TOP] * w, w * rows, &y) != 0)
        return false;
    ULMO_ANPR_KOR_Recognize_Init(y, r[PIC_LEFT], r[PIC_RIGHT], width, (int)rows);
    App_unmapMem();
    usleep(1000);
    return true;
}

// Runs one image of the test folder per pass, in list order, and starts over after the last. With
// three images the cursor goes 0, 1, 2, 3; at 3 the first image is taken again and the cursor
// becomes 1.
int test_pass(int roiY, int roiW, int roiH, int min_h, int max_h, _ANPR_RESULT *results)
{
    PlateFileEntry e;
    if (!get_front_Next(db_file_list, &ulmo_db_cursor, &e)) {
        printf("WriteYData: no test image in /mnt/mmc/DB\n");
        g_detected = 0;
        return 0;
    }
    ulmo_db_cursor++;
    std::string path = std::string("/mnt/mmc/DB/") + e.name;
    printf("(%d) %s=>roi(%d %d %d %d)\n", db_file_list->count, path.c_str(), 0, roiY, roiW, roiH);
    return ULMO_ANPR_KOR_RecognizeFile(path.c_str(), results, ULMO_RESULTS, 0, roiY, roiW, roiH, min_h, max_h,
                                       g_tracking, 0, g_zoom, &g_detected, g_forfree, g_filepath_forfree, g_verify);
}

} // namespace

// Copies the entry at *position, so the caller needs no lock afterwards. A position outside the
// list is set to 0 and gives the first entry; a null or empty list gives 0 and leaves out
// untouched.
int get_front_Next(PlateFileList *list, int *position, PlateFileEntry *out)
{
    pthread_mutex_lock(&mutex_linkedlist_plate);
    ZvNode<PlateFileEntry> *n = list ? list->head : nullptr;
    if (*position < 0 || (list && *position > list->count)) {
        *position = 0;
    } else {
        for (int i = 0; n && i < *position; ++i)
            n = n->next;
        if (!n) {
            *position = 0;
            n = list ? list->head : nullptr;
        }
    }
    if (n)
        *out = n->data;
    pthread_mutex_unlock(&mutex_linkedlist_plate);
    return n ? 1 : 0;
}

// cmd stays 3 when nothing was detected and also when plates were found with g_manual at 0. With
// g_manual set, a detection gives 2 if g_zoom is 1, otherwise 1.
ctrl_msg ulmo_build_report(int detected, const _ANPR_RESULT *results)
{
    ctrl_msg msg;
    memset(&msg, 0, sizeof(msg));
    msg.body.cmd = 3;
    if (detected == 0)
        return msg;
    int taken = 0;
    // A negative ltx ends the results, and at most two plates are taken. An entry scoring under
    // 0.9 uses no slot: scores 0.95, 0.5, 0.92 fill plate1 from the first and plate2 from the
    // third. Entries left zeroed do not end the loop, but their score of 0 keeps them out.
    for (int i = 0; i < ULMO_RESULTS && results[i].ltx >= 0 && taken < 2; ++i) {
        const _ANPR_RESULT &r = results[i];
        printf("=>(%d %d %d %d)\n", r.ltx, r.lty, r.rtx - r.ltx, r.lby - r.lty);
        if (r.score < 0.9f) {
            printf("(%d)result.score=%f => conti.. \n", i, r.score);
            continue;
        }
        printf("%.16s plateType=%d score=%f\n", r.plateString, r.plateType, r.score);
        char *dst = taken++ == 0 ? msg.body.plate1 : msg.body.plate2;
        memcpy(dst, r.plateString, sizeof(msg.body.plate1));
        dst[sizeof(msg.body.plate1) - 1] = '\0';
    }
    if (g_manual == 0) {
        g_disable = 0;
        return msg;
    }
    printf("g_detected !!g_zoom=%d g_disable=%d\n", g_zoom.load(), g_disable);
    msg.body.cmd = g_zoom == 1 ? 2 : 1;
    // The next six calls of WriteYData() only count this down, without recognition or report; the
    // seventh runs again.
    g_disable = 6;
    return msg;
}

void WriteYData(int phyaddr, int width, int height, int test)
{
    int start = rfc_get_tickTime();
    _ANPR_RESULT results[ULMO_RESULTS];
    memset(results, 0, sizeof(results));
    int32_t r[PIC_WORDS];
    memcpy(r, picY, sizeof(r));
    int max_h = g_maxNumHeight, min_h = g_minNumHeight;
    // Works on local copies: the default minimum of 12 is searched as 13 while the global keeps
    // 12.
    search_heights(&min_h, &max_h);
    // Moves the search down to frame row 520 when more than 520 rows lie below the region's top.
    // Height 1080 and top 200 give roiY 320; height 720 and top 300 leave 420 rows, so roiY is 0.
    int roiY = height - r[PIC_TOP] < 521 ? 0 : 520 - r[PIC_TOP];
    if (g_disable) {
        printf("g_disable=%d\n", --g_disable);
        return;
    }
    int roiW = r[PIC_RIGHT] - r[PIC_LEFT];
    int roiH = (r[PIC_BOTTOM] - r[PIC_TOP]) - roiY;
    if (g_first_pass)
        printf("ULMO WriteYData (roiX roiY)=(%d %d),(roiW roiH)=(%d %d),(max,min)=(%d %d)\n", 0, roiY, roiW, roiH,
               max_h, min_h);
    g_first_pass = false;
    // With tracking on, the end of each full pass clears the recogniser and sets ulmo_init back to
    // 1, so the next pass initialises it here. Without tracking the start-up initialisation lasts.
    if (g_tracking && ulmo_init == 1 && !g_DetectOnly) {
        ulmo_init = 0;
        ULMO_ANPR_KOR_Init();
        printf("ULMO_ANPR_KOR_Init %dms\n", rfc_get_tickTime() - start);
        usleep(1000);
    }
    // Comes before recognition, which is handed the path. On -1 the path keeps what it held,
    // normally the empty string left after the last saved photo.
    getFileNameForFree(g_filepath_forfree);
    int saved = 0;
    if (test) {
        saved = test_pass(roiY, roiW, roiH, min_h, max_h, results);
    } else if (copy_camera(phyaddr, width, height, r)) {
        saved = ULMO_ANPR_KOR_Recognize(nullptr, 0, 0, results, ULMO_RESULTS, 0, roiY, roiW, roiH, min_h, max_h,
                                        g_tracking, 0, 1, r[PIC_FORMAT], g_zoom, &g_detected, g_forfree,
                                        g_filepath_forfree);
    } else {
        g_detected = 0; // nothing was read: nothing found
    }
    if (saved)
        ulmo_photo_written(g_filepath_forfree, true);
    ctrl_msg report = ulmo_build_report(g_detected, results);
    // Sent even when nothing was read, and waits for the acknowledgement, so the request stays
    // busy until the exchange ends or times out.
    Ulmo_to_Top_Send_Msg(report);
    if (g_tracking && ulmo_init == 0) {
        ulmo_init = 1;
        ULMO_ANPR_KOR_Clear();
    }
}

void WriteYData_For_SaveOnly(void)
{
    // A copy whose saves were cancelled waits for the next count; until then
    // the main loop must not trim the folder and log every 500 us.
    bool front = g_req_save_countF && req_decoder_F.load(std::memory_order_acquire);
    bool rear = g_req_save_countR && req_decoder_R.load(std::memory_order_acquire);
    if (!front && !rear)
        return;
    // Comes after the check above because at the photo limit each call deletes a file.
    getFileNameForFree(g_filepath_forfree);
    int saved = 0;
    // Tested again because the message thread can zero the counts after the first check; then
    // neither branch runs and nothing is saved.
    if (g_req_save_countF && req_decoder_F.load(std::memory_order_acquire)) {
        saved = ULMO_ANPR_KOR_Recognize_Save(0, g_event_saveF, g_req_save_countF, g_filepath_forfree);
        printf("%s plate_ch(0) saved=%d g_req_save_countF(%d)\n", "WriteYData_For_SaveOnly", saved,
               g_req_save_countF.load());
        // Counts frames handled, not photos written: it drops even when saved is 0.
        g_req_save_countF--;
        usleep(10000);
        // Lowered last: until then channel_busy() refuses a new copy for this channel, so the one
        // being saved is not replaced.
        req_decoder_F.store(0, std::memory_order_release);
    } else if (g_req_save_countR && req_decoder_R.load(std::memory_order_acquire)) {
        saved = ULMO_ANPR_KOR_Recognize_Save(1, g_event_saveF, g_req_save_countR, g_filepath_forfree);
        printf("%s plate_ch(1) saved=%d g_req_save_countR(%d)\n", "WriteYData_For_SaveOnly", saved,
               g_req_save_countR.load());
        g_req_save_countR--;
        usleep(10000);
        req_decoder_R.store(0, std::memory_order_release);
    }
    if (saved)
        ulmo_photo_written(g_filepath_forfree, false);
}
