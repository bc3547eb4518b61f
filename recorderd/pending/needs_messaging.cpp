// Least working forms of what the messaging modules need from modules that
// are still being built. Deleted when the owning modules land.
#include "needs_messaging.h"

// ---- stream start-up -----------------------------------------------------------
std::atomic<int> g_rear_d1{0};

// ---- device-manager client -----------------------------------------------------
static int g_stub_devmgr;
DEVMGR_HANDLE device_manager_open(void) { return &g_stub_devmgr; }
int device_manager_close(DEVMGR_HANDLE h) { return h ? 0 : 2; }
int device_manager_start(DEVMGR_HANDLE h) { return h ? 0 : 2; }
int device_manager_stop(DEVMGR_HANDLE h) { return h ? 0 : 2; }
int device_manager_set_event_property(DEVMGR_HANDLE h, int, void *data) { return h && data ? 0 : 2; }
int device_manager_set_event_mask(DEVMGR_HANDLE h, DEVMGR_LISTENER, int) { return h ? 0 : 2; }
DEVMGR_LISTENER device_manager_register_listener(DEVMGR_HANDLE h, devmgr_noti_cb cb, void *)
{
    return h && cb ? &g_stub_devmgr : nullptr;
}
int device_manager_deregister_listener(DEVMGR_HANDLE h, DEVMGR_LISTENER l) { return h && l ? 0 : 1; }
// No device manager answers here: a query is "not possible".
int device_manager_query(DEVMGR_HANDLE h, int, void *data) { return h && data ? 1 : 2; }
