// One serial port of the simulated board: a pseudo-terminal whose terminal
// side the daemon opens as /dev/ttyO1 or /dev/ttyO2. Bytes to the daemon go
// out at the line's baud rate.
#pragma once
#include <cstddef>
#include <string>

class SimPty {
public:
    SimPty(const std::string &name, int baud);
    ~SimPty();
    SimPty(const SimPty &) = delete;
    SimPty &operator=(const SimPty &) = delete;

    // Creates the terminal and records it as sim/serial/<name>.
    bool open();
    // Queues bytes for the daemon (dropped beyond a bound, as a UART drops).
    void send(const std::string &bytes);
    // Sends what the baud rate allows since the last call; returns what the
    // daemon wrote (empty when nothing).
    std::string pump(long long now_ms);
    int master() const { return master_; }
    const std::string &name() const { return name_; }

private:
    std::string name_;
    int baud_;
    int master_ = -1;
    int slave_ = -1; // held open so the terminal stays up between the daemon's opens
    std::string out_;
    long long last_ms_ = 0;
    double credit_ = 0;
};

// A device model on a port: it hears what the daemon writes and talks back.
class SerialDevice {
public:
    virtual ~SerialDevice() = default;
    virtual void receive(const std::string &bytes, SimPty &port) = 0;
    virtual void tick(long long now_ms, SimPty &port) = 0;
};
