// cbbsim tour: a drive on the running board, one step at a time. Each step
// acts through cbbsim's own commands, says what to look at, waits (bounded)
// for its effect and says whether it came. The drive: the GPS route past the
// demo speed camera, the OBD adapter's values changing, a shock with the plate
// in front, the card filling up, and the DC supply cut at the end.
#include "cbbsim_tour.h"

#include "board_tree.h"
#include "board_view.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// cbbsim's own folder (<build>/bin), where its sibling tools lie.
std::string binDir() { return sim_build_dir() + "/bin"; }

class Tour {
public:
    Tour(const std::string &root) : root_(root) {}

    int run(const std::string &route);

private:
    // Runs one cbbsim command on the tree; true when it succeeded.
    bool cbbsim(const std::vector<std::string> &args) const
    {
        std::string exe = binDir() + "/cbbsim";
        pid_t pid = fork();
        if (pid == 0) {
            std::vector<char *> argv = {const_cast<char *>(exe.c_str()), const_cast<char *>("--root"),
                                        const_cast<char *>(root_.c_str())};
            for (const std::string &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            printf("  $ cbbsim");
            for (const std::string &a : args)
                printf(" %s", a.c_str());
            printf("\n    ");
            fflush(stdout);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        int st = 0;
        return pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0;
    }

    // Polls pred every 200 ms for up to limit_s seconds; says what came.
    bool expect(const char *what, int limit_s, const std::function<bool()> &pred)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limit_s);
        while (!pred()) {
            if (std::chrono::steady_clock::now() >= end) {
                printf("  -- not seen within %d s: %s\n", limit_s, what);
                ++missed_;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        printf("  ok: %s\n", what);
        return true;
    }

    void step(const char *title, const char *look)
    {
        printf("\n== %d. %s\n   look at: %s\n", ++step_, title, look);
        fflush(stdout);
    }

    void writeKnob(const char *name, const char *value) const
    {
        FILE *f = fopen((root_ + "/sim/" + name).c_str(), "w");
        if (f) {
            fprintf(f, "%s\n", value);
            fclose(f);
        }
    }
    std::string status(const char *name) const { return sim_first_line(root_ + "/sim/status/" + name); }
    std::string log() const { return sim_read_file(root_ + "/sim/recorderd.log"); }
    size_t clipCount(const char *kind) const;
    std::string plateLog() const;

    void drive(const std::string &route);
    void obd();
    void shockAndPlate();
    void fillCard();
    void powerCut();

    std::string root_;
    int step_ = 0;
    int missed_ = 0;
};

size_t Tour::clipCount(const char *kind) const
{
    size_t n = 0;
    for (const char *card : {"/mnt/mmc/", "/mnt/mmc2/"}) {
        DIR *d = opendir((root_ + card + kind).c_str());
        if (!d)
            continue;
        while (struct dirent *e = readdir(d))
            n += strstr(e->d_name, ".avi") != nullptr;
        closedir(d);
    }
    return n;
}

std::string Tour::plateLog() const
{
    return sim_read_file(root_ + "/mnt/mmc/Photo/plate.txt") + sim_read_file(root_ + "/mnt/mmc2/Photo/plate.txt");
}

void Tour::drive(const std::string &route)
{
    step("the GPS route past a speed camera (80 km/h northwards, a 60 km/h camera ahead)",
         "the live view's speed and distance, `cbbsim state` (gps:), sim/voice.log for the alert");
    size_t logAt = log().size();
    if (access(route.c_str(), R_OK) != 0 || !cbbsim({"gps", route})) {
        printf("  -- no route to drive (%s)\n", route.c_str());
        ++missed_;
        return;
    }
    expect("a GPS fix", 20, [this] { return status("gps").rfind("A ", 0) == 0; });
    printf("  gps: %s\n", status("gps").c_str());
    expect("the speed camera's alert (\"Warning Alarm !!\" in the daemon's log)", 60,
           [&] { return log().find("Warning Alarm !!", logAt) != std::string::npos; });
    printf("  gps: %s; last prompt: %s\n", status("gps").c_str(), status("prompt").c_str());
}

void Tour::obd()
{
    step("the OBD adapter's values change: speeding up, then braking",
         "`cbbsim state` (obd:), the OBD sample stream on the port in sim/status/obd_stream");
    static const char *const kValues[] = {
        "40,1800,12,13800,20,OFF,OFF,OFF,0,ON,40,D,OFF,32,0,13800",
        "75,2600,13,13900,45,OFF,OFF,OFF,0,ON,38,D,OFF,32,0,13900",
        "20,1100,13,13700,0,ON,OFF,OFF,0,ON,38,D,ON,32,0,13700",
    };
    for (const char *v : kValues) {
        cbbsim({"obd", "values", v});
        std::string spd = std::string("SPD ") + std::string(v).substr(0, std::string(v).find(',')) + " ";
        expect(("the daemon reads " + spd).c_str(), 10,
               [&] { return status("obd").find(spd) != std::string::npos; });
    }
}

void Tour::shockAndPlate()
{
    step("a shock with a car in front (the plate the front camera sees: sim/mcfw_plate.txt)",
         "the event clips in mnt/mmc*/EventMovie, the plate log mnt/mmc*/Photo/plate.txt, the GUI's clip list");
    if (sim_first_line(root_ + "/sim/mcfw_plate.txt").empty())
        cbbsim({"camera-plate", "12가3456"});
    size_t events = clipCount("EventMovie");
    size_t plates = plateLog().size();
    expect("shock events armed", 40, [this] { return sim_daemon_view(root_).shock_armed; });
    cbbsim({"shock", "2"});
    expect("an event clip per camera", 30, [&] { return clipCount("EventMovie") >= events + 2; });
    if (expect("a line in the plate log", 30, [&] { return plateLog().size() > plates; })) {
        std::string added = plateLog().substr(plates);
        printf("  plate log: %s", added.c_str());
    }
}

void Tour::fillCard()
{
    // Format-free cards hold their pools from the start; other cards fill
    // with clips padded to 256 MB.
    bool pools = access((root_ + "/mnt/mmc/system").c_str(), F_OK) == 0;
    step(pools ? "the card is full: the pool files run out" : "the card fills up (clips padded to 256 MB)",
         pools ? "the pools in mnt/mmc*/system: once used up, the oldest clip of the kind is recorded over"
               : "the card's free space in `cbbsim state`: the oldest clips of the kind are deleted");
    size_t logAt = log().size();
    if (!pools)
        writeKnob("rfc_clip_mb", "256");
    expect("the oldest clip given up for a new one (ZNTSERVER_REMOVE_FILE in the daemon's log)", 150,
           [&] { return log().find("ZNTSERVER_REMOVE_FILE", logAt) != std::string::npos; });
    unlink((root_ + "/sim/rfc_clip_ms").c_str());
    unlink((root_ + "/sim/rfc_clip_mb").c_str());
}

void Tour::powerCut()
{
    step("the DC supply is cut", "the power-down in sim/recorderd.log and its record in sim/reboot.log");
    size_t rebootsAt = sim_read_file(root_ + "/sim/reboot.log").size();
    cbbsim({"dc", "off"});
    expect("the board powered down (sim/reboot.log)", 40,
           [&] { return sim_read_file(root_ + "/sim/reboot.log").size() > rebootsAt; });
    printf("  the board stays off until: cbbsim --root %s dc on\n", root_.c_str());
}

int Tour::run(const std::string &route)
{
    SimDaemonView v = sim_daemon_view(root_);
    if (!v.running) {
        fprintf(stderr, "the board on %s is not running: start it with scripts/sim.sh\n", root_.c_str());
        return 1;
    }
    printf("a drive on the board at %s; each step says what to look at\n", root_.c_str());
    // Clips that start from now on are short, so that the card fills while
    // people watch; the usual length comes back after that step.
    writeKnob("rfc_clip_ms", "4000");
    printf("clips started from now on are 4 s long (sim/rfc_clip_ms)\n");
    drive(route);
    obd();
    shockAndPlate();
    fillCard();
    powerCut();
    printf("\nthe tour is over: %d step(s), %d effect(s) not seen\n", step_, missed_);
    return missed_ ? 1 : 0;
}

} // namespace

// The demo drive past the demo camera (as build/camdb/demo_route.nmea), from
// the host's present time, so the board's clock does not jump when it follows
// GPS time; the build's fixed file when the route tool fails.
std::string todaysRoute(const std::string &root)
{
    std::string out = root + "/sim/tour_route.nmea";
    time_t now = time(nullptr);
    struct tm tm;
    gmtime_r(&now, &tm);
    char utc[16];
    strftime(utc, sizeof(utc), "%y%m%d%H%M%S", &tm);
    std::string tool = binDir() + "/nmea_route";
    pid_t pid = fork();
    if (pid == 0) {
        FILE *f = freopen(out.c_str(), "w", stdout);
        if (!f)
            _exit(126);
        execl(tool.c_str(), tool.c_str(), "--start", "37.395,127.1", "--heading", "0", "--kmh", "80", "--seconds",
              "90", "--utc", utc, (char *)nullptr);
        _exit(127);
    }
    int st = 0;
    if (pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0)
        return out;
    return sim_build_dir() + "/camdb/demo_route.nmea";
}

int cbbsim_tour(const std::string &root, const std::vector<std::string> &args)
{
    std::string route;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--route" && i + 1 < args.size())
            route = args[++i];
        else
            return 2;
    }
    if (route.empty())
        route = todaysRoute(root);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    return Tour(root).run(route);
}
