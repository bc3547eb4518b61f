// cbbsim: control tool of the simulated board. Lays out a board tree, injects
// inputs (shock, keys, GPS, supply, temperature, cards, DC) and reads the
// board's state. Every command prints what it did.
#include "board_tree.h"
#include "board_view.h"
#include "cbbsim_plate.h"
#include "cbbsim_wifi.h"
#include "cbbsim_platereport.h"
#include "cbbsim_clip.h"
#include "cbbsim_notice.h"
#include "cbbsim_panel.h"
#include "cbbsim_tour.h"
#include "sim_ns.h"
#include "wdt_log.h"

#include "msg_util.h"
#include "platform/sim_card.h"
#include "sys_msg.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/msg.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

// One parsed command line. args[0] is the command's name and its parameters start at args[1],
// which is why the handlers compare args.size() with one more than the parameters they need.
// Except for layout, main() has made root an absolute path.
struct Cmd {
    std::string root;
    std::vector<std::string> args;
};

// Returns 2 so that a handler can print the help and leave with the exit code for wrong usage in
// one statement.
int usage()
{
    fprintf(stderr,
            "usage: cbbsim --root DIR COMMAND ...\n"
            "  layout [--model N] [--card-mb MB] [--card2-mb MB] [--plate-func N] [--http-port N]\n"
            "                       lay out a fresh board tree (zntserver on 127.0.0.1:N, 0 = any)\n"
            "  shock [G]            a shock of G (default 2.0) on the g-sensor\n"
            "  key NAME [long]      press key1..key4 (short, or long)\n"
            "  gps FILE|stop        feed NMEA sentences from FILE to the GPS port, or stop\n"
            "  obd off|on           unplug or plug the OBD adapter\n"
            "  obd values F1,...,F16  the adapter's sixteen values (SPD,RPM,TDO,BAT,...;\n"
            "                       FBK RLL LLL SBT SBK ON or OFF, GEP P R N D)\n"
            "  engine off|on        the car's engine (the adapter reports RPM 0 while off)\n"
            "  volt V               supply voltage in volts\n"
            "  temp C               board temperature in degrees C\n"
            "  card remove|insert N card N (0 = SD, 1 = microSD)\n"
            "  dc off|on            DC supply\n"
            "  gpio-fault PIN on|off  the GPIO driver fails (or again serves) reads of input PIN\n"
            "  composite on|off     composite video output cable\n"
            "  touch X Y [--raw] [--hold MS]  touch the screen at pixel (or raw panel) X, Y\n"
            "  touch-release        lift a held touch\n"
            "  screenshot FILE      the GUI's screen as a PNG\n"
            "  gui-state            the GUI's mode, LCD, notices, touch reader, touches and events taken,\n"
            "                       and what the list, player, voltage and format screens show\n"
            "  gui-show STEP...     dashgui shows a screen for the gallery: 'mode N', 'set NAME V',\n"
            "                       'call METHOD [V]', 'send EVENT V', 'lang kor|eng|jap|chi'\n"
            "  gui-notice ID [WORD...] one notice to the GUI as the daemon sends it\n"
            "  clip always|event|motion [SECONDS]  a playable clip named from the board clock; prints its path\n"
            "  state                what the board is doing\n"
            "  quit                 ask the daemon to quit\n"
            "  lcd on|off|bright N  the GUI's LCD on/off and brightness requests\n"
            "  wifi dongle in|out | wifi phone on|off  the USB Wi-Fi dongle, a phone on the access point\n"
            "  camera-plate TEXT [--format new|old-white|old-green-region|old-green] | FILE | off\n"
            "                       what the front camera sees\n"
            "  plate-request [--raw] [--cmd C] [--ch N] [--phyaddr A] [--width W] [--height H] [--src S]\n"
            "                       a plate request, relayed by the media framework (or posted raw)\n"
            "  plate [--zoom N] PLATE1 [PLATE2]  a plate report (or zoom request 1, 2) as platescan posts it\n"
            "  tour [--route FILE]  a scripted drive on the running board: speed camera, OBD, shock and plate,\n"
            "                       a filling card, the DC supply cut\n");
    return 2;
}

