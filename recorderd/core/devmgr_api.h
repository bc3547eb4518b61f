// Client of the board's device-manager daemon: requests and replies on the
// queue of key 0x32335, notifications on a private queue per listener, read
// by a listener thread that calls back into the daemon.
#pragma once
#include "sem_util.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>

enum {
    DEVMGR_KEY = 0x32335,
    DEVMGR_REQ_TYPE = 0x3101,
    DEVMGR_PAYLOAD_SIZE = 68,
    DEVMGR_REPLY_SIZE = 52,
    DEVMGR_RECORD_SIZE = 120, // a caller's record: payload, then reply data
    DEVMGR_MAX_LISTENERS = 10,
    // How long the device manager may take to appear or to answer before
    // the board's recovery path runs (it never answering would otherwise
    // hang the start-up with the watchdog starved).
    DEVMGR_ANSWER_LIMIT_MS = 60000,
};

enum {
    DEVMGR_CMD_OPEN = 0,
    DEVMGR_CMD_CLOSE = 1,
    DEVMGR_CMD_START = 2,
    DEVMGR_CMD_STOP = 3,
    DEVMGR_CMD_SET_PROPERTY = 4,
    DEVMGR_CMD_SET_MASK = 6,
    DEVMGR_CMD_REGISTER = 7,
    DEVMGR_CMD_DEREGISTER = 8,
    DEVMGR_CMD_CONTROL = 9,
    DEVMGR_CMD_QUERY = 10,
};

// The wire record after its type word (board bytes 4..143).
struct DevMgrBody {
    int32_t client_id;
    int32_t cmd;
    uint8_t zero[8];
    int32_t result;
    uint8_t payload[DEVMGR_PAYLOAD_SIZE];
    uint8_t reply[DEVMGR_REPLY_SIZE];
};
struct DevMgrMsg {
    long mtype;
    DevMgrBody body;
};
static_assert(sizeof(DevMgrBody) == 144 - 4, "device-manager record is 144 bytes");
static_assert(offsetof(DevMgrBody, client_id) == 4 - 4, "client id at 4");
static_assert(offsetof(DevMgrBody, cmd) == 8 - 4, "command at 8");
static_assert(offsetof(DevMgrBody, result) == 20 - 4, "result at 20");
static_assert(offsetof(DevMgrBody, payload) == 24 - 4, "payload at 24");
static_assert(offsetof(DevMgrBody, reply) == 92 - 4, "reply data at 92");

// A notification on a listener's queue: type = device type, then the source.
struct DevMgrNotiBody {
    int32_t source;
};
struct DevMgrNoti {
    long mtype;
    DevMgrNotiBody body;
};
static_assert(sizeof(DevMgrNotiBody) == 4, "a notification carries one word");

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
