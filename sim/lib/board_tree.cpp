#include "board_tree.h"

#include "zv_model_straps.h"
#include "zv_model_table.h"

#include "platform/sim_card.h"

#include <cerrno>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

int make_dirs(const std::string &path)
{
    std::string cur;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        cur = path.substr(0, pos);
        if (!cur.empty() && mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST)
            return -1;
    }
    return 0;
}

int write_text(const std::string &path, const std::string &text)
{
    FILE *f = fopen(path.c_str(), "w");
    if (!f)
        return -1;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    return (fclose(f) == 0 && ok) ? 0 : -1;
}

int link_to(const std::string &target, const std::string &link)
{
    unlink(link.c_str());
    return symlink(target.c_str(), link.c_str());
}

// Makes root the current board tree (CBB_ROOT) while alive.
class CurrentTree {
public:
    explicit CurrentTree(const std::string &root)
    {
        const char *old = getenv("CBB_ROOT");
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        setenv("CBB_ROOT", root.c_str(), 1);
    }
    ~CurrentTree()
    {
        if (had_)
            setenv("CBB_ROOT", old_.c_str(), 1);
        else
            unsetenv("CBB_ROOT");
    }
    CurrentTree(const CurrentTree &) = delete;
    CurrentTree &operator=(const CurrentTree &) = delete;

private:
    bool had_ = false;
    std::string old_;
};

// The cards, their board files and the mount table (proc/mounts and etc/mtab
// are the simulator's table).
int layout_cards(const std::string &root, const SimTreeOptions &opt)
{
    CurrentTree current(root);
    int rc = 0;
    for (int card = 0; card < SIM_CARD_COUNT; ++card)
        rc |= sim_card_setup(card, opt.card_mb[card]);
    rc |= link_to("../sim/mounts", root + "/proc/mounts");
    rc |= link_to("../sim/mounts", root + "/etc/mtab");
    return rc;
}

// The touch panel of a model: none, 800x480 or 480x272 (the one model table).
std::string panel_of(int model)
{
    const ModelFlags *f = zv_model_flags(model);
    if (!f || f->lcd != 1)
        return "none";
    return f->small_lcd == 1 ? "480x272" : "800x480";
}

// The generated skin of the model's panel (tools/skingen: <build>/skin for
// 480x272, <build>/skin-800x480 for the larger panel): config.ini copied into
// opt/cbb, the images linked as opt/cbb/skin. A build without it lays out no skin.
int install_skin(const std::string &build, const std::string &root, int model)
{
    std::string from = build + "/skin";
    if (panel_of(model) == "800x480" && access((build + "/skin-800x480/config.ini").c_str(), F_OK) == 0)
        from = build + "/skin-800x480";
    FILE *in = fopen((from + "/config.ini").c_str(), "r");
    if (!in)
        return 0;
    std::string text;
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), in)) > 0)
        text.append(buf, n);
    bool ok = !ferror(in);
    fclose(in);
    if (!ok || write_text(root + "/opt/cbb/config.ini", text) != 0)
        return -1;
    return link_to(from + "/skin", root + "/opt/cbb/skin");
}

// The generated speed-camera database (tools/camdb_gen, in <build>/camdb)
// on NAND, where the board's image carries it.
int install_camdb(const std::string &build, const std::string &root)
{
    FILE *in = fopen((build + "/camdb/rp_cam.idb").c_str(), "rb");
    if (!in)
        return 0;
    std::string data;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), in)) > 0)
        data.append(buf, n);
    bool ok = !ferror(in);
    fclose(in);
    return ok ? write_text(root + "/mnt/nand/rp_cam.idb", data) : -1;
}

