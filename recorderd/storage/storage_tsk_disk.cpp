// Disk helpers of the storage manager: the mount table, sizes, device names,
// cluster sizes, folders and the file-system marker.
#include "storage_tsk_int.h"

#include "cbb_log.h"
#include "jx_utils.h"

#include "platform/board_path.h"
#include "platform/sdcard.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Answers questions about the cards from system tables, boot sectors and helper tools, and makes
// the folders and marker file that go with them. for_each_mount parses a mount table and passes
// matching lines to a lambda, on which the size and mount-state functions are built; device lookup
// and raw size read the partition table instead. DiskManagerGetSizeGB also leaves its result in
// g_disk_size_kb, which setConfigForFormatFree later turns into file counts. Return conventions
// differ, so 0 may mean success, an unknown size or a read-only mount.
struct MountLine {
    char device[256];
    char mount_point[256];
    char type[32];
    char options[256];
};

// Calls fn for every line of a mount table (a board path) whose mount point
// is the one asked for and whose device exists. False when the table cannot
// be opened.
template <class Fn> bool for_each_mount(const char *table, const char *mount_point, Fn fn)
{
    FILE *f = fopen(board_path(table).c_str(), "r");
    if (!f)
        return false;
    char line[1024];
    while (fgets(line, sizeof(line), f)) {
        MountLine m;
        // Each width is one below its array size, which leaves room for the terminator. A line
        // with fewer than four fields is skipped.
        if (sscanf(line, "%255s %255s %31s %255s", m.device, m.mount_point, m.type, m.options) != 4)
            continue;
        // A null mount_point matches every line; jxtr_get_sdSize relies on this to compare devices
        // itself.
        if ((!mount_point || strcmp(m.mount_point, mount_point) == 0) && storage_exists(m.device))
            fn(m);
    }
    fclose(f);
    return true;
}

const char *card_name(int card) { return card == 1 ? "mmcblk1" : "mmcblk0"; }

} // namespace

// Size figures of the last mounted block device at mount_point; 0 when none.
template <class Fn> uint32_t mounted_kb(const char *mount_point, Fn kb_of)
{
    uint32_t kb = 0;
    for_each_mount("/proc/mounts", mount_point, [&kb, &kb_of](const MountLine &m) {
        PlatFsInfo fs;
        // Each match overwrites kb, so the last matching line decides, and it sets 0 if it is no
        // block device or statfs fails.
        kb = plat_is_block_device(m.device) && plat_statfs(m.mount_point, &fs) == 0 ? kb_of(fs) : 0;
    });
    return kb;
}

uint32_t DiskGetTotalSize(const char *mount_point)
{
    // Blocks are converted to KB before multiplying: 1000000 blocks of 32768 bytes give 32 *
    // 1000000 = 32000000 KB.
    return mounted_kb(mount_point, [](const PlatFsInfo &fs) { return (uint32_t)((fs.block_size / 1024) * fs.blocks); });
}

uint32_t DiskGetFreeSize(const char *mount_point)
{
    return mounted_kb(mount_point, [](const PlatFsInfo &fs) { return (uint32_t)(fs.block_size * fs.blocks_free / 1024); });
}

int64_t jxtr_get_sdSize(const char *device)
{
    int64_t bytes = 0;
    bool opened = for_each_mount("/etc/mtab", nullptr, [&bytes, device](const MountLine &m) {
        PlatFsInfo fs;
        if (device && strcmp(m.device, device) == 0 && plat_statfs(m.mount_point, &fs) == 0)
            bytes = (int64_t)(fs.block_size * fs.blocks);
    });
    if (!opened) {
        CBB_ERR("storage_tsk", "setmntent fail \r\n");
        return 0;
    }
    return bytes;
}

// Returns 0 when name is a folder in parent or was created, -1 when parent cannot be opened or
// mkdir fails, and 1 when the scan meets an entry it cannot stat before finding the name.
int jxtr_check_directory(const char *parent, const char *name)
{
    if (!parent || !name)
        return -1;
    std::string host = board_path(parent);
    DIR *d = opendir(host.c_str());
    if (!d)
        return -1;
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st;
        if (stat((host + "/" + e->d_name).c_str(), &st) != 0) {
            closedir(d);
            return 1;
        }
        if (S_ISDIR(st.st_mode) && strcmp(e->d_name, name) == 0) {
            closedir(d);
            return 0;
        }
    }
    closedir(d);
    std::string dir = std::string(parent) + "/" + name;
    int rc = mkdir(board_path(dir).c_str(), 0755);
    printf("%s:%d] create directory : %s \n", "jxtr_check_directory", __LINE__, dir.c_str());
    return rc == 0 ? 0 : -1;
}

