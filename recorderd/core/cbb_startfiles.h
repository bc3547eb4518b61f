// Start-up side files that are not settings: the on-screen model name, the
// external rear LED and new-LCD options, the segment-display version tag.
#pragma once

enum { OSD_MODEL_NAME_LEN = 8 };

// The on-screen model name (up to 8 characters, NUL-terminated).
extern char g_osdModelName[OSD_MODEL_NAME_LEN + 1];

void getOsdModelName(void);
// Installs "/mnt/mmc/zvmodelname.txt" as the NAND model name and restarts
// the device; returns the access() result when the SD file is missing.
int setOsdModelName(void);
void setExtLedModel(void);
void DetectNewLcdFor4inchModel(int x);
void setVersionForSegment(void);
// 1 when every character is between 33 and 126 (an empty text gives 1).
int IsPrintableText(const char *text);
