/*
 * Plays the Wi-Fi hardware around the board by creating and removing empty files in its tree, and
 * prints the resulting state. Whether a file or folder exists is the whole signal, so the setting
 * outlasts the command that made it. The state line is put together from these paths, the board's
 * process records and the access point's configuration.
 */
#include "cbbsim_wifi.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int wifi_usage()
{
    fprintf(stderr, "usage: cbbsim --root DIR wifi dongle in|out | wifi phone on|off\n");
    return 2;
}

// A file that is missing or cannot be read gives an empty string, which the callers treat as no
// value.
std::string first_line(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Field 22 of /proc/<pid>/stat: the start time that tells a recycled pid.
std::string start_time(const std::string &pid)
{
    std::string stat = first_line("/proc/" + pid + "/stat");
    // The program name stands in parentheses and may itself hold spaces or a ')', so fields can
    // only be counted from the last one.
    size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return "";
    std::string rest = stat.substr(close + 2);
    size_t at = 0;
    // The rest begins at field 3, the state. The first space leads to field 4, so the 19th leads
    // to field 22.
    for (int i = 0; i < 19 && at != std::string::npos; ++i)
        at = rest.find(' ', at + 1);
    if (at == std::string::npos)
        return "";
    size_t end = rest.find(' ', at + 1);
    return rest.substr(at + 1, end - at - 1);
}

// A board process of that name is alive (sim/pids: name, start time).
bool board_process(const std::string &root, const char *name)
{
    std::string dir = root + "/sim/pids";
    DIR *d = opendir(dir.c_str());
    bool found = false;
    while (d && !found) {
        struct dirent *e = readdir(d);
        if (!e)
            break;
        std::ifstream in(dir + "/" + e->d_name);
        std::string n, t;
        std::getline(in, n);
        std::getline(in, t);
        // The record's file name is the pid. A record left by a dead process fails even if its pid
        // is in use again, as the start times differ. An empty time must not count: start_time
        // also returns "" for a pid that is gone, and the two would match.
        found = n == name && !t.empty() && start_time(e->d_name) == t;
    }
    if (d)
        closedir(d);
    return found;
}

// The value of the first "key=" line of the access point's configuration.
std::string conf_value(const std::string &root, const std::string &key)
{
    std::ifstream in(root + "/opt/ipnc/rtl_hostapd_2G.conf");
    std::string line;
    // The key is passed with its '=' and must open the line, so "ssid=" does not match a longer
    // key that only ends in it.
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0)
            return line.substr(key.size());
    return "?";
}

int set_dongle(const std::string &root, bool in)
{
    std::string usb = root + "/dev/usb", sub = usb + "/001", node = sub + "/002";
    if (in) {
        // A folder that exists already is no error here; if one could not be made, the fopen below
        // fails and reports it.
        mkdir(usb.c_str(), 0755);
        mkdir(sub.c_str(), 0755);
        FILE *f = fopen(node.c_str(), "w");
        if (!f)
            return 1;
        fclose(f);
    } else {
        // From the inside out, because rmdir removes only empty folders. The state line looks at
        // dev/usb itself, so that folder has to go too.
        unlink(node.c_str());
        rmdir(sub.c_str());
        rmdir(usb.c_str());
    }
    printf("Wi-Fi dongle %s\n", in ? "plugged in" : "pulled out");
    return 0;
}

// The phone is a mark file: "on" twice just rewrites it, and "off" without it still succeeds.
int set_phone(const std::string &root, bool on)
{
    std::string dir = root + "/sim/wifi", mark = dir + "/phone";
    mkdir(dir.c_str(), 0755);
    if (on) {
        FILE *f = fopen(mark.c_str(), "w");
        if (!f)
            return 1;
        fclose(f);
    } else {
        unlink(mark.c_str());
    }
    printf("phone %s the access point\n", on ? "connected to" : "gone from");
    return 0;
}

} // namespace

int cbbsim_wifi(const std::string &root, const std::vector<std::string> &args)
{
    // The command's own name counts as the first of the three.
    if (args.size() != 3)
        return wifi_usage();
    const std::string &what = args[1], &v = args[2];
    if (what == "dongle" && (v == "in" || v == "out"))
        return set_dongle(root, v == "in");
    if (what == "phone" && (v == "on" || v == "off"))
        return set_phone(root, v == "on");
    return wifi_usage();
}

void cbbsim_wifi_state(const std::string &root)
{
    // "On" follows the hostapd process and not the dongle, so the line can show a dongle that is
    // in while Wi-Fi is off.
    bool on = board_process(root, "hostapd");
    bool dongle = access((root + "/dev/usb").c_str(), F_OK) == 0;
    bool phone = access((root + "/sim/wifi/phone").c_str(), F_OK) == 0;
    printf("Wi-Fi: %s (dongle %s, phone %s, SSID %s, channel %s)\n", on ? "on" : "off", dongle ? "in" : "out",
           phone ? "on" : "off", conf_value(root, "ssid=").c_str(), conf_value(root, "channel=").c_str());
}