int DiskManagerFindDevice(char *out, int card)
{
    FILE *f = fopen(board_path("/proc/partitions").c_str(), "r");
    if (!f) {
        printf("fopen() ERROR NO = %d(%s).\n", errno, strerror(errno));
        return -1;
    }
    char names[2][64] = {{0}};
    int found = 0;
    char line[256];
    while (found < 2 && fgets(line, sizeof(line), f)) {
        unsigned major, minor;
        unsigned long long blocks;
        char name[64];
        if (sscanf(line, "%u %u %llu %63s", &major, &minor, &blocks, name) == 4 && strstr(name, card_name(card)))
            snprintf(names[found++], sizeof(names[0]), "%s", name);
    }
    fclose(f);
    if (out && found) {
        // The longer of two names wins, so mmcblk0p1 is taken over mmcblk0; a card without
        // partitions gives the whole device.
        const char *pick = found == 2 && strlen(names[1]) > strlen(names[0]) ? names[1] : names[0];
        // out needs 32 bytes. It is left untouched when no name matched, and the return value is 0
        // then too.
        snprintf(out, 32, "/dev/%s", pick);
    }
    printf("[%s:%d] (%d)SD card device path = %s\n", "DiskManagerFindDevice", __LINE__, card, out ? out : "");
    return 0;
}

int DiskManagerGetSizeGB(int card)
{
    std::string cmd = "cat " + board_arg("/proc/partitions") + " | grep \"" + card_name(card) +
                      "\" | awk '{ print $3 }' > " + board_arg("/tmp/size.txt");
    jxtr_system(cmd.c_str());
    FILE *f = fopen(board_path("/tmp/size.txt").c_str(), "r");
    if (!f)
        return 0;
    char buf[129] = {0};
    size_t n = fread(buf, 1, 128, f);
    fclose(f);
    if (n == 0)
        return 0;
    // The file holds one number per matching row and strtol stops at the first line end, so the
    // first row counts. 31166976 KB gives 29 GB after the division.
    long kb = strtol(buf, nullptr, 10);
    if (card == 0 || card == 1)
        g_disk_size_kb[card] = (int)kb;
    printf("[DISK](%d) SD Size = %d Gbytes %d Kbytes\n", card, (int)(kb / 1048576), (int)kb);
    return (int)(kb / 1048576);
}

int DiskManagerGetClusterSize(const char *device)
{
    unsigned char sector[512];
    if (plat_read_boot_sector(device, sector) != 0) {
        perror("open");
        return 0;
    }
    // FAT boot sector fields, low byte first: bytes 0x00 and 0x02 give 512, and 64 sectors per
    // cluster make 32768.
    int bytes_per_sector = sector[11] | (sector[12] << 8);
    int sectors_per_cluster = sector[13];
    int cluster = bytes_per_sector * sectors_per_cluster;
    printf("<DISK> Cluster size of %s is %d, %d, %d\n", device, cluster, sectors_per_cluster, bytes_per_sector);
    return cluster;
}

int exfatDiskManagerGetClusterSize(const char *device)
{
    std::string cmd = board_arg("/opt/ipnc/dumpexfat") + " -s " + board_arg(device ? device : "");
    CBB_LOG("%s \n\n", cmd.c_str());
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) {
        CBB_LOG("popen error\n\n");
        return -1;
    }
    storage_wait_ms(2);
    char line[256];
    std::string number;
    while (fgets(line, sizeof(line), p)) {
        const char *s = line;
        while (*s == ' ' || *s == '\t')
            ++s;
        if (*s == '\0' || *s == '\n' || *s == '#' || !strstr(s, "Cluster size"))
            continue;
        const char *d = s;
        while (*d && !isdigit((unsigned char)*d))
            ++d;
        // A later matching line replaces the number. A line without digits leaves it empty, which
        // ends as 0.
        number = d;
    }
    pclose(p);
    int cluster = number.empty() ? 0 : atoi(number.c_str());
    CBB_LOG("cluster_size %d\n\n", cluster);
    return cluster;
}

int DiskIsMountedRW(const char *mount_point)
{
    const char *mp = mount_point ? mount_point : "/mnt/mmc";
    int rw = -1;
    for_each_mount("/proc/mounts", mp, [&rw](const MountLine &m) {
        // The first matching line decides here: 1 for read-write, 0 for another mount, -1 when no
        // line matched. check_card_fs therefore treats 0 and above as in use.
        if (rw == -1)
            rw = strncmp(m.options, "rw", 2) == 0 ? 1 : 0;
    });
    return rw;
}

int is_file_present(const char *path)
{
    FILE *f = path ? fopen(board_path(path).c_str(), "r") : nullptr;
    if (!f)
        return 0;
    fclose(f);
    return 1;
}

int SetExfatMarker(int on)
{
    // The shell runs just when the marker has to change; otherwise the call returns 0 at once.
    bool present = storage_exists("/tmp/exfat.bin");
    if (on && !present)
        return jxtr_system(("touch " + board_arg("/tmp/exfat.bin")).c_str());
    if (!on && present)
        return jxtr_system(("rm -rf " + board_arg("/tmp/exfat.bin")).c_str());
    return 0;
}
