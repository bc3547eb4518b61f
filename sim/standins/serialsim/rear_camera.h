// The UART rear camera's controller on ttyO1 (models whose rear camera
// speaks the framed serial protocol): it answers the self-test, its id
// (the first of sim/rear_sensor_id, default 0x31), its version text and
// every sensor package. Silent while sim/rearcam_silent is 1. Its LED shows
// the last mode command (2 off, 3 on, 4 parking, 5 event) in sim/rear_led,
// each one also appended to sim/rear_led.log.
#pragma once
#include "sim_pty.h"

#include <string>

class RearUartCamera : public SerialDevice {
public:
    void receive(const std::string &bytes, SimPty &port) override;
    void tick(long long, SimPty &) override {}

private:
    void answer(const std::string &frame, SimPty &port);
    std::string in_;
};
