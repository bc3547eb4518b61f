// simcard: the card tools of the simulated board (mount, umount, mountpoint,
// mkdosfs, mkexfatfs, dumpexfat, fsck, fuser). The shell stand-ins in sim/bin
// call it with the tool's name and arguments. It acts only on the simulated
// cards of the board tree named by CBB_ROOT; a path outside the tree is refused.
#include "platform/board_path.h"
#include "platform/sim_card.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

typedef std::vector<std::string> Args;

// The board path of a rooted argument; empty when it lies outside the tree.
std::string board_of(const std::string &arg)
{
    std::string root = board_root();
    // The slash is part of the comparison, so with the root /tmp/board the path /tmp/board2/x does
    // not match, while /tmp/board/mnt gives /mnt. The root itself without a slash gives "" as
    // well.
    if (arg.compare(0, root.size() + 1, root + "/") == 0)
        return arg.substr(root.size());
    return "";
}

// Returns the tool's exit code, so a caller can print the refusal and leave in one statement.
// Wrong usage is reported through it too.
int refuse(const char *tool, const std::string &arg)
{
    fprintf(stderr, "%s: %s: not on the simulated board\n", tool, arg.c_str());
    return 1;
}

// Splits options (with the letters in with_value taking a value, attached or
// next) from operands.
Args operands(const Args &a, const char *with_value, std::vector<std::pair<char, std::string>> *opts)
{
    Args ops;
    for (size_t i = 0; i < a.size(); ++i) {
        // A lone "-" or an empty argument counts as an operand, since an option needs a letter.
        if (a[i].size() < 2 || a[i][0] != '-') {
            ops.push_back(a[i]);
            continue;
        }
        char c = a[i][1];
        std::string v;
        if (strchr(with_value, c)) {
            // With 't' in with_value, "-tvfat" and "-t vfat" both give ('t', "vfat"); the second
            // form moves i past the value so that it is not taken for an operand. An option at the
            // very end gets "".
            v = a[i].size() > 2 ? a[i].substr(2) : (i + 1 < a.size() ? a[++i] : "");
        }
        opts->push_back({c, v});
    }
    return ops;
}

std::string opt_value(const std::vector<std::pair<char, std::string>> &opts, char c, const std::string &def)
{
    // The first occurrence wins when an option is repeated.
    for (const auto &o : opts)
        if (o.first == c)
            return o.second;
    return def;
}

bool has_opt(const std::vector<std::pair<char, std::string>> &opts, char c)
{
    for (const auto &o : opts)
        if (o.first == c)
            return true;
    return false;
}

int tool_mount(const Args &a)
{
    std::vector<std::pair<char, std::string>> opts;
    Args ops = operands(a, "to", &opts);
    // Without operands the tool lists the mounted cards, as mount does.
    if (ops.empty()) {
        for (const SimMount &m : sim_mount_table())
            printf("%s on %s type %s (%s)\n", m.device.c_str(), m.mount_point.c_str(), m.type.c_str(),
                   m.options.c_str());
        return 0;
    }
    if (ops.size() != 2)
        return refuse("mount", "usage");
    std::string dev = board_of(ops[0]), mp = board_of(ops[1]);
    // Trailing slashes go, so that "/mnt/" and "/mnt" name the same mount point; a lone "/" stays.
    // The other tools that take a directory do the same.
    while (mp.size() > 1 && mp.back() == '/')
        mp.pop_back();
    if (dev.empty() || mp.empty())
        return refuse("mount", dev.empty() ? ops[0] : ops[1]);
    if (sim_mount(dev, mp, opt_value(opts, 't', "vfat")) != 0) {
        // errno is still that of sim_mount() here, so nothing that may change it should come in
        // between.
        fprintf(stderr, "mount: mounting %s on %s failed: %s\n", ops[0].c_str(), ops[1].c_str(), strerror(errno));
        return 32;
    }
    return 0;
}

