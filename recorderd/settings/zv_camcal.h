// Calibration files of the zoom-camera models: guide-line position
// (VHPos.bin), motor reference position (MRefPos.bin), the focus-offset table
// (Foffset.bin) and the service-mode markers on the SD card.
#pragma once
#include <atomic>
#include <cstdint>

enum { AF_OFFSET_SIZE = 108, AF_OFFSET_FILE_SIZE = 112 };

// The guide-line position V (292..316) and H (20..40), the motor reference
// position (0..6) and the focus-offset table these files keep live in the
// media-framework channel's state (MarloDrv_CalState), which sends them.
extern std::atomic<int> g_AfTestMode; // 0..3
extern std::atomic<int> g_AfCalReq;   // focus calibration requested
extern std::atomic<int> g_PosTestFlag; // position test mode

void LoadPosTestFlag(void);
int LoadVHPosFromNand(void);
int SaveVHPosToNand(void);
int SaveMRefPosToNand(void);
int LoadCamCalFiles(void);
int SaveAfOffsetToNand(void);
