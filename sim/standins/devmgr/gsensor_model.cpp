#include "gsensor_model.h"

#include "platform/sensor_inputs.h"
#include "platform/sim_files.h"

#include <deque>

namespace {

struct Offset {
    int32_t a, b;
};
// Swings still to play, one per query (a query comes once a control pass).
std::deque<Offset> g_swing;

// One axis swings G peak to peak, another a quarter of that, then rest.
void start_shock(long cg)
{
    int32_t half = (int32_t)(cg * 256 / 200);
    int32_t eighth = (int32_t)(cg * 256 / 800);
    for (int i = 0; i < 4; i++)
        g_swing.push_back(i % 2 ? Offset{-half, -eighth} : Offset{half, eighth});
}

} // namespace

int32_t gsensor_model_temp_byte(long celsius) { return (int32_t)((2 * (celsius - 24)) & 0xFF); }

void gsensor_model_sample(int32_t out[4])
{
    long cg = plat_sensor_take("shock", 0);
    if (cg > 0)
        start_shock(cg);
    out[0] = (int32_t)sim_read_long("gsensor_x", 0);
    out[1] = (int32_t)sim_read_long("gsensor_y", 0);
    out[2] = (int32_t)sim_read_long("gsensor_z", 256);
    if (!g_swing.empty()) {
        out[0] += g_swing.front().a;
        out[1] += g_swing.front().b;
        g_swing.pop_front();
    }
    out[3] = gsensor_model_temp_byte(sim_read_long("temp_c", 30));
}