int tool_umount(const Args &a)
{
    std::vector<std::pair<char, std::string>> opts;
    Args ops = operands(a, "t", &opts);
    // A failed unmount is remembered and the remaining operands are still tried, whereas a path
    // outside the tree ends the run at once.
    int rc = 0;
    for (const std::string &arg : ops) {
        std::string mp = board_of(arg);
        while (mp.size() > 1 && mp.back() == '/')
            mp.pop_back();
        if (mp.empty())
            return refuse("umount", arg);
        if (sim_card_of_mount_point(mp) < 0)
            continue; // NAND and the other board file systems are not simulated
        if (sim_umount(mp) != 0) {
            fprintf(stderr, "umount: %s: %s\n", arg.c_str(), errno == EINVAL ? "not mounted" : strerror(errno));
            rc = 32;
        }
    }
    return rc;
}

int tool_mountpoint(const Args &a)
{
    std::vector<std::pair<char, std::string>> opts;
    Args ops = operands(a, "", &opts);
    if (ops.size() != 1)
        return refuse("mountpoint", "usage");
    std::string mp = board_of(ops[0]);
    while (mp.size() > 1 && mp.back() == '/')
        mp.pop_back();
    if (mp.empty())
        return refuse("mountpoint", ops[0]);
    // Only a card's mount point can count as mounted; another directory of the tree is reported as
    // not a mountpoint. The exit code carries the answer, and -q leaves out the text.
    bool yes = sim_card_of_mount_point(mp) >= 0 && sim_is_mounted(mp);
    if (!has_opt(opts, 'q'))
        printf("%s is %sa mountpoint\n", ops[0].c_str(), yes ? "" : "not ");
    return yes ? 0 : 32;
}

int tool_mkfs(const char *tool, const char *type, const Args &a)
{
    std::vector<std::pair<char, std::string>> opts;
    // These letters take a value, which must not be mistaken for the device. The device is the
    // last operand, so operands before it are ignored.
    Args ops = operands(a, "nsFSCL", &opts);
    if (ops.empty())
        return refuse(tool, "usage");
    std::string dev = board_of(ops.back());
    if (dev.empty() || sim_card_of_device(dev) < 0)
        return refuse(tool, ops.back());
    // Without -s a cluster has 64 sectors for vfat and 256 for exfat, which is 32 KB and 128 KB
    // with sectors of 512 bytes.
    int spc = atoi(opt_value(opts, 's', strcmp(type, "vfat") == 0 ? "64" : "256").c_str());
    std::string label = opt_value(opts, 'n', "");
    if (sim_card_format(dev, type, spc, label) != 0) {
        fprintf(stderr, "%s: %s: %s\n", tool, ops.back().c_str(),
                errno == EBUSY ? "contains a mounted file system" : strerror(errno));
        return 1;
    }
    printf("%s: %s file system on %s, %d sectors per cluster, label %s\n", tool, type, ops.back().c_str(), spc,
           label.c_str());
    return 0;
}

int tool_dumpexfat(const Args &a)
{
    std::vector<std::pair<char, std::string>> opts;
    Args ops = operands(a, "", &opts);
    std::string dev = ops.empty() ? "" : board_of(ops.back());
    int card = sim_card_of_device(dev);
    SimCardFs fs;
    // The order matters: fs is filled by sim_card_fs(), so its type may be looked at only after
    // that call has succeeded.
    if (card < 0 || !sim_card_present(card) || !sim_card_fs(card, &fs) || fs.type != "exfat") {
        fprintf(stderr, "dumpexfat: %s: exFAT file system is not found\n", ops.empty() ? "" : ops.back().c_str());
        return 1;
    }
    uint64_t cluster = sim_card_cluster_bytes(card);
    // Whole clusters only: a partition of 4194304 KB with clusters of 131072 bytes has 32768. If
    // more clusters are in use than fit, the free count below is printed as 0, because the
    // unsigned difference would wrap to a huge number.
    uint64_t clusters = sim_card_partition_kb(card) * 1024 / cluster;
    uint64_t used = sim_card_used_clusters(card);
    printf("Volume label         %15s\n", fs.label.c_str());
    printf("Sector size          %15d\n", 512);
    printf("Cluster size         %15llu\n", (unsigned long long)cluster);
    printf("Clusters count       %15llu\n", (unsigned long long)clusters);
    printf("Free clusters        %15llu\n", (unsigned long long)(used < clusters ? clusters - used : 0));
    return 0;
}