// Sets one input of the board by replacing a file under sim. Returns 0 on success and 1 after
// printing the error, so callers treat a nonzero result as failure. The directory must already
// exist.
int write_sim(const Cmd &c, const std::string &rel, const std::string &text)
{
    std::string path = c.root + "/sim/" + rel;
    std::string tmp = path + ".tmp";
    FILE *f = fopen(tmp.c_str(), "w");
    if (!f || fprintf(f, "%s\n", text.c_str()) < 0 || fclose(f) != 0 || rename(tmp.c_str(), path.c_str()) != 0) {
        fprintf(stderr, "cannot write %s: %s\n", path.c_str(), strerror(errno));
        return 1;
    }
    return 0;
}

int cmd_layout(const Cmd &c)
{
    SimTreeOptions opt;
    std::string plate_func;
    // Options come as pairs of name and value, so the index moves by two, starting after the
    // command's name. An unknown name ends in the help text before anything is laid out.
    for (size_t i = 1; i + 1 < c.args.size(); i += 2) {
        if (c.args[i] == "--plate-func")
            plate_func = c.args[i + 1];
        else if (c.args[i] == "--model")
            opt.model = atoi(c.args[i + 1].c_str());
        else if (c.args[i] == "--card-mb")
            opt.card_mb[0] = atoi(c.args[i + 1].c_str());
        else if (c.args[i] == "--card2-mb")
            opt.card_mb[1] = atoi(c.args[i + 1].c_str());
        else if (c.args[i] == "--http-port")
            opt.http_port = atoi(c.args[i + 1].c_str());
        else
            return usage();
    }
    opt.manuals = true;
    if (sim_layout_tree(c.root, opt) != 0)
        return 1;
    // This can be written only now, since the sim directory comes with the tree. Without the
    // option no value is written here.
    if (!plate_func.empty() && write_sim(c, "plate_func", plate_func))
        return 1;
    printf("laid out a board tree at %s (model %d, cards %d MB and %d MB)\n", c.root.c_str(), opt.model,
           opt.card_mb[0], opt.card_mb[1]);
    return 0;
}

int cmd_shock(const Cmd &c)
{
    double g = c.args.size() > 1 ? atof(c.args[1].c_str()) : 2.0;
    // The strength is rounded to hundredths of g: 2.0 becomes 200 and 0.004 becomes 0. Text that
    // is not a number reads as 0 and is turned away by the same test.
    long cg = lround(g * 100);
    if (cg <= 0) {
        fprintf(stderr, "a shock needs a strength above 0 g\n");
        return 2;
    }
    // The device layer takes it once, in hundredths of g.
    if (write_sim(c, "shock", std::to_string(cg)))
        return 1;
    printf("shock of %.2f g on the g-sensor\n", cg / 100.0);
    return 0;
}

int cmd_key(const Cmd &c)
{
    // The GPIO input pin behind each key. The pin's number is also the name of its file under
    // sim/gpio.
    static const std::map<std::string, int> pins = {{"key1", 102}, {"key2", 126}, {"key3", 79}, {"key4", 78}};
    if (c.args.size() < 2 || !pins.count(c.args[1]))
        return usage();
    bool lng = c.args.size() > 2 && c.args[2] == "long";
    std::string pin = "gpio/" + std::to_string(pins.at(c.args[1]));
    // A key pulls its pin low, so 0 is pressed and 1 is released. The command itself keeps the key
    // down, for 0.2 s or 2.5 s, and returns only after the release.
    if (write_sim(c, pin, "0"))
        return 1;
    usleep(lng ? 2500000 : 200000);
    if (write_sim(c, pin, "1"))
        return 1;
    printf("pressed %s (%s)\n", c.args[1].c_str(), lng ? "long" : "short");
    return 0;
}