// Walks a folder: every folder under it made under to, fn(file, its place
// under to) for every file.
template <typename Fn> int mirror_tree(const std::string &from, const std::string &to, Fn fn)
{
    std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(from.c_str()), closedir);
    if (!dir || (mkdir(to.c_str(), 0755) != 0 && errno != EEXIST))
        return -1;
    int rc = 0;
    while (const dirent *e = readdir(dir.get())) {
        std::string name = e->d_name;
        struct stat st;
        if (name[0] == '.' || stat((from + "/" + name).c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            rc |= mirror_tree(from + "/" + name, to + "/" + name, fn);
        else
            rc |= fn(from + "/" + name, to + "/" + name);
    }
    return rc;
}

int copy_file(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (in && in.peek() != std::ifstream::traits_type::eof())
        out << in.rdbuf();
    return in.is_open() && out ? 0 : -1;
}

// A folder and everything under it, copied file by file into to.
int copy_tree(const std::string &from, const std::string &to) { return mirror_tree(from, to, copy_file); }

// A folder of the build's generated files laid out in the tree: its
// folders made, its files linked. The firmware may empty or replace what it
// finds there (a voice pack install does "rm -rf"), which then removes only
// the tree's links and never the build's files.
int link_files(const std::string &from, const std::string &to)
{
    struct stat st;
    if (lstat(to.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        unlink(to.c_str()); // a tree laid out when the folder itself was linked
    return mirror_tree(from, to, link_to);
}

// The generated manual pages (tools/manualgen, in <build>/manual) onto
// NAND, where the board's image carries them. Copies, not links: the
// daemon's manual install empties the old manual folders.
int install_manuals(const std::string &build, const std::string &root)
{
    std::string from = build + "/manual";
    return access(from.c_str(), F_OK) != 0 ? 0 : copy_tree(from, root + "/mnt/nand");
}

// The touch panel of the model, tslib's configuration and the default calibration on NAND and in
// use, as the board's image carries them.
int layout_panel(const std::string &root, int model)
{
    int rc = write_text(root + "/sim/panel", panel_of(model) + "\n");
    rc |= make_dirs(root + "/dev/input");
    rc |= write_text(root + "/etc/ts.conf", "module_raw touchkit\nmodule linear\n");
    static const char cal[] = "69593 -163 -1340108 -467 74854 -1706372 65536";
    std::string text(cal, sizeof(cal)); // with its NUL, as dashgui writes it
    rc |= write_text(root + "/mnt/nand/pointercal", text);
    rc |= write_text(root + "/etc/pointercal", text);
    return rc;
}

} // namespace

std::string sim_build_dir()
{
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0)
        return ".";
    exe[n] = '\0';
    std::string p(exe);
    // <build>/bin/<prog> or <build>/sim/bin/<prog>
    p = p.substr(0, p.rfind('/'));
    p = p.substr(0, p.rfind('/'));
    if (p.size() >= 4 && p.compare(p.size() - 4, 4, "/sim") == 0)
        p = p.substr(0, p.size() - 4);
    return p;
}

// The access point's files and the dongle (three entries under dev/usb*,
// as the daemon's dongle check counts them).
static int layout_wifi(const std::string &root)
{
    std::string conf = root + "/opt/ipnc/rtl_hostapd_2G.conf";
    int rc = write_text(conf, "# Access point of the Wi-Fi dongle\ninterface=wlan0\ndriver=nl80211\nssid=ZantuD0001\n"
                              "hw_mode=g\nchannel=6\nwpa=2\nwpa_key_mgmt=WPA-PSK\nrsn_pairwise=CCMP\n"
                              "wpa_passphrase=73920584\n");
    // The template holds the passphrase: readable by its owner only.
    rc |= chmod(conf.c_str(), 0600);
    rc |= write_text(root + "/opt/ipnc/dnsmasq.conf",
                     "interface=wlan0\ndhcp-range=192.168.10.2,192.168.10.20,255.255.255.0,12h\n"
                     "dhcp-leasefile=/tmp/dnsmasq.leases\npid-file=/tmp/dnsmasq.pid\n");
    rc |= write_text(root + "/dev/usb/001/002", "");
    return rc;
}

std::string sim_work_dir(const std::string &root) { return root + "/opt/ipnc"; }

int sim_layout_tree(const std::string &root, const SimTreeOptions &opt)
{
    static const char *const dirs[] = {
        "mnt/mmc",        "mnt/mmc2",     "mnt/nand",     "mnt/nand2", "opt/ipnc/bin", "opt/ipnc/scripts", "opt/cbb",
        "tmp",            "dev",          "etc",      "proc/sys/vm",  "proc/driver", "sys/class/gpio/gpio46",
        "usr/share/zoneinfo", "sim/gpio", "sim/wifi", "opt/wifi", "dev/usb/001", "sim/pids", "sim/cards",
        "sim/card_removed", "sim/gpio_fault"};
    for (const char *d : dirs) {
        if (make_dirs(root + "/" + d) != 0) {
            fprintf(stderr, "cannot create %s/%s: %s\n", root.c_str(), d, strerror(errno));
            return -1;
        }
    }
    std::string build = opt.build_dir.empty() ? sim_build_dir() : opt.build_dir;
    int rc = 0;
    rc |= link_to(build + "/sim/bin", root + "/sim/bin");
    // The board's zone files: the standard time-zone database, read only.
    if (access("/usr/share/zoneinfo/Etc", F_OK) == 0)
        rc |= link_to("/usr/share/zoneinfo/Etc", root + "/usr/share/zoneinfo/Etc");
    // The generated voice prompts, when the build made them.
    static const char *const voice_dirs[] = {"opt/cbb/voice", "mnt/nand2/zantu_voice"};
    for (const char *v : voice_dirs) {
        std::string made = build + "/voice/" + v;
        if (access(made.c_str(), F_OK) == 0)
            rc |= link_files(made, root + "/" + v);
    }
    rc |= write_text(root + "/sys/class/gpio/gpio46/value", "0\n");
    // Boot loader arguments: default language, one-slot layout.
    // Memory figures the recorder checks after each clip.
    rc |= write_text(root + "/proc/meminfo", "MemTotal:         524288 kB\nMemFree:          262144 kB\n");
    // The kernel's page-cache switch, written before a firmware check.
    rc |= write_text(root + "/proc/sys/vm/drop_caches", "0\n");
    // Model 16 is the one-slot variant: its event clips go to the first card,
    // where zntserver's lists look for them.
    const char *slot = opt.model == 16 ? "1" : "0";
    rc |= write_text(root + "/dev/mtd2", std::string("console=ttyO0,115200n8 lang=0 slot=") + slot + " lcd=0 ");
    rc |= layout_cards(root, opt);
    rc |= install_skin(build, root, opt.model);
    rc |= install_camdb(build, root);
    if (opt.manuals)
        rc |= install_manuals(build, root);
    // The Wi-Fi access point's configuration (the default passphrase).
    rc |= layout_wifi(root);
    if (opt.model >= 0) {
        int level[ZV_STRAP_COUNT];
        if (!zv_strap_encode(opt.model, level)) {
            fprintf(stderr, "model %d cannot be set by the straps (only through model.cfg or at run time)\n",
                    opt.model);
            return -1;
        }
        for (int i = 0; i < ZV_STRAP_COUNT; ++i)
            rc |= write_text(root + "/sim/gpio/" + std::to_string(kZvStrapPins[i]), std::to_string(level[i]) + "\n");
        rc |= write_text(root + "/sim/model", std::to_string(opt.model) + "\n");
    }
    rc |= layout_panel(root, opt.model);
    // The firmware programs in the board's working folder.
    std::string work = sim_work_dir(root);
    // zntserver's option file: the simulated board serves on loopback only.
    rc |= write_text(work + "/zntserver.conf", "listening_port 127.0.0.1:" + std::to_string(opt.http_port) + "\n");
    static const char *const progs[] = {"recorderd", "zntserver", "platescan", "dashgui"};
    for (const char *p : progs) {
        std::string bin = build + "/bin/" + p;
        if (access(bin.c_str(), X_OK) == 0)
            rc |= link_to(bin, work + "/" + p);
    }
    // The plate reader's models and cascades, found as "./data/" by platescan.
    rc |= link_to(build + "/data", work + "/data");
    // Stand-in programs that the daemon starts from its working folder.
    static const char *const standins[][2] = {
        {"ipnc_rdk_mcfw.out", "bin/ipnc_rdk_mcfw.out"}, {"load_vpss.sh", "scripts/load_vpss.sh"},
        {"wait_cmd.sh", "scripts/wait_cmd.sh"},           {"rec_file_constructor", "rec_file_constructor_0"},
        {"rec_file_constructor", "rec_file_constructor_1"}, {"rec_file_constructor", "rec_file_constructor_2"},
        {"rec_file_constructor", "rec_file_constructor_3"}, {"wis-streamer", "wis-streamer"},
        {"mem_rdwr.out", "bin/mem_rdwr.out"},             {"mkexfatfs", "mkexfatfs"},
        {"dumpexfat", "dumpexfat"},                       {"extractFirmware.sh", "extractFirmware.sh"},
        {"hostapd", "hostapd"}, {"dnsmasq", "dnsmasq"}, {"best_channel.sh", "best_channel.sh"},
        {"wlan0.sh", "../wifi/wlan0.sh"}, {"wpa_supplicant", "../wifi/wpa_supplicant"}};
    for (const auto &s : standins) {
        std::string bin = build + "/sim/bin/" + s[0];
        if (access(bin.c_str(), X_OK) == 0)
            rc |= link_to(bin, work + "/" + s[1]);
    }
    if (rc != 0) {
        fprintf(stderr, "cannot lay out the board tree at %s\n", root.c_str());
        return -1;
    }
    return 0;
}
