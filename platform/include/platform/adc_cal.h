// Calibration of the supply ADC (bus 2, address 0x51): averaged raw readings
// 60..256 to the supply voltage in tenths of a volt. The daemon converts with
// it; the simulated converter answers a voltage through its inverse, so both
// sides share this one table.
#pragma once

enum { ADC_CAL_FIRST_RAW = 60, ADC_CAL_LAST_RAW = 256, ADC_CAL_ROWS = 197 };

extern const unsigned short kAdcCalTable[ADC_CAL_ROWS];

// Table value for an averaged raw reading of 60..256 (300 above 256).
int adc_cal_volt(int raw);
// The raw reading the daemon turns into `tenths` before its corrections:
// below the table by the daemon's raw x 342 / 255 rule, else the first row
// that reaches the voltage.
int adc_cal_raw_for(int tenths);
