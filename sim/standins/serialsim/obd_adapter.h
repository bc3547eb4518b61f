// The OBD-II adapter model: plugged unless sim/obd_plugged is 0. When
// plugged it announces its version, answers the five set-up commands and,
// once told the broadcast rate, sends the sixteen values of sim/obd_values
// every 250 ms (RPM 0 while sim/engine is 0). On the models whose adapter
// sits on the GPS port it relays the GPS feed as well.
#pragma once
#include "gps_feed.h"
#include "sim_pty.h"

#include <memory>
#include <string>

class ObdAdapter : public SerialDevice {
public:
    explicit ObdAdapter(bool relay_gps);
    void receive(const std::string &bytes, SimPty &port) override;
    void tick(long long now_ms, SimPty &port) override;

private:
    void answer(const std::string &line, SimPty &port);
    std::string values() const;
    bool plugged_ = false;
    bool broadcasting_ = false;
    long long next_ms_ = 0;
    std::string line_;
    std::unique_ptr<GpsFeed> gps_;
};
