/*
 * Keeps the state of the simulated memory cards in small text records and derives the board's
 * device files, /sys/block entries and /proc/partitions from them. Setup, format, removal and
 * insertion change the records and have the board files rewritten to match. A card's files live in
 * the host folder behind its mount point, where the used space is counted. Mounting and unmounting
 * edit a table file, and the file attributes have a table per card; changes to either run under a
 * lock file, while readers take no lock and rely on each table being replaced as a whole.
 */
#include "platform/sim_card.h"

#include "platform/board_path.h"
#include "platform/procs.h"
#include "platform/sim_files.h"

#include <cerrno>
#include <mutex>
#include <string>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const kMountPoints[SIM_CARD_COUNT] = {"/mnt/mmc", "/mnt/mmc2"};
const uint64_t kPartitionOffsetKb = 4096;

bool valid_card(int card) { return card >= 0 && card < SIM_CARD_COUNT; }

std::string card_file(int card, const char *what) { return "cards/" + std::to_string(card) + "_" + what; }

// Writes a temporary file next to the target and renames it over, so a reader finds either the old
// text or the whole new one. The process id in the name keeps two processes from writing the same
// temporary file. On failure the old file stays as it was.
int write_whole(const std::string &path, const std::string &data)
{
    std::string tmp = path + ".tmp." + std::to_string(getpid());
    FILE *f = fopen(tmp.c_str(), "w");
    if (!f)
        return -1;
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose runs even after a short write, and its result counts because buffered data may fail
    // only then.
    ok = (fclose(f) == 0) && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return -1;
    }
    return 0;
}

std::string read_whole(const std::string &path)
{
    std::string out;
    FILE *f = fopen(path.c_str(), "r");
    if (!f)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

int remove_children(const std::string &dir);

int remove_path(const std::string &path)
{
    struct stat st;
    // lstat, so a symbolic link is itself unlinked and its target left alone; a path that is
    // already gone counts as removed.
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? 0 : -1;
    if (S_ISDIR(st.st_mode)) {
        if (remove_children(path) != 0)
            return -1;
        return rmdir(path.c_str());
    }
    return unlink(path.c_str());
}

int remove_children(const std::string &dir)
{
    DIR *d = opendir(dir.c_str());
    if (!d)
        return errno == ENOENT ? 0 : -1;
    int rc = 0;
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        rc |= remove_path(dir + "/" + e->d_name);
    }
    closedir(d);
    return rc;
}

