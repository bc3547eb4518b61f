// Model detection from the board straps, the model.cfg override between
// sibling models, and the saved live-view layout of LCD models.
#pragma once
#include "sys_msg_records.h" // Preview_Status
#include <atomic>

enum Zv_ModelName {
    ID_ZT_Finch = 0,
    ID_ZT_Sandpiper = 1,
    ID_ZT_Robin = 2,
    ID_ZT_Swallow = 3,
    ID_ZT_Kestrel = 4,
    ID_ZT_Stint = 5,
    ID_ZT_Merlin = 6,
    ID_ZT_Nightjar = 7,
    ID_ZT_Oriole = 8,
    ID_ZT_Puffin = 9,
    ID_ZT_Quail = 10,
    ID_ZT_Raven = 11,
    ID_ZT_Sparrow = 12,
    ID_ZT_Petrel = 13,
    ID_ZT_Warbler = 14,
    ID_ZT_Avocet = 15,
    ID_ZT_Bunting = 16,
    ID_ZT_Skylark = 17,
    ID_ZT_Osprey = 18,
    ID_ZT_Heron = 19,
    ID_ZT_Egret = 20,
    ID_ZT_Dunlin = 21,
    ID_ZT_Gannet = 22,
    ID_ZT_Ibis = 23,
    ID_ZT_Jackdaw = 24,
    ID_ZT_Linnet = 25,
    ID_ZT_Magpie = 26,
    ID_ZT_Nuthatch = 27,
    ID_ZT_Pipit = 28,
    ID_ZT_Redstart = 29,
    ID_ZT_Shrike = 30,   // model 22 with a full-HD rear camera
    ID_ZT_GannetLcd = 32, // model 22 with the LCD boot argument
};


// The last live-view layout (Preview_Status), loaded at start-up and stored by
// SavePreviewModeTo_Nand.
extern std::atomic<int> g_last_preview_mode;

// Name of a model in the log ("ZT_Finch"); "Unknown" for other values.
const char *zv_model_log_name(int model);

// Reads the straps, sets g_ModelName and the model feature flags, and writes
// the brand code into the version text.
void DetectModelName(void);
// Applies model.cfg from the SD card (copied to NAND) or NAND. Argument unused.
void LoadForcedModelFrom_SDandNand(int unused);
// Deletes the NAND model.cfg when the SD card carries model_erase.txt.
// 0 when the marker was found, else the access() result; arg when no SD card.
int EraseModelFromNand(int arg);
// Loads the last live-view layout from NAND (LCD models only). Argument unused.
void LoadPreviewModeFrom_Nand(int unused);
// Stores g_last_preview_mode on NAND.
void SavePreviewModeTo_Nand(void);
