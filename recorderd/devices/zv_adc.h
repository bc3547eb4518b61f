// Supply-voltage measurement: the ADC on I2C bus 2, averaged and calibrated
// into adc_value (tenths of a volt), and the low-voltage cut-off chosen by
// the sensor temperature.
#pragma once
#include "devices.h"

#include <atomic>

struct AdcState {
    int fd = -1;
    int first_pending = 1;
    int calls = 0;
    int ring[5] = {};
    int ring_pos = 0;
    int ring_fill = 0;
    int temp_calls = 0;
    int temp_ring[10] = {};
    int temp_pos = 0;
    int cutoff = 11400; // millivolts
};
extern AdcState g_adc;
extern std::atomic<int> g_24v; // the first reading was above 20.0 V

void adc_reset(void);
// The raw reading in a two-byte transfer: the little-endian word rotated
// right by 12 within 16 bits.
int adc_raw_from_bytes(const unsigned char b[2]);
// adc_value for a mean (and this call's raw reading, used below the table).
int adc_volt_from_mean(int mean, int raw, int cable_corr, int calib);
// Cut-off (mV) for a mean temperature on the model.
int cutoff_for_temperature(int model, int temp);
int cutoff_by_temperature(void);
