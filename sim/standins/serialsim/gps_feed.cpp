/*
 * Plays a sentence file in groups, at most one for each poll. Every poll() rereads the configured
 * path; a changed path reopens the file and makes the first group due at once, otherwise a group
 * waits for next_ms_. next_epoch() reads on until a sentence carries a different UTC time, and
 * keeps that sentence in pending_ to open the next group. At the end of the file nothing more is
 * sent until the path changes.
 */
#include "gps_feed.h"

#include "platform/sim_files.h"

#include <cstring>

namespace {

// The UTC time field of a sentence that carries one first ("$GPRMC,hhmmss"),
// or "" for sentences without.
std::string utc_of(const std::string &line)
{
    if (line.size() < 7 || line[0] != '$')
        return "";
    std::string kind = line.substr(3, 3);
    if (kind != "RMC" && kind != "GGA" && kind != "GNS" && kind != "ZDA")
        return "";
    // With no comma at all, a is npos, a + 1 wraps to 0 and the second search fails too, so the
    // result is "".
    size_t a = line.find(',');
    size_t b = line.find(',', a + 1);
    return b == std::string::npos ? "" : line.substr(a + 1, b - a - 1);
}

} // namespace

GpsFeed::~GpsFeed()
{
    if (f_)
        fclose(f_);
}

void GpsFeed::restart(const std::string &path)
{
    if (f_)
        fclose(f_);
    f_ = path.empty() ? nullptr : fopen(path.c_str(), "r");
    path_ = path;
    pending_.clear();
}

std::string GpsFeed::next_epoch()
{
    std::string out = pending_, time = utc_of(pending_);
    pending_.clear();
    char buf[1024];
    while (f_ && fgets(buf, sizeof(buf), f_)) {
        std::string line = buf;
        if (line.empty() || line == "\n")
            continue;
        // Sentences go out ending in CR LF, so a file with bare newlines gets the CR put in here.
        if (line.back() == '\n' && (line.size() < 2 || line[line.size() - 2] != '\r'))
            line.insert(line.size() - 1, "\r");
        std::string t = utc_of(line);
        if (!t.empty() && !time.empty() && t != time) {
            pending_ = line;
            break;
        }
        if (!t.empty())
            time = t;
        out += line;
    }
    return out;
}

std::string GpsFeed::poll(long long now_ms)
{
    std::string path = sim_read_text("gps_feed", 4096);
    path = path.substr(0, path.find('\n'));
    if (path != path_) {
        restart(path);
        next_ms_ = now_ms;
    }
    if (!f_ || now_ms < next_ms_)
        return "";
    // A short delay is caught up by later polls, a long one is dropped. Due at 10000 and polled at
    // 15000, the next stays at 11000; polled at 17000 it would be 6000 ms behind, so it becomes
    // 18000.
    next_ms_ += 1000;
    if (now_ms - next_ms_ > 5000)
        next_ms_ = now_ms + 1000;
    return next_epoch();
}
