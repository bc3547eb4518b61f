/*
 * Carries bytes between the device models and the daemon over a pseudo-terminal at a limited rate.
 * open() has to succeed before pump() is called. send() only queues; pump() turns the time since
 * its last call into a credit of bytes, writes as much of the queue as the credit covers, then
 * reads what is waiting. The master side is non-blocking, so a full or silent terminal does not
 * stall the caller.
 */
#include "sim_pty.h"

#include "platform/sim_files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
const size_t kQueueMax = 64 * 1024;
}

SimPty::SimPty(const std::string &name, int baud) : name_(name), baud_(baud) {}

SimPty::~SimPty()
{
    if (slave_ >= 0)
        close(slave_);
    if (master_ >= 0)
        close(master_);
    unlink(sim_path("serial/" + name_).c_str());
}

bool SimPty::open()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        return false;
    const char *path = ptsname(master_);
    if (!path)
        return false;
    std::string pts = path;
    slave_ = ::open(pts.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0)
        return false;
    // Raw from the start: no echo of the daemon's commands, no line editing.
    struct termios tio;
    tcgetattr(slave_, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave_, TCSANOW, &tio);
    mkdir(sim_path("serial").c_str(), 0755);
    std::string rec = pts + "\n" + std::to_string(getpid()) + "\n" + sim_proc_start_time(getpid()) + "\n";
    return sim_write_text("serial/" + name_, rec) == 0;
}

void SimPty::send(const std::string &bytes)
{
    if (out_.size() + bytes.size() <= kQueueMax)
        out_ += bytes;
}

std::string SimPty::pump(long long now_ms)
{
    // The first call only sets the starting time and earns no credit.
    if (last_ms_ == 0)
        last_ms_ = now_ms;
    // A byte takes ten bits on the line, so 9600 baud is 960 bytes a second and a 10 ms step earns
    // 9.6. The fraction stays in credit_ for the next call.
    credit_ += (now_ms - last_ms_) * (baud_ / 10.0) / 1000.0;
    last_ms_ = now_ms;
    if (out_.empty() && credit_ > 64)
        credit_ = 64; // an idle line builds no burst
    size_t n = out_.size() < (size_t)credit_ ? out_.size() : (size_t)credit_;
    if (n > 0) {
        ssize_t w = write(master_, out_.data(), n);
        if (w > 0) {
            out_.erase(0, (size_t)w);
            credit_ -= (double)w;
        } else if (w < 0 && errno != EAGAIN) {
            // On EAGAIN the bytes stay queued for a later call; after another error the queue is
            // thrown away.
            out_.clear();
        }
    }
    std::string in;
    char buf[512];
    ssize_t r;
    while ((r = read(master_, buf, sizeof(buf))) > 0)
        in.append(buf, (size_t)r);
    return in;
}
