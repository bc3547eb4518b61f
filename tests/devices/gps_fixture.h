// A device context on a fresh board tree, with the GPS, OBD, clock and
// distance state back at their start, and helpers to feed NMEA text.
#pragma once
#include "board_fixture.h"

#include "cbb_globals.h"
#include "cbbapp.h"
#include "devices.h"
#include "zv_gps_distance.h"
#include "zv_gps_thr.h"
#include "zv_gps_time.h"
#include "zv_obd_thr.h"

#include <cstdio>
#include <cstring>
#include <string>

class GpsTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        setenv("TZ", "UTC", 1);
        tzset();
        ctx_ = top_ctrl_context_init();
        ASSERT_NE(ctx_, nullptr);
        ctx_->p_sys_config->time_gmt = 28;
        ctx_->gps_enable = 1;
        ctx_->gps_signal_valid = 0xFFFF;
        ctx_->gps_speed = 0xFFFF;
        gps_state_reset();
        gps_distance_reset();
        gps_time_reset();
        zvOnceGPStoRTCSync = 0; // the clock tests ask for it
        obd_state_reset(0);
        gps_data_reset(ctx_);
        g_gps.link_state = 1;
        g_gps_dist_method = 0;
        gRecordMode = 1;
        g_onGpsFunc = 0;
        g_ModelName = 16;
    }
    void TearDown() override
    {
        gps_clock_ops_default();
        top_ctrl_context_free(ctx_);
        BoardTest::TearDown();
    }
    // Feeds text to the GPS port's sentence assembly, as the parser does.
    void feed(const std::string &text)
    {
        ctx_->p_gps_data->text_len = 0;
        for (unsigned char c : text)
            gps_assemble_byte(ctx_, &g_gps.as, c, ctx_->gps_enable, g_gps.link_state);
    }
    static std::string nmea(const std::string &body)
    {
        unsigned sum = 0;
        for (char c : body)
            sum ^= (unsigned char)c;
        char tail[8];
        snprintf(tail, sizeof(tail), "*%02X\r\n", sum);
        return "$" + body + tail;
    }
    static std::string rmc(const std::string &time = "080000.00", const std::string &status = "A",
                           const std::string &lat = "3730.0000", const std::string &lon = "12700.0000",
                           const std::string &knots = "32.4", const std::string &date = "151225",
                           const std::string &talker = "GP")
    {
        return nmea(talker + "RMC," + time + "," + status + "," + lat + ",N," + lon + ",E," + knots + ",45.0," + date +
                    ",,,A");
    }
    tarnel_t *ctx_ = nullptr;
};
