// What the storage modules call in modules that other engineers are building:
// declared here with their own names and signatures, with the least working
// form in needs_storage.cpp. Deleted when those modules land.
#pragma once
#include "config_data.h"

#include <cstddef>
#include <cstdint>

// zntserver notices (one way) and their clip record.
enum { ZNTSERVER_REG_SYS = 0, ZNTSERVER_ADD_FILE = 1, ZNTSERVER_REMOVE_FILE = 2, ZNTSERVER_SYSTEM_STATE = 3 };
struct zntListItem {
    char filename[64];
    char sortkey[32]; // zntserver fills it from the name
    int64_t filesize;
    int32_t nRecType; // 0 continuous, 1 event, 2 motion
    int32_t filler;
};
static_assert(sizeof(zntListItem) == 112, "zntListItem is 112 bytes");
static_assert(offsetof(zntListItem, filesize) == 96, "zntListItem.filesize");
static_assert(offsetof(zntListItem, nRecType) == 104, "zntListItem.nRecType");
int Zntserver_SendMsgIfWifi(int cmd, void *payload, int length, int ack);

// Recording-mode state machine: the interface results go back to CbbAppTask.
enum { CBB_CMD_IF_CTRL = 3 };
int cbbapp_send_cmd_if(int type, int result, void *payload, int size);

// Settings: the full load of the settings record.
int load_config_data(CONFIG_DATA *config, int write_sd);