int cmd_gps(const Cmd &c)
{
    if (c.args.size() < 2)
        return usage();
    if (c.args[1] == "stop") {
        // With the file gone, the GPS model reads an empty path at its next poll, closes its feed
        // and falls silent. The result is not checked, so stopping a feed that is not running
        // succeeds too.
        unlink((c.root + "/sim/gps_feed").c_str());
        printf("GPS feed stopped\n");
        return 0;
    }
    char abs[4096];
    // The path is opened by another process, which may have a different working directory, so a
    // relative name is made absolute first.
    if (!realpath(c.args[1].c_str(), abs)) {
        fprintf(stderr, "no such file: %s\n", c.args[1].c_str());
        return 1;
    }
    if (write_sim(c, "gps_feed", abs))
        return 1;
    printf("GPS fed from %s\n", abs);
    return 0;
}

// The adapter's fields are words where the daemon reads words: a number in
// a switch or the gear would reach the record as an unreadable field (-3).
// The first field that the daemon cannot read, with what it takes; empty
// when all can be read.
std::string obd_field_problem(const std::string &values)
{
    static const char *const kNames[16] = {"SPD", "RPM", "TDO", "BAT", "ACP", "FBK", "RLL", "LLL",
                                           "SWA", "SBT", "GEL", "GEP", "SBK", "TPA", "ABT", "BAV"};
    std::stringstream in(values);
    std::string f;
    for (int i = 0; i < 16 && std::getline(in, f, ','); ++i) {
        // A "*" is judged as "-", a value not known, and so passes in each field. The messages
        // still quote the field as it was typed.
        const std::string v = f == "*" ? "-" : f;
        const bool unknown = v == "X" || v == "-";
        const std::string name = kNames[i];
        if (name == "FBK" || name == "RLL" || name == "LLL" || name == "SBT" || name == "SBK") {
            if (v != "ON" && v != "OFF" && !unknown)
                return name + " is ON or OFF (or X, -), not \"" + f + "\"";
        } else if (name == "GEP") {
            // The length is tested first, so v[0] is read only from a field of exactly one
            // character; an empty gear or "PR" is refused.
            if (v.size() != 1 || std::string("PRNDSX-").find(v[0]) == std::string::npos)
                return "GEP is one of P, R, N, D, S (or X, -), not \"" + f + "\"";
        } else if (!unknown && !(name == "RPM" && v == "E") && !(v.empty() && (name == "SWA" || name == "ABT"))) {
            char *end = nullptr;
            // The number must fill the whole field: "12" leaves end at the terminator, while "12a"
            // leaves it at the 'a' and is refused. Before this, "E" was let through for RPM, and
            // an empty field for SWA and ABT.
            strtol(v.c_str(), &end, 10);
            if (v.empty() || *end)
                return name + " is a number (or X, -), not \"" + f + "\"";
        }
    }
    return std::string();
}

int cmd_obd(const Cmd &c)
{
    if (c.args.size() == 3 && c.args[1] == "values") {
        // Sixteen fields have fifteen commas between them, and counting commas counts empty fields
        // too. Line breaks are refused because the adapter model uses only the text before the
        // first one, so later fields would be lost.
        int commas = 0;
        for (char ch : c.args[2])
            commas += ch == ',';
        if (commas != 15 || c.args[2].find_first_of("\r\n") != std::string::npos) {
            fprintf(stderr, "the adapter needs sixteen comma-separated values\n");
            return 2;
        }
        const std::string problem = obd_field_problem(c.args[2]);
        if (!problem.empty()) {
            fprintf(stderr, "%s\n", problem.c_str());
            return 2;
        }
        if (write_sim(c, "obd_values", c.args[2]))
            return 1;
        printf("OBD adapter values set to %s\n", c.args[2].c_str());
        return 0;
    }
    if (c.args.size() != 2 || (c.args[1] != "on" && c.args[1] != "off"))
        return usage();
    if (write_sim(c, "obd_plugged", c.args[1] == "on" ? "1" : "0"))
        return 1;
    printf("OBD adapter %s\n", c.args[1] == "on" ? "plugged" : "unplugged");
    return 0;
}

