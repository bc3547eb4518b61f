// Client of the board's device-manager daemon: requests and replies on the
// queue of key 0x32335, notifications on a private queue per listener, read
// by a listener thread that calls back into the daemon.
#pragma once
#include "devmgr_msg.h"
#include "sem_util.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>

typedef int (*devmgr_callback_t)(int device_type, int source, void *user);

struct devmgr_api_t;

struct devmgr_listener_t {
    pthread_t thread;
    bool thread_started;
    int32_t listener_id;
    int qid;
    std::atomic<int> stop;
    devmgr_callback_t callback;
    void *user;
    devmgr_api_t *owner;
};

struct devmgr_api_t {
    SemHandl_t req_sem;
    int32_t client_id;
    int msg_qid;
    int32_t handle_id;
    SemHandl_t sem2;
    int answer_limit_ms;
    devmgr_listener_t *pool[DEVMGR_MAX_LISTENERS];
};

// Handle names the event manager and the system monitor use.
typedef devmgr_api_t *DEVMGR_HANDLE;
typedef devmgr_listener_t *DEVMGR_LISTENER;
typedef devmgr_callback_t devmgr_noti_cb;

int device_manager_snd_rcv_msg(devmgr_api_t *hndl, int cmd, uint8_t *record);
devmgr_api_t *device_manager_open(void);
// The same with another answer limit (tests).
devmgr_api_t *device_manager_open_within(int limit_ms);
int device_manager_close(devmgr_api_t *hndl);
int device_manager_start(devmgr_api_t *hndl);
int device_manager_stop(devmgr_api_t *hndl);
int device_manager_set_event_property(devmgr_api_t *hndl, int type, const void *pdata);
int device_manager_set_event_mask(devmgr_api_t *hndl, devmgr_listener_t *listener, int mask);
devmgr_listener_t *device_manager_register_listener(devmgr_api_t *hndl, devmgr_callback_t pcallback, void *user);
int device_manager_deregister_listener(devmgr_api_t *hndl, devmgr_listener_t *listener_hndl);
int device_manager_query(devmgr_api_t *hndl, int device_type, void *pdata);
int device_manager_control(devmgr_api_t *hndl, int device_type, int subcmd, void *buffer);
int device_manager_set_device_property(devmgr_api_t *hndl, const void *pdata);
