// Stand-in for the board's touch controller: owns a pseudo-terminal that the
// tree's dev/input/event0 names and writes touchkit packets on it (5 bytes:
// 0x81 pressed or 0x80 released, then x and y as 4 + 7 bits) every 50 ms
// while a touch is held, then one release. Touches come from cbbsim through
// the FIFO sim/touchpanel.fifo: "press X Y MS" (raw panel values; MS <= 0
// holds until "release") and "release".
#include "platform/board_path.h"
#include "platform/procs.h"
#include "platform/sim_files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t g_stop = 0;
void onTerm(int) { g_stop = 1; }

long long nowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

struct Touch {
    bool held = false;
    int x = 0, y = 0;
    long long until = 0; // 0: until released
    long long next = 0;  // next packet
};

void packet(int fd, bool pressed, int x, int y)
{
    unsigned char p[5] = {(unsigned char)(pressed ? 0x81 : 0x80), (unsigned char)((x >> 7) & 0x0F),
                          (unsigned char)(x & 0x7F), (unsigned char)((y >> 7) & 0x0F), (unsigned char)(y & 0x7F)};
    ssize_t n = write(fd, p, sizeof(p));
    (void)n; // nobody reading: the packet is lost, as on the board
}

void command(const char *line, Touch &t, int master)
{
    int x, y, ms;
    if (sscanf(line, "press %d %d %d", &x, &y, &ms) == 3) {
        t.held = true;
        t.x = x < 0 ? 0 : x > 2047 ? 2047 : x;
        t.y = y < 0 ? 0 : y > 2047 ? 2047 : y;
        t.until = ms > 0 ? nowMs() + ms : 0;
        t.next = nowMs();
        printf("touchpanel: press %d %d for %d ms\n", t.x, t.y, ms);
    } else if (strncmp(line, "release", 7) == 0) {
        if (t.held)
            packet(master, false, t.x, t.y);
        t.held = false;
        printf("touchpanel: release\n");
    }
}

int openPanel(std::string *slaveName)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) < 0 || unlockpt(master) < 0)
        return -1;
    const char *name = ptsname(master);
    if (!name)
        return -1;
    *slaveName = name;
    fcntl(master, F_SETFL, O_NONBLOCK);
    return master;
}

} // namespace

int main()
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (board_root().empty()) {
        fprintf(stderr, "touchpanel: not on a simulated board (CBB_ROOT unset)\n");
        return 1;
    }
    plat_register_process("touchpanel");
    std::string slave;
    int master = openPanel(&slave);
    if (master < 0) {
        perror("touchpanel: pseudo-terminal");
        return 1;
    }
    // Keep the slave side open so that the line stays up between readers.
    int keep = open(slave.c_str(), O_RDWR | O_NOCTTY);
    if (keep >= 0) {
        struct termios tio;
        if (tcgetattr(keep, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(keep, TCSANOW, &tio);
        }
    }
    std::string dev = board_path("/dev/input/event0");
    std::string fifo = sim_path("touchpanel.fifo");
    unlink(dev.c_str());
    unlink(fifo.c_str());
    if (symlink(slave.c_str(), dev.c_str()) < 0 || mkfifo(fifo.c_str(), 0660) < 0) {
        perror("touchpanel: device or FIFO");
        return 1;
    }
    int cmd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    signal(SIGTERM, onTerm);
    signal(SIGINT, onTerm);
    printf("touchpanel: %s -> %s\n", dev.c_str(), slave.c_str());

    Touch t;
    std::string pending;
    while (!g_stop) {
        struct pollfd pfd = {cmd, POLLIN, 0};
        poll(&pfd, 1, 10);
        char buf[256];
        ssize_t n;
        while ((n = read(cmd, buf, sizeof(buf))) > 0)
            pending.append(buf, n);
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            command(pending.substr(0, nl).c_str(), t, master);
            pending.erase(0, nl + 1);
        }
        // Drain what the readers write back (nothing is expected).
        while (read(master, buf, sizeof(buf)) > 0) {
        }
        long long now = nowMs();
        if (t.held && t.until && now >= t.until) {
            packet(master, false, t.x, t.y);
            t.held = false;
        } else if (t.held && now >= t.next) {
            packet(master, true, t.x, t.y);
            t.next = now + 50;
        }
    }
    unlink(dev.c_str());
    unlink(fifo.c_str());
    return 0;
}
