#include "gsensor_model.h"

#include "platform/sensor_inputs.h"
#include "platform/sim_files.h"

#include <chrono>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace {

struct Offset {
    int32_t a, b;
};
// The swing of the last shock and when it began. It plays by the clock (a
// step lasts sim/gsensor_swing_ms, two control passes by default), as a
// sensor does: the queries of other requesters do not take it away from
// the control pass.
std::vector<Offset> g_swing;
std::chrono::steady_clock::time_point g_swing_start;
long g_step_ms = 100;

// One axis swings G peak to peak, another a quarter of that, then rest.
void start_shock(long cg)
{
    int32_t half = (int32_t)(cg * 256 / 200);
    int32_t eighth = (int32_t)(cg * 256 / 800);
    g_swing.clear();
    for (int i = 0; i < 4; i++)
        g_swing.push_back(i % 2 ? Offset{-half, -eighth} : Offset{half, eighth});
    g_swing_start = std::chrono::steady_clock::now();
}

// The swing's offset now; false once it has played.
bool swing_now(Offset &o)
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_swing_start);
    size_t step = (size_t)(ms.count() / (g_step_ms > 0 ? g_step_ms : 1));
    if (step >= g_swing.size())
        return false;
    o = g_swing[step];
    return true;
}

// The input files as last read. They are read again only after something in
// sim/ was written, renamed or removed: a query comes every control pass,
// and the files change only when someone sets an input.
struct Inputs {
    int watch = -1;
    bool read = false;
    long x = 0, y = 0, z = 256, temp_c = 30;
};
Inputs g_inputs;

bool inputs_changed(void)
{
    if (g_inputs.watch < 0) {
        g_inputs.watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (g_inputs.watch >= 0 &&
            inotify_add_watch(g_inputs.watch, sim_path("").c_str(),
                              IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE) < 0) {
            close(g_inputs.watch);
            g_inputs.watch = -1;
        }
        if (g_inputs.watch < 0)
            return true; // no watch: read every time
    }
    alignas(struct inotify_event) char buf[4096];
    bool any = false;
    while (read(g_inputs.watch, buf, sizeof buf) > 0)
        any = true;
    return any || !g_inputs.read;
}

} // namespace

int32_t gsensor_model_temp_byte(long celsius) { return (int32_t)((2 * (celsius - 24)) & 0xFF); }

void gsensor_model_sample(int32_t out[4])
{
    if (inputs_changed()) {
        g_step_ms = sim_read_long("gsensor_swing_ms", 100);
        long cg = plat_sensor_take("shock", 0);
        if (cg > 0)
            start_shock(cg);
        g_inputs.x = sim_read_long("gsensor_x", 0);
        g_inputs.y = sim_read_long("gsensor_y", 0);
        g_inputs.z = sim_read_long("gsensor_z", 256);
        g_inputs.temp_c = sim_read_long("temp_c", 30);
        g_inputs.read = true;
    }
    out[0] = (int32_t)g_inputs.x;
    out[1] = (int32_t)g_inputs.y;
    out[2] = (int32_t)g_inputs.z;
    Offset o;
    if (swing_now(o)) {
        out[0] += o.a;
        out[1] += o.b;
    }
    out[3] = gsensor_model_temp_byte(g_inputs.temp_c);
}
