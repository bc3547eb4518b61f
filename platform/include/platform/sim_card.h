// The simulated memory cards (simulated board only). Card n is the folder of
// its mount point ("/mnt/mmc", "/mnt/mmc2") with:
//   sim/cards/<n>_mb      capacity in MB (0 = no card in the slot)
//   sim/cards/<n>_fs      file system: "<vfat|exfat> <sectors per cluster> <p1|disk> <label>"
//   sim/cards/<n>_attrs   FAT attributes: "<attribute> <path inside the card>" lines
//   sim/cards/<n>_content the card's files while it is out of its slot
// and the board files that follow from them: /proc/partitions,
// /sys/block/mmcblk<n>/size, the devices /dev/mmcblk<n> and /dev/mmcblk<n>p1
// (their first sector is the file system's boot sector) and the card-detect
// pins. The mount table is sim/mounts (/proc/mounts and /etc/mtab point at it).
// Used space counts every file by its apparent size rounded up to clusters.
// All paths and files are those of the current board tree (CBB_ROOT).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum { SIM_CARD_COUNT = 2, SIM_CARD_DEFAULT_MB = 4096 };

// Card of a device ("/dev/mmcblk1p1" -> 1), of a mount point ("/mnt/mmc" -> 0),
// or of a host path inside a card folder; -1 when none.
int sim_card_of_device(const std::string &board_device);
int sim_card_of_mount_point(const std::string &board_mount_point);
int sim_card_of_host_path(const std::string &host_path);
const char *sim_card_mount_point(int card);
// Host folder of the card.
std::string sim_card_dir(int card);

struct SimCardFs {
    std::string type;         // "vfat" or "exfat"; empty when unformatted
    int sectors_per_cluster = 0;
    bool on_partition = true; // made on /dev/mmcblk<n>p1 (else on the whole card)
    std::string label;
};
// False when the card holds no file system.
bool sim_card_fs(int card, SimCardFs *fs);
uint64_t sim_card_cluster_bytes(int card); // 0 when unformatted
bool sim_card_present(int card);
long sim_card_capacity_mb(int card);
uint64_t sim_card_partition_kb(int card);
uint64_t sim_card_used_clusters(int card);
// The slot's card-detect pin (34 or 38, by the slot boot argument).
int sim_card_detect_pin(int card);

// Lays out card n with the given capacity (0 = empty slot) and the file system
// the firmware would give it. Returns 0 or -1.
int sim_card_setup(int card, long mb);
// Makes a new file system on the card's device (the card's files are gone).
// 0, or -1 with errno (ENOENT no card, EBUSY mounted, EINVAL bad argument).
int sim_card_format(const std::string &board_device, const std::string &type, int sectors_per_cluster,
                    const std::string &label);
// Takes the card out of its slot or puts it back.
int sim_card_remove(int card);
int sim_card_insert(int card);
// Rewrites /proc/partitions, /sys/block and the devices from the cards.
int sim_card_sync_board_files(void);

// Mount table.
struct SimMount {
    std::string device;
    std::string mount_point;
    std::string type;
    std::string options;
};
std::vector<SimMount> sim_mount_table(void);
int sim_mount(const std::string &board_device, const std::string &board_mount_point, const std::string &type);
int sim_umount(const std::string &board_mount_point);
bool sim_is_mounted(const std::string &board_mount_point);
// Board processes (and this one) that use files under a host folder.
std::vector<int> sim_card_users(const std::string &host_dir, bool include_self);

// FAT attributes of a file or folder of a card (host path).
int sim_card_set_attributes(const std::string &host_path, uint32_t attributes);
int sim_card_attributes(const std::string &host_path); // 0 when none set
