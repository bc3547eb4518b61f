/*
 * Mounts, measures and probes the SD card and sends requests to its FAT driver. Device, mount
 * point and file paths go through board_path first. The FAT requests work on a descriptor from
 * plat_fat_open, which plat_fat_close releases.
 */
#include "platform/sdcard.h"

#include "platform/board_path.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

// The board kernel's cluster-information request of its FAT driver.
#define FAT_IOCTL_GET_CLUSTER_INFO _IOW('r', 0x21, uint32_t)

int plat_mount(const char *device, const char *mount_point, const char *fstype)
{
    return mount(board_path(device).c_str(), board_path(mount_point).c_str(), fstype, 0, nullptr);
}

int plat_umount(const char *mount_point) { return umount(board_path(mount_point).c_str()); }

int plat_statfs(const char *mount_point, PlatFsInfo *out)
{
    struct statfs st;
    if (!out || statfs(board_path(mount_point).c_str(), &st) != 0)
        return -1;
    // Both counts are in units of block_size: 1000 free blocks of 32768 bytes are 32768000 bytes.
    out->block_size = (uint64_t)st.f_bsize;
    out->blocks = (uint64_t)st.f_blocks;
    out->blocks_free = (uint64_t)st.f_bfree;
    return 0;
}

int plat_is_block_device(const char *device)
{
    struct stat st;
    // A path that cannot be examined counts as no block device, giving 0 rather than an error.
    return stat(board_path(device).c_str(), &st) == 0 && S_ISBLK(st.st_mode) ? 1 : 0;
}

int plat_read_boot_sector(const char *device, unsigned char sector[512])
{
    int fd = open(board_path(device).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t n = read(fd, sector, 512);
    // close may change errno, so the value left by read is kept first.
    int err = errno;
    close(fd);
    if (n != 512) {
        // A short read sets no errno: 300 bytes, for instance, are reported as EIO.
        errno = n < 0 ? err : EIO;
        return -1;
    }
    return 0;
}

int plat_fat_open(const char *path) { return open(board_path(path).c_str(), O_RDONLY | O_CLOEXEC); }

int plat_fat_set_attributes(int fd, uint32_t attributes)
{
    return ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attributes);
}

int plat_fat_cluster_info(int fd, uint32_t info[FAT_INFO_WORDS])
{
    return ioctl(fd, FAT_IOCTL_GET_CLUSTER_INFO, info);
}

void plat_fat_close(int fd)
{
    if (fd >= 0)
        close(fd);
}
