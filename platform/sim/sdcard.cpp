// The memory cards of the simulated board (see sim_card.h): mounts change the
// simulated mount table, sizes come from the card's capacity and the apparent
// size of its files, the FAT requests act on the card's attribute table.
#include "platform/sdcard.h"

#include "platform/board_path.h"
#include "platform/sim_card.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// The card (mounted, with a FAT file system) that holds an open descriptor.
int card_of_fd(int fd, std::string *host_path)
{
    char target[PATH_MAX];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink adds no closing zero, so host_path is built from the returned length n.
    ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
    if (n <= 0)
        return -1;
    host_path->assign(target, (size_t)n);
    int card = sim_card_of_host_path(*host_path);
    // A descriptor in the folder of an unmounted card counts as no card, so the FAT requests fail
    // on it as they do on a file elsewhere.
    if (card < 0 || !sim_is_mounted(sim_card_mount_point(card)))
        return -1;
    return card;
}

} // namespace

int plat_mount(const char *device, const char *mount_point, const char *fstype)
{
    if (!device || !mount_point || !fstype) {
        errno = EINVAL;
        return -1;
    }
    return sim_mount(device, mount_point, fstype);
}

int plat_umount(const char *mount_point)
{
    if (!mount_point) {
        errno = EINVAL;
        return -1;
    }
    return sim_umount(mount_point);
}

int plat_statfs(const char *mount_point, PlatFsInfo *out)
{
    int card = mount_point ? sim_card_of_mount_point(mount_point) : -1;
    // A card without a usable file system record has a cluster size of 0, which is refused below
    // before it can become a divisor.
    uint64_t cluster = sim_card_cluster_bytes(card);
    if (!out || card < 0 || !sim_card_present(card) || cluster == 0) {
        errno = ENOENT;
        return -1;
    }
    out->block_size = cluster;
    // Blocks are counted in clusters: a 1024 MB card has a partition of 1044480 KB, which makes
    // 65280 clusters of 16 KB.
    out->blocks = sim_card_partition_kb(card) * 1024 / cluster;
    uint64_t used = sim_card_used_clusters(card);
    // The files in the host folder can outgrow the simulated capacity; free space then stops at 0
    // instead of wrapping round as an unsigned number.
    out->blocks_free = used < out->blocks ? out->blocks - used : 0;
    return 0;
}

int plat_is_block_device(const char *device)
{
    return device && sim_card_of_device(device) >= 0 && access(board_path(device).c_str(), F_OK) == 0 ? 1 : 0;
}

int plat_read_boot_sector(const char *device, unsigned char sector[512])
{
    if (!device || sim_card_of_device(device) < 0) {
        errno = ENOENT;
        return -1;
    }
    FILE *f = fopen(board_path(device).c_str(), "rb");
    if (!f)
        return -1;
    size_t n = fread(sector, 1, 512, f);
    fclose(f);
    // A file shorter than a sector is an error, so on success all 512 bytes of the caller's buffer
    // are filled.
    if (n != 512) {
        errno = EIO;
        return -1;
    }
    return 0;
}

int plat_fat_open(const char *path)
{
    return path ? open(board_path(path).c_str(), O_RDONLY | O_CLOEXEC) : -1;
}

int plat_fat_set_attributes(int fd, uint32_t attributes)
{
    std::string host;
    if (card_of_fd(fd, &host) < 0) {
        errno = ENOTTY;
        return -1;
    }
    return sim_card_set_attributes(host, attributes);
}

int plat_fat_cluster_info(int fd, uint32_t info[FAT_INFO_WORDS])
{
    std::string host;
    int card = card_of_fd(fd, &host);
    PlatFsInfo fs;
    // Whatever errno plat_statfs left is replaced, so a caller sees ENOTTY for either failure.
    if (card < 0 || plat_statfs(sim_card_mount_point(card), &fs) != 0) {
        errno = ENOTTY;
        return -1;
    }
    // Words with no simulated value read as 0, not as what the caller's buffer held before.
    for (int i = 0; i < FAT_INFO_WORDS; ++i)
        info[i] = 0;
    info[FAT_INFO_CLUSTER_SIZE] = (uint32_t)fs.block_size;
    info[FAT_INFO_CLUSTERS] = (uint32_t)fs.blocks;
    info[FAT_INFO_FREE_CLUSTERS] = (uint32_t)fs.blocks_free;
    return 0;
}

void plat_fat_close(int fd)
{
    if (fd >= 0)
        close(fd);
}
