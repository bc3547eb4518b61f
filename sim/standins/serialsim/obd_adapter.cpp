/*
 * Simulates an adapter that takes newline-ended commands and sends a line of values at intervals.
 * plugged_ starts false, so receive() ignores input until tick() has seen the adapter plugged.
 * receive() then gathers bytes in line_ across calls and hands each whole line to answer(), where
 * the broadcast rate command sets broadcasting_; from then on tick() sends values(). A change of
 * the plug state clears both, so the set-up has to be repeated after replugging.
 */
#include "obd_adapter.h"

#include "platform/sim_files.h"

#include <sstream>
#include <vector>

namespace {
const char kVersion[] = "OBD+INF+VER=1.25\r\n";
const char kDefaultValues[] = "0,800,0,12600,0,OFF,OFF,OFF,0,ON,0,P,ON,0,0,12600";
enum { FIELDS = 16, BROADCAST_MS = 250 };
} // namespace

ObdAdapter::ObdAdapter(bool relay_gps) : gps_(relay_gps ? new GpsFeed() : nullptr) {}

std::string ObdAdapter::values() const
{
    std::string text = sim_read_text("obd_values", 1024);
    text = text.substr(0, text.find_first_of("\r\n"));
    std::vector<std::string> f;
    std::stringstream in(text.empty() ? kDefaultValues : text);
    std::string item;
    while (std::getline(in, item, ',') && f.size() < FIELDS)
        f.push_back(item);
    // Missing fields become empty and the loop has left out extra ones, so f[1] exists and the
    // line has fifteen commas whatever the file held.
    f.resize(FIELDS);
    if (sim_read_long("engine", 1) == 0)
        f[1] = "0";
    std::string out;
    for (size_t i = 0; i < f.size(); ++i)
        out += (i ? "," : "") + f[i];
    return out;
}

void ObdAdapter::answer(const std::string &line, SimPty &port)
{
    static const struct {
        const char *command;
        const char *reply;
    } kReplies[] = {
        {"OBD+SBR+BRP<0", "OBD+SBR+BRP=OK\r\n"},
        {"OBD+INF+VER?", kVersion},
        {"OBD+SBR+BMC<SPD,RPM,TDO,BAT,ACP,FBK,RLL,LLL,SWA,SBT,GEL,GEP,SBK,TPA,ABT,BAV", "OBD+SBR+BMC=OK\r\n"},
        {"OBD+SBR+BRT<250", "OBD+SBR+BRT=OK\r\n"},
    };
    // A command must match byte for byte. Others go on to the power check below, and one that
    // fails there too gets no reply.
    for (const auto &r : kReplies) {
        if (line == r.command) {
            port.send(r.reply);
            if (line == "OBD+SBR+BRT<250")
                broadcasting_ = true;
            return;
        }
    }
    // The power command: the cut-off level and the fixed hold time.
    if (line.compare(0, 16, "OBD+INF+PWR<ENB,") == 0 && line.size() > 23 &&
        line.compare(line.size() - 7, 7, ",864000") == 0)
        port.send("OBD+INF+PWR=OK\r\n");
}

void ObdAdapter::receive(const std::string &bytes, SimPty &port)
{
    if (!plugged_)
        return;
    for (char c : bytes) {
        if (c == '\n') {
            if (!line_.empty() && line_.back() == '\r')
                line_.pop_back();
            answer(line_, port);
            line_.clear();
        } else if (line_.size() < 256) {
            // Beyond 256 characters the rest of a line is dropped, but its newline still ends it
            // and passes the shortened line to answer().
            line_ += c;
        }
    }
}

void ObdAdapter::tick(long long now_ms, SimPty &port)
{
    bool plugged = sim_read_long("obd_plugged", 1) != 0;
    if (plugged != plugged_) {
        plugged_ = plugged;
        broadcasting_ = false;
        line_.clear();
        if (plugged)
            port.send(kVersion); // the adapter starts
    }
    if (!plugged_)
        return;
    if (gps_)
        port.send(gps_->poll(now_ms));
    if (broadcasting_ && now_ms >= next_ms_) {
        next_ms_ = now_ms + BROADCAST_MS;
        port.send("OBD+SBR+BRD=" + values() + "\r\n");
    }
}
