// serialsim: owner of the simulated board's serial ports. Each port is a
// pseudo-terminal with the device models plugged into it: the GPS receiver
// on ttyO2 and the OBD adapter on ttyO1, or on models whose adapter has the
// GPS port, the adapter alone on ttyO2 relaying its own GPS.
//
// Plugging in another model: derive from SerialDevice (receive() hears what
// the daemon writes, tick() talks back through SimPty::send) and add it to
// the port's list in build_ports() for the models that carry it.
#include "gps_feed.h"
#include "obd_adapter.h"
#include "rear_camera.h"
#include "sim_pty.h"

#include "platform/plat_init.h"
#include "platform/sim_files.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <poll.h>
#include <vector>

namespace {

volatile sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

struct Port {
    std::unique_ptr<SimPty> pty;
    std::vector<std::unique_ptr<SerialDevice>> devices;
};

// Models whose OBD adapter sits on the GPS port (the model table's OBD-port flag).
bool obd_on_gps_port(long model) { return model == 0 || model == 1 || model == 2 || model == 3 || model == 14; }

// Models whose rear camera talks the framed protocol on ttyO1.
bool uart_rear_camera(long model) { return model == 0 || model == 2; }

long long now_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

std::vector<Port> build_ports(long model)
{
    std::vector<Port> ports(2);
    bool relay = obd_on_gps_port(model);
    ports[0].pty.reset(new SimPty("ttyO1", uart_rear_camera(model) ? 9600 : 115200));
    if (uart_rear_camera(model))
        ports[0].devices.emplace_back(new RearUartCamera());
    ports[1].pty.reset(new SimPty("ttyO2", relay ? 115200 : 9600));
    if (relay) {
        ports[1].devices.emplace_back(new ObdAdapter(true));
    } else {
        ports[0].devices.emplace_back(new ObdAdapter(false));
        ports[1].devices.emplace_back(new GpsReceiver());
    }
    return ports;
}

} // namespace

int main()
{
    if (plat_init("serialsim") != 0)
        return 1;
    setvbuf(stdout, nullptr, _IOLBF, 0);
    signal(SIGTERM, on_signal);
    signal(SIGINT, on_signal);
    long model = sim_read_long("model", 16);
    std::vector<Port> ports = build_ports(model);
    for (Port &p : ports) {
        if (!p.pty->open()) {
            perror(("serialsim: " + p.pty->name()).c_str());
            return 1;
        }
    }
    printf("serialsim: ports ready (model %ld)\n", model);
    while (!g_stop) {
        std::vector<struct pollfd> fds;
        for (Port &p : ports)
            fds.push_back({p.pty->master(), POLLIN, 0});
        poll(fds.data(), fds.size(), 10);
        long long now = now_ms();
        for (Port &p : ports) {
            std::string in = p.pty->pump(now);
            for (auto &d : p.devices) {
                if (!in.empty())
                    d->receive(in, *p.pty);
                d->tick(now, *p.pty);
            }
        }
    }
    return 0;
}
