// The event manager: collects events from the event channel and the device
// manager into one list sorted by id, and hands them one at a time, in its
// own thread, to a notify callback, filtered by the event mask.
#pragma once
#include <cstdint>

// Event bits (one bit per event; the mask has bits 0..18).
enum EVTMGR_EVENT : uint32_t {
    EVTMGR_POWER_OFF = 0x1,
    EVTMGR_CARD_INSERT = 0x4,
    EVTMGR_CARD_REMOVE = 0x8,
    EVTMGR_SYSTEM_OFF = 0x10,
    EVTMGR_VALUE_EVENT_A = 0x20,
    EVTMGR_VALUE_EVENT_B = 0x40,
    EVTMGR_ACCEL_COLLISION = 0x80,
    EVTMGR_ACCEL_PARKING = 0x100,
    EVTMGR_ACCEL_DRIVING = 0x200,
    EVTMGR_MOTION_FRONT = 0x400,
    EVTMGR_MOTION_REAR = 0x800,
    EVTMGR_MOTION_DETECTION = 0xC00,
    EVTMGR_DEV8_SOURCE1 = 0x1000,
    EVTMGR_DEV8_OTHER = 0x2000,
    EVTMGR_COMPOSITE_ON = 0x4000,
    EVTMGR_COMPOSITE_OFF = 0x8000,
    EVTMGR_PLAYBACK_NOTICE = 0x10000,
    EVTMGR_PRE_REBOOT = 0x20000,
    EVTMGR_TEMP = 0x40000,
    EVTMGR_ALL_EVENTS = 0x7FFFF,
};

enum { EVTMGR_PAYLOAD_SIZE = 16, EVTMGR_PROPERTY_SLOTS = 18, EVTMGR_PROPERTY_SIZE = 16 };

struct EVTMGR_OBJ;
typedef EVTMGR_OBJ *EVTMGR_HANDLE;

// Called in the run thread with the event id, a copy of its payload, the user
// data given at creation and the mask at the time.
typedef int (*EvtMgrNotifyCb)(uint32_t id, void *payload, void *user, uint32_t mask);

EVTMGR_HANDLE EvtMgr_Create(EvtMgrNotifyCb cb, void *user);
int EvtMgr_Destroy(EVTMGR_HANDLE h);
int EvtMgr_PushEvent(EVTMGR_HANDLE h, uint32_t id, const void *payload);
int EvtMgr_DevMgrListener(int dev_type, int source, void *handle);
int EvtMgr_SetMask(EVTMGR_HANDLE h, uint32_t bits);
int EvtMgr_ClearMask(EVTMGR_HANDLE h, uint32_t bits);
int EvtMgr_GetMask(EVTMGR_HANDLE h, uint32_t *mask);
int EvtMgr_SetProperty(EVTMGR_HANDLE h, int type, const void *record);
int EvtMgr_GetProperty(EVTMGR_HANDLE h, int type, void *record);
int EvtMgr_Start(EVTMGR_HANDLE h);
int EvtMgr_Stop(EVTMGR_HANDLE h);
int EvtMgr_EnableMsgQ(EVTMGR_HANDLE h, int enable);
int EvtMgr_FreeMem(void *p);
