// The GPS receiver model: the lines of the file named in sim/gps_feed, sent
// in epochs (a new epoch at each new UTC time), one epoch a second. A
// missing sim/gps_feed silences it.
#pragma once
#include "sim_pty.h"

#include <cstdio>
#include <string>

class GpsFeed {
public:
    ~GpsFeed();
    // The next epoch's lines when one is due at now_ms, else "".
    std::string poll(long long now_ms);

private:
    void restart(const std::string &path);
    std::string next_epoch();
    FILE *f_ = nullptr;
    std::string path_;
    std::string pending_; // first line of the next epoch
    long long next_ms_ = 0;
};

class GpsReceiver : public SerialDevice {
public:
    void receive(const std::string &, SimPty &) override {}
    void tick(long long now_ms, SimPty &port) override { port.send(feed_.poll(now_ms)); }

private:
    GpsFeed feed_;
};