int cmd_engine(const Cmd &c)
{
    if (c.args.size() != 2 || (c.args[1] != "on" && c.args[1] != "off"))
        return usage();
    // The stored values stay as they are: the adapter model puts RPM 0 in their place while this
    // is 0, so switching the engine on again brings the old RPM back.
    if (write_sim(c, "engine", c.args[1] == "on" ? "1" : "0"))
        return 1;
    printf("engine %s\n", c.args[1].c_str());
    return 0;
}

// Serves the commands that store one number. The scale turns the typed unit into the file's unit,
// so 12.5 V with a scale of 1000 is written as 12500.
int cmd_value(const Cmd &c, const char *file, const char *what, double scale)
{
    if (c.args.size() < 2)
        return usage();
    double v = atof(c.args[1].c_str());
    // The cast cuts toward zero: with a scale of 1, 25.7 is stored as 25 and -3.5 as -3. The
    // message below shows the number as typed, not as stored.
    if (write_sim(c, file, std::to_string((long)(v * scale))))
        return 1;
    printf("%s set to %s\n", what, c.args[1].c_str());
    return 0;
}

int cmd_card(const Cmd &c)
{
    if (c.args.size() < 3 || (c.args[1] != "remove" && c.args[1] != "insert"))
        return usage();
    int n = atoi(c.args[2].c_str());
    if (n < 0 || n > 1)
        return usage();
    bool removed = c.args[1] == "remove";
    // The card functions take no root argument and find the tree through this variable, so it has
    // to be set before the first of them is called.
    setenv("CBB_ROOT", c.root.c_str(), 1);
    if ((removed ? sim_card_remove(n) : sim_card_insert(n)) != 0) {
        fprintf(stderr, "cannot %s card %d: %s\n", c.args[1].c_str(), n, strerror(errno));
        return 1;
    }
    printf("card %d %s (card-detect pin %d)\n", n, removed ? "removed" : "inserted", sim_card_detect_pin(n));
    return 0;
}

int cmd_dc(const Cmd &c)
{
    if (c.args.size() < 2 || (c.args[1] != "on" && c.args[1] != "off"))
        return usage();
    // The supply is read as GPIO input 111, with 1 for present. cmd_state() reports it from the
    // same file.
    if (write_sim(c, "gpio/111", c.args[1] == "on" ? "1" : "0"))
        return 1;
    printf("DC supply %s\n", c.args[1].c_str());
    return 0;
}

int cmd_gpio_fault(const Cmd &c)
{
    if (c.args.size() < 3 || (c.args[2] != "on" && c.args[2] != "off"))
        return usage();
    char *end = nullptr;
    long pin = strtol(c.args[1].c_str(), &end, 10);
    // The whole argument has to be a number from 0 to 255, so "12x" is refused and no odd file
    // name can come of it.
    if (!end || *end || pin < 0 || pin > 255)
        return usage();
    // The fault is switched on by a file named after the pin and off by removing that file. A file
    // that is already absent is no error, so "off" can be repeated.
    std::string rel = "gpio_fault/" + std::to_string(pin);
    if (c.args[2] == "on") {
        mkdir((c.root + "/sim/gpio_fault").c_str(), 0755); // a tree laid out before it existed
        if (write_sim(c, rel, "1"))
            return 1;
    } else if (unlink((c.root + "/sim/" + rel).c_str()) != 0 && errno != ENOENT) {
        fprintf(stderr, "cannot remove sim/%s: %s\n", rel.c_str(), strerror(errno));
        return 1;
    }
    printf("GPIO input %ld: reads %s\n", pin, c.args[2] == "on" ? "fail" : "served");
    return 0;
}

int cmd_composite(const Cmd &c)
{
    if (c.args.size() < 2 || (c.args[1] != "on" && c.args[1] != "off"))
        return usage();
    if (write_sim(c, "composite", c.args[1] == "on" ? "1" : "0"))
        return 1;
    printf("composite output %s\n", c.args[1].c_str());
    return 0;
}

