// The busy flag of the I2C bus that the real-time clock shares with the rear
// camera on some models (g_i2c4_busy). Taken by compare-exchange, so two
// users never both see it free.
#pragma once

enum { I2C4_WAIT_MAX_MS = 3000 };

// Takes the bus, polling every 100 ms while another user holds it; after
// max_ms it is taken anyway (a holder that died must not block the clock
// forever). Returns 0 when taken in time, -1 when taken after the wait.
int i2c4_bus_take(const char *who, int max_ms = I2C4_WAIT_MAX_MS);
void i2c4_bus_give(void);
