// What the system-message server, the GUI commands, the event manager and the
// system monitor need of modules that are still being built (stream start-up,
// device manager). Least working forms in needs_messaging.cpp; deleted when
// the owning modules land.
#pragma once
#include <atomic>

// ---- stream start-up -----------------------------------------------------------
extern std::atomic<int> g_rear_d1; // rear stream is 720x480

// ---- device-manager client -----------------------------------------------------
typedef void *DEVMGR_HANDLE;
typedef void *DEVMGR_LISTENER;
typedef int (*devmgr_noti_cb)(int dev_type, int source, void *user);
DEVMGR_HANDLE device_manager_open(void);
int device_manager_close(DEVMGR_HANDLE h);
int device_manager_start(DEVMGR_HANDLE h);
int device_manager_stop(DEVMGR_HANDLE h);
int device_manager_set_event_property(DEVMGR_HANDLE h, int type, void *data);
int device_manager_set_event_mask(DEVMGR_HANDLE h, DEVMGR_LISTENER l, int mask);
DEVMGR_LISTENER device_manager_register_listener(DEVMGR_HANDLE h, devmgr_noti_cb cb, void *user);
int device_manager_deregister_listener(DEVMGR_HANDLE h, DEVMGR_LISTENER l);
int device_manager_query(DEVMGR_HANDLE h, int type, void *data);