// Returns the last line without its newline, or "" when the file is missing or empty. Of a line
// longer than the buffer only the final piece is returned, as each fgets() call replaces what the
// one before it kept.
std::string read_last_line(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "r");
    if (!f)
        return "";
    char buf[512], last[512] = {0};
    while (fgets(buf, sizeof(buf), f))
        memcpy(last, buf, sizeof(last));
    fclose(f);
    last[strcspn(last, "\n")] = 0;
    return last;
}

void print_daemon(const Cmd &c)
{
    SimDaemonView v = sim_daemon_view(c.root);
    std::string model = sim_first_line(c.root + "/sim/model");
    printf("model: %s\n", model.empty() ? "as the straps default (0)" : model.c_str());
    printf("recorderd: %s (%s), board starts %d\n", v.running ? "running" : "not running", v.phase.c_str(), v.boots);
    printf("mode: %s, shock events %s\n", v.mode.c_str(), v.shock_armed ? "armed" : "masked");
    // The last announced status; a board in its system-off mode records nothing.
    printf("recording: %s\n", v.mode == "system off" ? "stopped"
                               : v.playback         ? "stopped (clip list and player)"
                                                    : sim_record_status_name(v.record_status));
    WdtLogSummary w = sim_wdt_summary(c.root);
    // With no entries there is no last call to measure from, so the function ends here.
    if (w.entries == 0) {
        printf("watchdog: not armed\n");
        return;
    }
    struct timespec ts;
    // The age is taken on the monotonic clock, which setting the time of day does not move, so
    // last_ms has to come from that clock too.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    long long now = (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
    printf("watchdog: last call %lld ms ago, largest keep-alive gap %lld ms\n", now - w.last_ms, w.max_gap_ms);
}

void print_cards(const Cmd &c)
{
    for (int card = 0; card < SIM_CARD_COUNT; ++card) {
        SimCardView v = sim_card_view(c.root, card);
        // The + 1 leaves out the first character of the mount point.
        printf("card %d (%s): ", card, sim_card_mount_point(card) + 1);
        if (!v.present) {
            printf("no card\n");
            continue;
        }
        printf("%ld MB, %s", v.capacity_mb, v.mounted ? "mounted" : "not mounted");
        // Free and total space are printed only for a mounted card. The figures are in KB and are
        // divided down to whole MB: 2047 KB shows as 1.
        if (v.mounted)
            printf(", %llu MB free of %llu MB", v.free_kb / 1024, v.total_kb / 1024);
        printf("\n ");
        for (int k = 0; k < SIM_CLIP_KINDS; ++k)
            printf(" %s %d", kSimClipKinds[k], v.clips[k]);
        printf(" clips\n");
    }
}

// The stand-ins: their processes and the knobs and inputs set for them.
void print_standins(const Cmd &c)
{
    printf("processes:\n");
    for (const SimProcess &p : sim_processes(c.root))
        printf("  %-24s pid %-7d %s\n", p.name.c_str(), p.pid, p.alive ? "running" : "gone");
    // Names of files under sim. The loop below prints those whose first line is not empty, so an
    // input that was never set does not appear. A new knob shows up in the state only once it is
    // added here.
    static const char *const knobs[] = {
        "rfc_clip_ms",  "rfc_clip_mb",      "rfc_fps",        "rfc_error_0",     "rfc_error_1",      "rfc_error_2",
        "rfc_error_3",  "rfc_silent_0",     "rfc_silent_1",   "rfc_silent_2",    "rfc_silent_3",     "mcfw_init_delay_ms",
        "mcfw_rear_absent", "mcfw_front_dead", "devmgr_no_marker", "devmgr_silent", "rec_check_passes", "shock",
        "adc_mv",       "temp_c",           "gps_feed",       "composite",       "obd_plugged",      "obd_values",
        "engine",       "obd_port"};
    std::string set;
    for (const char *k : knobs) {
        std::string v = sim_first_line(c.root + "/sim/" + k);
        if (!v.empty())
            set += std::string(" ") + k + "=" + v;
    }
    printf("knobs and inputs:%s\n", set.empty() ? " none" : set.c_str());
    // Only an explicit 0 counts as off. A missing file means on, and the same holds for the engine
    // on the next line, which matches the default of 1 in the adapter model.
    printf("DC supply: %s\n", sim_first_line(c.root + "/sim/gpio/111") == "0" ? "off" : "on");
    printf("engine: %s\n", sim_first_line(c.root + "/sim/engine") == "0" ? "off (parked car)" : "on (the car reports its engine speed)");
}

