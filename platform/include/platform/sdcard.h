// The memory cards: mounting, file-system figures, the boot sector and the
// FAT driver's requests. Every path is a board path ("/dev/mmcblk0p1",
// "/mnt/mmc"). On the simulated board a card is the folder of its mount point
// with a capacity and a file-system record under sim/cards/.
#pragma once
#include <cstdint>

// mount(2) / umount(2). 0, or -1 with errno (ENODEV unknown file-system type,
// EINVAL no such file system on the device or not mounted, EBUSY in use,
// ENOENT no device).
int plat_mount(const char *device, const char *mount_point, const char *fstype);
int plat_umount(const char *mount_point);

// statfs(2) of a mounted file system.
struct PlatFsInfo {
    uint64_t block_size;
    uint64_t blocks;
    uint64_t blocks_free;
};
int plat_statfs(const char *mount_point, PlatFsInfo *out);

// 1 when the path names a block device, else 0.
int plat_is_block_device(const char *device);

// The first 512 bytes of a card device. 0, or -1 with errno.
int plat_read_boot_sector(const char *device, unsigned char sector[512]);

// The FAT driver's requests on an open file or folder of a mounted card.
enum { FAT_ATTR_NONE = 0, FAT_ATTR_HIDDEN = 2 };
enum { FAT_INFO_WORDS = 7, FAT_INFO_CLUSTER_SIZE = 4, FAT_INFO_CLUSTERS = 5, FAT_INFO_FREE_CLUSTERS = 6 };
int plat_fat_open(const char *path); // read-only descriptor, or -1
int plat_fat_set_attributes(int fd, uint32_t attributes);
// Cluster figures: words FAT_INFO_CLUSTER_SIZE (bytes), FAT_INFO_CLUSTERS and
// FAT_INFO_FREE_CLUSTERS of the seven.
int plat_fat_cluster_info(int fd, uint32_t info[FAT_INFO_WORDS]);
void plat_fat_close(int fd);
