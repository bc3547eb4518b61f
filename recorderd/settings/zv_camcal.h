// Calibration files of the zoom-camera models: guide-line position
// (VHPos.bin), motor reference position (MRefPos.bin), the focus-offset table
// (Foffset.bin) and the service-mode markers on the SD card.
#pragma once
#include <atomic>
#include <cstdint>

enum { AF_OFFSET_SIZE = 108, AF_OFFSET_FILE_SIZE = 112 };

// Guide-line position: vertical V (292..316) and horizontal H (20..40).
extern std::atomic<int> g_VPos;
extern std::atomic<int> g_HPos;
// Motor reference position, 0..6.
extern std::atomic<int> g_MRefPos;
// The focus-offset table; sent to the media framework by its zoom calibration
// command and refreshed by it.
extern uint8_t g_AfOffset[AF_OFFSET_SIZE];
extern std::atomic<int> g_AfTestMode; // 0..3
extern std::atomic<int> g_AfCalReq;   // focus calibration requested
extern std::atomic<int> g_PosTestFlag; // position test mode

void LoadPosTestFlag(void);
int LoadVHPosFromNand(void);
int SaveVHPosToNand(void);
int SaveMRefPosToNand(void);
int LoadCamCalFiles(void);
int SaveAfOffsetToNand(void);