// What the board layer publishes for a person to read, one line per name.
void print_status(const Cmd &c)
{
    std::string dir = c.root + "/sim/status";
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            // Names with ".tmp." in them are left out along with the hidden ones, so they do not
            // appear as status entries.
            if (e->d_name[0] != '.' && !strstr(e->d_name, ".tmp."))
                names.push_back(e->d_name);
        }
        closedir(d);
    }
    // readdir() promises no order; sorting keeps the output the same from run to run.
    std::sort(names.begin(), names.end());
    for (const std::string &n : names)
        printf("%s: %s\n", n.c_str(), sim_first_line(dir + "/" + n).c_str());
    // What the segment display shows, on the models that have one.
    std::string seg = sim_first_line(c.root + "/sim/segment");
    if (!seg.empty())
        printf("segment: %s\n", seg.c_str());
}

int cmd_state(const Cmd &c)
{
    printf("board tree: %s\n", c.root.c_str());
    // Set before the printing starts, so that library calls which look for the tree in the
    // environment find this one.
    setenv("CBB_ROOT", c.root.c_str(), 1);
    print_daemon(c);
    print_cards(c);
    print_status(c);
    print_standins(c);
    cbbsim_wifi_state(c.root);
    std::string why = read_last_line(c.root + "/sim/reboot.log");
    if (!why.empty())
        printf("last reboot record: %s\n", why.c_str());
    return 0;
}

// Sends a system message one way (sender 0: the daemon acts and does not
// answer, so no reply can meet the GUI's). With a word, it is the data.
int send_one_way(const Cmd &c, int cmd, const int32_t *word, const char *what)
{
    // Joining comes before msgget(), because the queue's key has to be looked up among the board's
    // own queues and not those of the calling shell.
    if (sim_join_board_ipc(c.root) != 0)
        return 1;
    // Without IPC_CREAT this only finds a queue that is already there. A failure therefore tells
    // that no daemon has made one, and no stray queue is left behind.
    int qid = msgget(SYS_MSG_KEY, 0);
    if (qid < 0) {
        fprintf(stderr, "the daemon's system-message queue does not exist\n");
        return 1;
    }
    // The message starts zeroed, so without a word its length stays 0 and its data empty.
    SYSTEM_MSG_BUF msg = {};
    msg.des = SYS_MSG_TYPE_SERVER;
    msg.body.cmd = cmd;
    msg.body.src = 0;
    if (word) {
        memcpy(msg.body.data, word, sizeof(*word));
        msg.body.length = sizeof(*word);
    }
    // A daemon that does not read its queue any more is told so, not waited for.
    if (msg_send_rec(qid, msg, msg_deadline_in(5000)) != 0) {
        fprintf(stderr, "cannot send the %s command: %s\n", what, strerror(errno));
        return 1;
    }
    return 0;
}

int cmd_quit(const Cmd &c)
{
    // Success means that the message was queued within the time limit. The command does not wait
    // for the daemon to act on it or to end.
    if (send_one_way(c, SYS_MSG_QUIT, nullptr, "quit") != 0)
        return 1;
    printf("sent the quit command to the daemon\n");
    return 0;
}