// Reports on the card's presence alone and does not look at its contents: a present card gives 0,
// an absent or unknown one gives 8.
int tool_fsck(const char *tool, const Args &a)
{
    std::vector<std::pair<char, std::string>> opts;
    Args ops = operands(a, "", &opts);
    std::string dev = ops.empty() ? "" : board_of(ops.back());
    int card = sim_card_of_device(dev);
    if (card < 0 || !sim_card_present(card)) {
        fprintf(stderr, "%s: %s: no such card\n", tool, ops.empty() ? "" : ops.back().c_str());
        return 8;
    }
    printf("%s: %s: clean\n", tool, ops.back().c_str());
    return 0;
}

// True while a process still holds its files (running, not yet a zombie).
bool still_holding(int pid)
{
    FILE *f = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f)
        return false;
    char buf[512] = {0};
    size_t n = fread(buf, 1, sizeof(buf) - 1, f);
    fclose(f);
    // The process name stands in parentheses and may itself hold spaces or a ')', so the state
    // letter is looked for after the last one: "12 (a) b) S 1" gives S.
    const char *p = strrchr(buf, ')');
    return n > 0 && p && p[1] == ' ' && p[2] != 'Z' && p[2] != 'X';
}

int tool_fuser(const Args &a)
{
    std::vector<std::pair<char, std::string>> opts;
    Args ops = operands(a, "", &opts);
    if (ops.size() != 1)
        return refuse("fuser", "usage");
    if (board_of(ops[0]).empty())
        return refuse("fuser", ops[0]);
    std::string dir = ops[0];
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    // The search takes the rooted path as given, not the board path; board_of() above serves only
    // to refuse paths outside the tree.
    std::vector<int> users = sim_card_users(dir, false);
    for (int pid : users) {
        printf(" %d", pid);
        if (has_opt(opts, 'k'))
            kill(pid, SIGKILL);
    }
    if (!users.empty())
        printf("\n");
    // Killed processes have let go of the card when this returns.
    for (int pid : users)
        for (int i = 0; has_opt(opts, 'k') && i < 200 && still_holding(pid); ++i)
            usleep(10000);
    // As with fuser, 0 means that some process was using the directory. With -k the loop above
    // waits at most 200 times 10 ms, about two seconds, for each process.
    return users.empty() ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (board_root().empty() || argc < 2) {
        fprintf(stderr, "simcard: needs CBB_ROOT (the board tree) and a tool name\n");
        return 2;
    }
    std::string tool = argv[1];
    // The tools see only what follows their name, so a[0] is already their first argument.
    Args a(argv + 2, argv + argc);
    if (tool == "mount")
        return tool_mount(a);
    if (tool == "umount")
        return tool_umount(a);
    if (tool == "mountpoint")
        return tool_mountpoint(a);
    if (tool == "mkdosfs" || tool == "mkfs.vfat")
        return tool_mkfs("mkdosfs", "vfat", a);
    if (tool == "mkexfatfs")
        return tool_mkfs("mkexfatfs", "exfat", a);
    if (tool == "dumpexfat")
        return tool_dumpexfat(a);
    if (tool == "fsck.vfat" || tool == "dosfsck")
        return tool_fsck(tool.c_str(), a);
    if (tool == "fuser")
        return tool_fuser(a);
    fprintf(stderr, "simcard: unknown tool %s\n", tool.c_str());
    return 2;
}