// Holds the lock file of the mount table (or the attribute table) while alive.
class TableLock {
public:
    // Waits until no other holder has the lock. A separate file is locked because write_whole
    // swaps the table for a new file, and a lock on the old one would no longer keep anybody out.
    explicit TableLock(const std::string &name)
    {
        fd_ = open(sim_path(name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0)
            flock(fd_, LOCK_EX);
    }
    ~TableLock()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    TableLock(const TableLock &) = delete;
    TableLock &operator=(const TableLock &) = delete;

private:
    int fd_ = -1;
};

// Clusters of a folder's entries (a folder takes one), each looked up
// relative to its folder so no path is rebuilt and walked from the root.
// Each folder walked is put under the change watch `watch_fd` (when >= 0).
void used_walk_fd(int dirfd, const std::string &path, uint64_t cluster, int watch_fd, uint64_t *used)
{
    // The watch is set before the folder is read, so a change made during the walk is still
    // reported at the next call.
    if (watch_fd >= 0)
        inotify_add_watch(watch_fd, path.c_str(),
                          IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
    // From here the stream owns dirfd and closedir closes it; when fdopendir fails, it has to be
    // closed by hand.
    DIR *d = fdopendir(dirfd);
    if (!d) {
        close(dirfd);
        return;
    }
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st;
        // An entry whose type the file system does not tell is looked up by fstatat. A known
        // folder skips that call and leaves st unfilled, so the test below must look at d_type
        // first.
        if (e->d_type != DT_DIR && fstatat(dirfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // A folder counts as one cluster and a file is rounded up to whole ones: with clusters of
        // 16384 bytes, a file of 16385 bytes takes 2 and an empty one 0.
        if (e->d_type == DT_DIR || S_ISDIR(st.st_mode)) {
            *used += 1;
            int sub = openat(dirfd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                used_walk_fd(sub, path + "/" + e->d_name, cluster, watch_fd, used);
        } else {
            *used += ((uint64_t)st.st_size + cluster - 1) / cluster;
        }
    }
    closedir(d);
}

void used_walk(const std::string &dir, uint64_t cluster, int watch_fd, uint64_t *used)
{
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        used_walk_fd(fd, dir, cluster, watch_fd, used);
}

// True when the watch saw any change since the last call (or cannot tell).
bool changed_since(int watch_fd)
{
    if (watch_fd < 0)
        return true;
    alignas(struct inotify_event) char buf[4096];
    bool any = false;
    for (;;) {
        ssize_t n = read(watch_fd, buf, sizeof buf);
        if (n > 0) {
            any = true;
            continue;
        }
        // EAGAIN means the queue is drained. Another error counts as a change, so the caller walks
        // again instead of relying on an old figure.
        return any || (n < 0 && errno != EAGAIN);
    }
}

std::string boot_sector(const SimCardFs &fs)
{
    std::string s(512, '\0');
    s[510] = (char)0x55;
    s[511] = (char)0xAA;
    if (fs.type == "vfat") {
        memcpy(&s[0], "\xEB\x58\x90MSDOS5.0", 11);
        s[11] = 0x00; // 512 bytes per sector, little-endian
        s[12] = 0x02;
        s[13] = (char)fs.sectors_per_cluster;
        memcpy(&s[82], "FAT32   ", 8);
    } else if (fs.type == "exfat") {
        // The literal is split because the E of EXFAT is a hex digit and would otherwise be read
        // as part of the escape before it.
        memcpy(&s[0], "\xEB\x76\x90" "EXFAT   ", 11);
        // exFAT stores the cluster size as a power of two: 128 sectors per cluster give a shift of
        // 7.
        int shift = 0;
        while ((1 << shift) < fs.sectors_per_cluster)
            ++shift;
        s[108] = 9; // 512-byte sectors
        s[109] = (char)shift;
    }
    return s;
}

std::string mbr_sector()
{
    std::string s(512, '\0');
    // The first partition entry starts at byte 446 and has its type at offset 4; its start and
    // length stay 0.
    s[446 + 4] = 0x0C; // FAT32 (LBA) partition
    s[510] = (char)0x55;
    s[511] = (char)0xAA;
    return s;
}

// The two device files exist only while the card is present, which is what mounting and formatting
// test. A file system made on the whole disk puts its boot sector on the disk file and leaves p1
// blank; otherwise the disk file holds a partition table, and p1 holds the boot sector or, when
// unformatted, zeros.
int write_card_devices(int card)
{
    std::string base = board_path("/dev/mmcblk" + std::to_string(card));
    if (!sim_card_present(card)) {
        unlink(base.c_str());
        unlink((base + "p1").c_str());
        return 0;
    }
    SimCardFs fs;
    bool formatted = sim_card_fs(card, &fs);
    std::string disk = formatted && !fs.on_partition ? boot_sector(fs) : mbr_sector();
    std::string part = formatted && fs.on_partition ? boot_sector(fs) : std::string(512, '\0');
    return write_whole(base, disk) | write_whole(base + "p1", part);
}

int write_sys_block(int card)
{
    std::string dir = board_path("/sys/block/mmcblk" + std::to_string(card));
    if (!sim_card_present(card))
        return remove_path(dir);
    mkdir(board_path("/sys").c_str(), 0755);
    mkdir(board_path("/sys/block").c_str(), 0755);
    mkdir(dir.c_str(), 0755);
    uint64_t sectors = (uint64_t)sim_card_capacity_mb(card) * 2048;
    return write_whole(dir + "/size", std::to_string(sectors) + "\n");
}

std::string partitions_text()
{
    std::string t = "major minor  #blocks  name\n\n";
    char line[128];
    for (int card = 0; card < SIM_CARD_COUNT; ++card) {
        if (!sim_card_present(card))
            continue;
        uint64_t whole = (uint64_t)sim_card_capacity_mb(card) * 1024;
        // Minor numbers go up by eight per card: card 1 is 8 and its partition 9. Blocks are 1 KB.
        snprintf(line, sizeof(line), " 179 %8d %10llu mmcblk%d\n", card * 8, (unsigned long long)whole, card);
        t += line;
        snprintf(line, sizeof(line), " 179 %8d %10llu mmcblk%dp1\n", card * 8 + 1,
                 (unsigned long long)sim_card_partition_kb(card), card);
        t += line;
    }
    return t;
}

int write_mount_table(const std::vector<SimMount> &table)
{
    std::string t;
    for (const SimMount &m : table)
        t += m.device + " " + m.mount_point + " " + m.type + " " + m.options + " 0 0\n";
    return write_whole(sim_path("mounts"), t);
}

// Both records hold 0 for a card in the slot and 1 for an empty slot, so they are written
// together.
int set_pin_and_slot(int card, bool present)
{
    int rc = sim_write_long("card_removed/" + std::to_string(card), present ? 0 : 1);
    rc |= sim_write_long("gpio/" + std::to_string(sim_card_detect_pin(card)), present ? 0 : 1);
    return rc;
}

int fail(int err)
{
    errno = err;
    return -1;
}

// The path must lie in the card's folder, which both callers check through sim_card_of_host_path.
// One character more than the folder is cut off, the slash; the folder itself becomes a dot.
std::string card_relative(int card, const std::string &host_path)
{
    std::string dir = sim_card_dir(card);
    return host_path.size() > dir.size() ? host_path.substr(dir.size() + 1) : ".";
}

// The attribute table of a card: {attributes, path inside the card}.
std::vector<std::pair<int, std::string>> attr_lines(int card)
{
    std::vector<std::pair<int, std::string>> lines;
    std::string text = read_whole(sim_path(card_file(card, "attrs")));
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        size_t sp = line.find(' ');
        // Split at the first blank only, so a path may hold blanks; a line without one is skipped.
        if (sp != std::string::npos)
            lines.emplace_back(atoi(line.c_str()), line.substr(sp + 1));
        pos = end + 1;
    }
    return lines;
}

} // namespace

int sim_card_of_device(const std::string &dev)
{
    static const char prefix[] = "/dev/mmcblk";
    // sizeof counts the closing zero, so this also asks for at least one character after the
    // prefix, which rest[0] below needs.
    if (dev.compare(0, sizeof(prefix) - 1, prefix) != 0 || dev.size() < sizeof(prefix))
        return -1;
    std::string rest = dev.substr(sizeof(prefix) - 1);
    int card = rest[0] - '0';
    // Only the bare disk or its first partition passes: mmcblk0 and mmcblk0p1 are card 0, while
    // mmcblk0p2 and mmcblk10 are none.
    if (!valid_card(card) || (rest.size() > 1 && rest.substr(1) != "p1"))
        return -1;
    return card;
}

int sim_card_of_mount_point(const std::string &mp)
{
    std::string m = mp;
    while (m.size() > 1 && m.back() == '/')
        m.pop_back();
    for (int card = 0; card < SIM_CARD_COUNT; ++card)
        if (m == kMountPoints[card])
            return card;
    return -1;
}

int sim_card_of_host_path(const std::string &host_path)
{
    for (int card = 0; card < SIM_CARD_COUNT; ++card) {
        std::string dir = sim_card_dir(card);
        // The slash is part of the comparison; without it, files under /mnt/mmc2 would also match
        // /mnt/mmc and be taken for card 0.
        if (host_path == dir || host_path.compare(0, dir.size() + 1, dir + "/") == 0)
            return card;
    }
    return -1;
}

const char *sim_card_mount_point(int card) { return valid_card(card) ? kMountPoints[card] : ""; }

std::string sim_card_dir(int card) { return valid_card(card) ? board_path(kMountPoints[card]) : ""; }

bool sim_card_fs(int card, SimCardFs *fs)
{
    if (!valid_card(card))
        return false;
    std::string text = read_whole(sim_path(card_file(card, "fs")));
    char type[16] = {0}, where[16] = {0}, label[64] = {0};
    int spc = 0;
    // Three fields are enough, as the label may be missing. The widths keep each word within its
    // array.
    if (sscanf(text.c_str(), "%15s %d %15s %63s", type, &spc, where, label) < 3 || spc <= 0)
        return false;
    if (strcmp(type, "vfat") != 0 && strcmp(type, "exfat") != 0)
        return false;
    if (fs) {
        fs->type = type;
        fs->sectors_per_cluster = spc;
        fs->on_partition = strcmp(where, "disk") != 0;
        fs->label = strcmp(label, "-") == 0 ? "" : label;
    }
    return true;
}

uint64_t sim_card_cluster_bytes(int card)
{
    SimCardFs fs;
    return sim_card_fs(card, &fs) ? (uint64_t)fs.sectors_per_cluster * 512 : 0;
}

bool sim_card_present(int card)
{
    // The default of 1 makes a card without a slot record count as removed; with one, it still
    // needs a capacity.
    return valid_card(card) && sim_read_long("card_removed/" + std::to_string(card), 1) == 0 &&
           sim_card_capacity_mb(card) > 0;
}

long sim_card_capacity_mb(int card) { return valid_card(card) ? sim_read_long(card_file(card, "mb"), 0) : 0; }

uint64_t sim_card_partition_kb(int card)
{
    // A card of 1024 MB has 1048576 KB and leaves 1044480 for the partition; one of 4 MB or less
    // leaves 0 instead of wrapping round.
    uint64_t whole = (uint64_t)sim_card_capacity_mb(card) * 1024;
    return whole > kPartitionOffsetKb ? whole - kPartitionOffsetKb : 0;
}

// A card driver keeps its free-cluster count up to date in memory; the
// simulated card keeps the figure of its last walk and a watch on its
// folders, and walks again only after a change (by any process).
uint64_t sim_card_used_clusters(int card)
{
    struct Figure {
        std::string dir;
        uint64_t cluster = 0;
        uint64_t used = 0;
        int watch_fd = -1;
        bool valid = false;
    };
    static std::mutex lock;
    static Figure last[SIM_CARD_COUNT];
    uint64_t cluster = sim_card_cluster_bytes(card);
    if (!cluster || !valid_card(card))
        return 0;
    std::string dir = sim_card_dir(card);
    std::lock_guard<std::mutex> g(lock);
    Figure &f = last[card];
    if (f.watch_fd < 0)
        f.watch_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The events are drained before the walk, so a change that comes while it runs stays queued
    // and makes the next call walk again.
    bool changed = changed_since(f.watch_fd);
    if (f.valid && !changed && f.dir == dir && f.cluster == cluster)
        return f.used;
    uint64_t used = 0;
    used_walk(dir, cluster, f.watch_fd, &used);
    f.dir = dir;
    f.cluster = cluster;
    f.used = used;
    // Without a watch no figure is kept as valid, and each call walks the folder.
    f.valid = f.watch_fd >= 0;
    return used;
}

int sim_card_detect_pin(int card)
{
    // The slot boot argument 1 wires card 0 to pin 34; otherwise card 0 is on 38.
    std::string args = read_whole(board_path("/dev/mtd2"));
    size_t at = args.find("slot=");
    bool slot1 = at != std::string::npos && args.compare(at + 5, 1, "1") == 0;
    // The two cards have different pins: with slot=1 card 0 has 34 and card 1 has 38, otherwise it
    // is the other way round.
    return (card == 0) == slot1 ? 34 : 38;
}

int sim_card_setup(int card, long mb)
{
    if (!valid_card(card))
        return -1;
    mkdir(sim_path("cards").c_str(), 0755);
    mkdir(sim_path("card_removed").c_str(), 0755);
    mkdir(sim_path("gpio").c_str(), 0755);
    int rc = sim_write_long(card_file(card, "mb"), mb < 0 ? 0 : mb);
    if (mb > 0) {
        // What the firmware itself makes: 16 KB clusters under 7 GB, else 64 KB.
        int spc = mb * 1024 / 1048576 < 7 ? 32 : 128;
        rc |= write_whole(sim_path(card_file(card, "fs")), "vfat " + std::to_string(spc) + " p1 ZANTU\n");
        mkdir(sim_card_dir(card).c_str(), 0755);
    }
    rc |= set_pin_and_slot(card, mb > 0);
    // An existing mount table is kept, so setting up one card does not drop the other's mount.
    if (access(sim_path("mounts").c_str(), F_OK) != 0)
        rc |= write_mount_table({});
    return rc ? -1 : sim_card_sync_board_files();
}

int sim_card_format(const std::string &dev, const std::string &type, int spc, const std::string &label)
{
    int card = sim_card_of_device(dev);
    if (card < 0 || !sim_card_present(card) || access(board_path(dev).c_str(), F_OK) != 0)
        return fail(ENOENT);
    // The last test is 0 only for a power of two: 32 & 31 gives 0, while 48 & 47 gives 32.
    if ((type != "vfat" && type != "exfat") || spc <= 0 || (spc & (spc - 1)) != 0)
        return fail(EINVAL);
    if (sim_is_mounted(kMountPoints[card]))
        return fail(EBUSY);
    if (remove_children(sim_card_dir(card)) != 0)
        return -1;
    std::string where = dev.size() > 3 && dev.compare(dev.size() - 2, 2, "p1") == 0 ? "p1" : "disk";
    std::string rec = type + " " + std::to_string(spc) + " " + where + " " + (label.empty() ? "-" : label) + "\n";
    // The attributes belong to the files just removed; left behind, they would apply to new files
    // with the same paths.
    unlink(sim_path(card_file(card, "attrs")).c_str());
    if (write_whole(sim_path(card_file(card, "fs")), rec) != 0)
        return -1;
    return sim_card_sync_board_files();
}

// The card's folder is moved aside and an empty one put in its place, so the files are kept for
// sim_card_insert. Content left from an earlier removal is deleted first, since rename cannot
// replace a folder that holds files. The mount table is not touched.
int sim_card_remove(int card)
{
    if (!sim_card_present(card))
        return fail(ENOENT);
    std::string dir = sim_card_dir(card), keep = sim_path(card_file(card, "content"));
    remove_path(keep);
    if (rename(dir.c_str(), keep.c_str()) != 0 || mkdir(dir.c_str(), 0755) != 0)
        return -1;
    return set_pin_and_slot(card, false) | sim_card_sync_board_files();
}

int sim_card_insert(int card)
{
    if (!valid_card(card))
        return fail(EINVAL);
    if (sim_card_present(card))
        return 0;
    std::string dir = sim_card_dir(card), keep = sim_path(card_file(card, "content"));
    // A slot with no recorded capacity gets a new card of the default size.
    if (sim_card_capacity_mb(card) <= 0 && sim_card_setup(card, SIM_CARD_DEFAULT_MB) != 0)
        return -1;
    if (access(keep.c_str(), F_OK) == 0) {
        // Whatever was written to the empty slot's folder never reached a card.
        if (remove_path(dir) != 0 || rename(keep.c_str(), dir.c_str()) != 0)
            return -1;
    }
    mkdir(dir.c_str(), 0755);
    return set_pin_and_slot(card, true) | sim_card_sync_board_files();
}

int sim_card_sync_board_files(void)
{
    int rc = 0;
    mkdir(board_path("/proc").c_str(), 0755);
    mkdir(board_path("/dev").c_str(), 0755);
    for (int card = 0; card < SIM_CARD_COUNT; ++card)
        rc |= write_card_devices(card) | write_sys_block(card);
    rc |= write_whole(board_path("/proc/partitions"), partitions_text());
    return rc ? -1 : 0;
}

std::vector<SimMount> sim_mount_table(void)
{
    std::vector<SimMount> table;
    std::string text = read_whole(sim_path("mounts"));
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        char dev[256] = {0}, mp[256] = {0}, type[32] = {0}, opts[128] = {0};
        // The two closing numbers of a line are not read; a line with fewer than four words is
        // skipped.
        if (sscanf(text.substr(pos, end - pos).c_str(), "%255s %255s %31s %127s", dev, mp, type, opts) == 4)
            table.push_back({dev, mp, type, opts});
        pos = end + 1;
    }
    return table;
}

bool sim_is_mounted(const std::string &mp)
{
    int card = sim_card_of_mount_point(mp);
    for (const SimMount &m : sim_mount_table())
        if (m.mount_point == mp || (card >= 0 && sim_card_of_mount_point(m.mount_point) == card))
            return true;
    return false;
}

int sim_mount(const std::string &dev, const std::string &mp, const std::string &type)
{
    int card = sim_card_of_device(dev);
    if (card < 0 || access(board_path(dev).c_str(), F_OK) != 0)
        return fail(ENOENT);
    if (type != "vfat" && type != "exfat")
        return fail(ENODEV);
    SimCardFs fs;
    bool on_part = dev.compare(dev.size() - 2, 2, "p1") == 0;
    // Device, mount point and format must agree: a card formatted on p1 cannot be mounted as the
    // bare disk, nor card 0 on /mnt/mmc2.
    if (sim_card_of_mount_point(mp) != card || !sim_card_fs(card, &fs) || fs.type != type ||
        fs.on_partition != on_part)
        return fail(EINVAL);
    // Held from reading the table to writing it, so two mounts at once cannot both find the card
    // free or lose each other's entry.
    TableLock lock("mounts");
    std::vector<SimMount> table = sim_mount_table();
    for (const SimMount &m : table)
        if (sim_card_of_mount_point(m.mount_point) == card)
            return fail(EBUSY);
    table.push_back({dev, kMountPoints[card], type, "rw,relatime"});
    return write_mount_table(table);
}

int sim_umount(const std::string &mp)
{
    int card = sim_card_of_mount_point(mp);
    TableLock lock("mounts");
    std::vector<SimMount> table = sim_mount_table();
    for (size_t i = 0; i < table.size(); ++i) {
        if (card < 0 || sim_card_of_mount_point(table[i].mount_point) != card)
            continue;
        // This process counts too: a file it has open on the card blocks the unmount with EBUSY.
        if (!sim_card_users(sim_card_dir(card), true).empty())
            return fail(EBUSY);
        table.erase(table.begin() + (long)i);
        return write_mount_table(table);
    }
    return fail(EINVAL);
}

// A process uses the folder when its working directory or one of its open descriptors lies in it.
// Both are read from links in /proc, which show host paths, so host_dir must be a host path as
// well.
std::vector<int> sim_card_users(const std::string &host_dir, bool include_self)
{
    int pids[1024];
    // One place less than the array has, so that this process can be added below.
    int n = plat_list_pids(pids, 1023);
    if (include_self)
        pids[n++] = getpid();
    std::vector<int> users;
    auto inside = [&host_dir](const std::string &link) {
        char target[PATH_MAX];
        ssize_t len = readlink(link.c_str(), target, sizeof(target) - 1);
        if (len <= 0)
            return false;
        std::string t(target, (size_t)len);
        return t == host_dir || t.compare(0, host_dir.size() + 1, host_dir + "/") == 0;
    };
    for (int i = 0; i < n; ++i) {
        if (!include_self && pids[i] == getpid())
            continue;
        std::string proc = "/proc/" + std::to_string(pids[i]);
        bool uses = inside(proc + "/cwd");
        DIR *d = opendir((proc + "/fd").c_str());
        while (d && !uses) {
            struct dirent *e = readdir(d);
            if (!e)
                break;
            uses = e->d_name[0] != '.' && inside(proc + "/fd/" + e->d_name);
        }
        if (d)
            closedir(d);
        if (uses)
            users.push_back(pids[i]);
    }
    return users;
}

int sim_card_set_attributes(const std::string &host_path, uint32_t attributes)
{
    int card = sim_card_of_host_path(host_path);
    if (card < 0)
        return fail(ENOTTY);
    std::string rel = card_relative(card, host_path);
    TableLock lock("attrs");
    std::string out;
    // The path's old line is left out and the new one appended, so this path ends up with one line
    // at most. Attributes of 0 write no line, as sim_card_attributes gives 0 for a path it does
    // not find.
    for (const auto &a : attr_lines(card))
        if (a.second != rel)
            out += std::to_string(a.first) + " " + a.second + "\n";
    if (attributes)
        out += std::to_string(attributes) + " " + rel + "\n";
    return write_whole(sim_path(card_file(card, "attrs")), out);
}

int sim_card_attributes(const std::string &host_path)
{
    int card = sim_card_of_host_path(host_path);
    if (card < 0)
        return 0;
    std::string rel = card_relative(card, host_path);
    for (const auto &a : attr_lines(card))
        if (a.second == rel)
            return a.first;
    return 0;
}
