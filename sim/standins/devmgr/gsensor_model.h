// The g-sensor of the simulated board: the resting sample from sim/gsensor_*,
// a shock from sim/shock (hundredths of g, taken once) played as a short
// swing of four steps by the clock (sim/gsensor_swing_ms each, 100 by
// default), and the temperature byte from sim/temp_c.
#pragma once
#include <cstdint>

// The sample now in sensor axes (1/256 g) and the temperature byte.
void gsensor_model_sample(int32_t out[4]);
// The temperature byte the sensor reports at C degrees: 2 x (C - 24).
int32_t gsensor_model_temp_byte(long celsius);
