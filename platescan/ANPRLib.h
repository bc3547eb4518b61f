// The recognition interface: the one recogniser, the frame copies that the
// passes and save steps work on, plate photos and the plate log.
#pragma once
#include "ANPRUtil.h"

#include <ctime>
#include <string>

enum { ANPR_LOG_RESET_SIZE = 240480, ANPR_RAW_LIST_SIZE = 128, ANPR_NAME_LIST_SIZE = 64, ANPR_LOG_LINE_SIZE = 256 };

extern "C" {
int ULMO_ANPR_SAVE_Init(int card);
int ULMO_ANPR_KOR_Init(void);
int ULMO_ANPR_KOR_Clear(void);
int ULMO_ANPR_KOR_Recognize_Init(const unsigned char *y, int left, int right, int stride, int rows);
int ULMO_ANPR_KOR_Recognize_Init_ForDetect(int ch, const unsigned char *y, int left, int right, int stride, int rows,
                                           int capture_time);
int ULMO_ANPR_KOR_Recognize_Save(int ch, int event, int count, char *outpath);
int ULMO_ANPR_KOR_Recognize(const unsigned char *frame, int width, int rows, _ANPR_RESULT *results, int max_results,
                            int x, int y, int w, int h, int minNumHeight, int maxNumHeight, int tracking,
                            int detect_only, int save, int format, int zoom, int *pdetected, int reuse,
                            char *path);
int ULMO_ANPR_KOR_RecognizeFile(const char *image, _ANPR_RESULT *results, int max_results, int x, int y, int w,
                                int h, int minNumHeight, int maxNumHeight, int tracking, int detect_only, int zoom,
                                int *pdetected, int reuse, char *path, int verify);
int Plate_Log_WriteFile(const struct tm *local, const char *text, const _ANPR_RESULT *results);
int Plate_Log_WriteFile_cp(const char *bracket, const char *text, const _ANPR_RESULT *results);
}

// 1 while a recogniser exists.
int ulmo_anpr_has_recognizer(void);
// Board path of the plate log.
const char *ulmo_anpr_log_path(void);

// The plate lists of a result array: the raw list ("_N_" + text per plate),
// the file-name list (Korean runs as "K") and the score suffix, both lists
// cut at a whole entry so that they fit their sizes.
struct AnprPlateLists {
    std::string raw;
    std::string names;
    std::string suffix; // "_%4.2f" of the last plate taken; empty when none
};
AnprPlateLists anpr_plate_lists(const _ANPR_RESULT *results, int count, int zoom);
// The file-name form of one plate text.
std::string anpr_ascii_plate(const char *text);
// The log line (without its CR LF) for a bracket text.
std::string anpr_log_line(const char *bracket, const char *text, const _ANPR_RESULT *results);
