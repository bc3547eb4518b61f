/*
 * Turns two-byte I2C readings into the supply voltage and picks the low-voltage cut-off that goes
 * with the sensor temperature. The first successful AdSrv() call sets the converter up, publishes
 * a rough value and decides g_24v. After that every fourth call adds a reading to a five-slot ring
 * and converts the mean. cutoff_by_temperature() keeps a ring of its own for temperatures and
 * returns a cached result between samples. The descriptor and both rings live in g_adc.
 */
#include "zv_adc.h"
#include "zv_gsensor.h"

#include "cbb_globals.h"
#include "zv_config.h"
#include "zv_sidefiles.h"

#include "platform/adc_cal.h"
#include "platform/i2c.h"

#include <cstdio>

AdcState g_adc;
std::atomic<int> g_24v{0};
// Added to the table voltage as the cable correction, in tenths of a volt. adc_reset() leaves it
// as it is.
std::atomic<int> g_volt_corr_index{3};

namespace {

// One two-byte reading; -1 when the transfer fails (skipped: a failed read
// is no reading, never 0 V and a false power cut).
int read_raw(int fd)
{
    unsigned char b[2] = {0, 0};
    if (plat_i2c_read(fd, b, 2) != 2)
        return -1;
    return adc_raw_from_bytes(b);
}

// On any failure first_pending stays 1, so the next AdSrv() call tries again; a descriptor already
// opened is kept and reused.
int first_reading(tarnel_t *ctx)
{
    AdcState &s = g_adc;
    if (s.fd <= 0) {
        s.fd = plat_i2c_open("/dev/i2c-2");
        if (s.fd <= 0) {
            printf("ADC ERROR fd=0x%x\n", s.fd);
            return -1;
        }
    }
    const unsigned char setup[2] = {0x02, 0x80}, ptr[1] = {0x00};
    if (plat_i2c_select(s.fd, 0x51) != 0 || plat_i2c_write(s.fd, setup, 2) != 2 || plat_i2c_write(s.fd, ptr, 1) != 1)
        return -1;
    int raw = read_raw(s.fd);
    if (raw < 0)
        return -1;
    // A raw 100 gives 125, that is 12.5 V. Raw 160 gives exactly 200 and is not yet a 24 V supply,
    // while 161 gives 201 and is.
    int v = raw * 321 / 256;
    ctx->adc_value = v;
    lcd_gps_data.adc_value = v;
    g_24v = v > 200 ? 1 : 0;
    printf("\n[AdSrv]g_24v=%d\n", g_24v.load());
    s.first_pending = 0;
    return 0;
}

} // namespace

void adc_reset(void)
{
    if (g_adc.fd > 0)
        plat_i2c_close(g_adc.fd);
    g_adc = AdcState();
    g_24v = 0;
}

int adc_raw_from_bytes(const unsigned char b[2])
{
    // Bytes 0x01, 0x23 form 0x2301, and the rotation gives 0x3012.
    unsigned w = (unsigned)b[0] | ((unsigned)b[1] << 8);
    return (int)(((w >> 12) | (w << 4)) & 0xFFFF);
}

// The limits of 80 and 300 apply only from the start of the table upwards. Below it the raw
// reading is scaled directly, and above its last entry the two corrections are dropped.
int adc_volt_from_mean(int mean, int raw, int cable_corr, int calib)
{
    if (mean < ADC_CAL_FIRST_RAW)
        return raw * 342 / 255;
    int v = adc_cal_volt(mean) + (mean > ADC_CAL_LAST_RAW ? 0 : cable_corr + calib);
    return v < 80 ? 80 : v > 300 ? 300 : v;
}

void AdSrv(tarnel_t *ctx, int)
{
    if (!ctx)
        return;
    if (g_ModelName == 13) {
        ctx->adc_value = 121;
        return;
    }
    AdcState &s = g_adc;
    if (s.first_pending && first_reading(ctx) != 0)
        return;
    // Lets every fourth call through, so three calls out of four leave adc_value as it was.
    if (s.fd <= 0 || ++s.calls <= 3)
        return;
    s.calls = 0;
    int raw = read_raw(s.fd);
    if (raw < 0)
        return;
    if (s.ring_pos > 4)
        s.ring_pos = 0;
    s.ring[s.ring_pos++] = raw;
    if (s.ring_fill < 5)
        ++s.ring_fill;
    int sum = 0;
    for (int i = 0; i < s.ring_fill; ++i)
        sum += s.ring[i];
    // Divides by the slots filled so far, so the empty ones do not pull the early means down.
    int mean = (sum / s.ring_fill) & 0xFFFF;
    ctx->adc_value = adc_volt_from_mean(mean, raw, g_volt_corr_index, g_VoltCorrValue);
    lcd_gps_data.adc_value = obd_value(OBD_BAT) / 100;
}

// The first matching row wins, so the rows must stay in falling order. At 70 degrees model 16 gets
// 12100 and the others 12000.
int cutoff_for_temperature(int model, int temp)
{
    if (model == 16) {
        static const int rows16[][2] = {{73, 12000}, {63, 12100}, {53, 12200}, {43, 12300}};
        for (const auto &r : rows16)
            if (temp >= r[0])
                return r[1];
        return 12400;
    }
    static const int rows[][2] = {{83, 11800}, {73, 11900}, {63, 12000}, {53, 12100},
                                  {43, 12200}, {33, 12300}, {23, 12400}, {13, 12500}};
    for (const auto &r : rows)
        if (temp > r[0])
            return r[1];
    return 12600;
}

int cutoff_by_temperature(void)
{
    tarnel_t *ctx = g_p_tarnel_cntxt;
    const CONFIG_DATA *cfg = ctx ? ctx->p_sys_config : nullptr;
    // 0 selects the fixed 18000, 1 the temperature table, and any other value is itself the
    // cut-off in millivolts.
    int choice = cfg ? (int)zv_settings_read(cfg->sd_mem_always_reserv) : 1;
    if (choice == 0)
        return 18000;
    if (choice != 1)
        return choice;
    AdcState &s = g_adc;
    if (g_evt_qid < 0 || !ctx->p_gsensor_data)
        return s.cutoff;
    // Samples on the first call and then on every 20th.
    if (s.temp_calls++ % 20 == 0) {
        s.temp_ring[s.temp_pos] = ctx->p_gsensor_data->temp;
        s.temp_pos = (s.temp_pos + 1) % 10;
        int sum = 0;
        for (int t : s.temp_ring)
            sum += t;
        s.cutoff = cutoff_for_temperature(g_ModelName, sum / 10);
    }
    return s.cutoff;
}