// The GUI's LCD requests: on/off (718) and brightness (714).
int cmd_lcd(const Cmd &c)
{
    // The two request numbers, 714 for brightness and 718 for on or off. The word sent along is
    // the level in the first case and 1 or 0 in the second.
    enum { LCD_BRIGHT = 714, LCD_ONOFF = 718 };
    const std::string what = c.args.size() > 1 ? c.args[1] : "";
    int32_t v = 0;
    int cmd = LCD_ONOFF;
    if (what == "on" || what == "off") {
        v = what == "on" ? 1 : 0;
    } else if (what == "bright" && c.args.size() > 2) {
        char *end = nullptr;
        long n = strtol(c.args[2].c_str(), &end, 10);
        // The brightness must be a whole number from 0 to 15. It is checked here because the
        // daemon sends no answer that could report a wrong one.
        if (!end || *end || n < 0 || n > 15)
            return usage();
        v = (int32_t)n;
        cmd = LCD_BRIGHT;
    } else {
        return usage();
    }
    if (send_one_way(c, cmd, &v, "LCD") != 0)
        return 1;
    printf("sent the LCD %s request (%d) with %d\n", cmd == LCD_ONOFF ? "on/off" : "brightness", cmd, v);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Cmd c;
    for (int i = 1; i < argc; ++i) {
        // --root may stand anywhere on the line, before or after the command, and the last one
        // given wins. Without a value after it, the word is kept as an ordinary argument.
        if (strcmp(argv[i], "--root") == 0 && i + 1 < argc)
            c.root = argv[++i];
        else
            c.args.push_back(argv[i]);
    }
    if (c.root.empty() || c.args.empty())
        return usage();
    char abs[4096];
    // layout is left out because the tree it makes need not exist yet. For the other commands the
    // root must exist and is made absolute, so it stays valid wherever it is passed on or stored.
    if (c.args[0] != "layout" && !realpath(c.root.c_str(), abs)) {
        fprintf(stderr, "no board tree at %s\n", c.root.c_str());
        return 1;
    }
    if (c.args[0] != "layout")
        c.root = abs;
    const std::string &cmd = c.args[0];
    if (cmd == "layout")
        return cmd_layout(c);
    if (cmd == "shock")
        return cmd_shock(c);
    if (cmd == "key")
        return cmd_key(c);
    if (cmd == "gps")
        return cmd_gps(c);
    if (cmd == "obd")
        return cmd_obd(c);
    if (cmd == "engine")
        return cmd_engine(c);
    if (cmd == "volt")
        return cmd_value(c, "adc_mv", "supply voltage (V)", 1000.0);
    if (cmd == "temp")
        return cmd_value(c, "temp_c", "temperature (C)", 1.0);
    if (cmd == "card")
        return cmd_card(c);
    if (cmd == "dc")
        return cmd_dc(c);
    if (cmd == "gpio-fault")
        return cmd_gpio_fault(c);
    if (cmd == "composite")
        return cmd_composite(c);
    if (cmd == "state")
        return cmd_state(c);
    if (cmd == "quit")
        return cmd_quit(c);
    if (cmd == "lcd")
        return cmd_lcd(c);
    // An unknown command matches nothing below, keeps this 2 and ends in the help text. A handler
    // in this chain that returns 2 gets the help printed in the same way, while the ones above
    // call usage() themselves and return directly.
    int rc = 2;
    if (cmd == "camera-plate")
        rc = cbbsim_camera_plate(c.root, c.args);
    else if (cmd == "plate")
        rc = cbbsim_plate_report(c.root, c.args);
    else if (cmd == "plate-request")
        rc = cbbsim_plate_request(c.root, c.args);
    else if (cmd == "touch")
        rc = cbbsim_touch(c.root, c.args);
    else if (cmd == "touch-release")
        rc = cbbsim_touch_release(c.root);
    else if (cmd == "screenshot")
        rc = cbbsim_screenshot(c.root, c.args);
    else if (cmd == "gui-state")
        rc = cbbsim_gui_state(c.root);
    else if (cmd == "gui-show")
        rc = cbbsim_gui_show(c.root, c.args);
    else if (cmd == "gui-notice")
        rc = cbbsim_gui_notice(c.root, c.args);
    else if (cmd == "clip")
        rc = cbbsim_clip(c.root, c.args);
    else if (cmd == "wifi")
        rc = cbbsim_wifi(c.root, c.args);
    else if (cmd == "tour")
        rc = cbbsim_tour(c.root, c.args);
    return rc == 2 ? usage() : rc;
}
