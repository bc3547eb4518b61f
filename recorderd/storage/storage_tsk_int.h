// Shared inside the storage manager's files only.
#pragma once
#include "storage_tsk.h"

#include "config_data.h"
#include "sem_util.h"

#include <string>

struct tarnel_t;

extern std::atomic<CbbTask *> g_storage_task;
extern std::atomic<SemHandl_t> g_storage_list_lock;
extern StorageInfo g_storage_info;
extern const char *const g_poi_path[MEDIA_MAX][POI_MAX];

// Waits and reboots (through the test hooks when set).
void storage_wait_ms(int ms);
void storage_wait_us(unsigned us);
// The pause of a folder scan after entry n: 1 ms, 2 ms from the 1000th on.
void storage_scan_pause(int n);
void storage_umount_nand_and_reboot(void);
void storage_to_reboot(void);

// The format prompt of models without a touch screen: waits (one pass per
// 100 ms, the standby prompt every 150th) for the confirming key, then
// switches to formatting.
void storage_wait_format_key(bool from_task);

// The list mutex: 1 when taken, 0 when there is none (no storage task).
int storage_list_lock(void);
void storage_list_unlock(void);

// Unlinks and frees a node of a list (wherever it is); under the list mutex.
void storage_unlink_node(StorageMedia *m, int list, STORAGE_LIST *node);

// Announces a clip added (ZNTSERVER_ADD_FILE) or removed to zntserver.
void storage_znt_notice(int cmd, const char *path, int64_t size, int list);

// Host path of a board path.
std::string storage_host(const char *board_path);
// Runs a shell command; 0 when it ran and ended with status 0.
int storage_shell(const std::string &command);
bool storage_exists(const char *board_path);

CONFIG_DATA *storage_config(void);
tarnel_t *storage_dev(void);
