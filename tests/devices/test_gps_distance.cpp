// Trip distance: the projection, the datum shift, and the steps.
#include "gps_fixture.h"

#include <cmath>

namespace {

const double kPi = 3.141592653589793;
double rad(double deg) { return deg * kPi / 180.0; }

TEST(GpsDistance, TransverseMercatorZone52OnBothEllipsoids)
{
    double n = 0, e = 0;
    int zone = 52;
    tm_project(TM_WGS84, rad(37.5), rad(127.0), &zone, &n, &e, 1);
    EXPECT_NEAR(e, 323210.469, 0.01);
    EXPECT_NEAR(n, 4152220.146, 0.01);
    tm_project(TM_BESSEL, rad(37.5), rad(127.0), &zone, &n, &e, 1);
    EXPECT_NEAR(e, 323231.634, 0.01);
    EXPECT_NEAR(n, 4151805.721, 0.01);
    zone = 0;
    tm_project(TM_WGS84, rad(37.5), rad(127.0), &zone, &n, &e, 0);
    EXPECT_EQ(zone, 52);
}

TEST(GpsDistance, DatumShiftGoesBothWays)
{
    double la, lo, h, la2, lo2, h2;
    molodensky(0, rad(37.5), rad(127.0), 0, &la, &lo, &h);
    // Bessel coordinates in Korea lie some 10" south and 8" east of WGS-84.
    EXPECT_NEAR((la - rad(37.5)) * 180 / kPi * 3600, -10.0, 1.0);
    EXPECT_NEAR((lo - rad(127.0)) * 180 / kPi * 3600, 7.7, 1.0);
    molodensky(1, la, lo, h, &la2, &lo2, &h2);
    EXPECT_NEAR(la2, rad(37.5), 1e-7);
    EXPECT_NEAR(lo2, rad(127.0), 1e-7);
}

class GpsDistanceTest : public GpsTest {};

TEST_F(GpsDistanceTest, BothMethodsGive139MetresAndGuardJumps)
{
    // 37.5 N 127 E, then 0.0009 degrees north and 0.0011 degrees east.
    const std::string a_lat = "3730.0000", a_lon = "12700.0000", b_lat = "3730.0540", b_lon = "12700.0660";
    for (int method : {0, 1}) {
        SCOPED_TRACE(method);
        gps_state_reset();
        g_gps.link_state = 1;
        gps_distance_reset();
        g_gps_dist_method = method;
        feed(rmc("080000.00", "A", a_lat, a_lon));
        EXPECT_EQ(g_gps_dist_total, 0u) << "a first fix adds nothing";
        feed(rmc("080001.00", "A", b_lat, b_lon));
        EXPECT_NEAR((double)g_gps_dist_total, 139, 1);
        feed(rmc("080002.00", "V", a_lat, a_lon));
        EXPECT_NEAR((double)g_gps_dist_total, 139, 1) << "no fix adds nothing";
    }
    // The plane: a 60 km jump counts nothing and restarts from there.
    gps_state_reset();
    g_gps.link_state = 1;
    gps_distance_reset();
    g_gps_dist_method = 0;
    feed(rmc("080000.00", "A", "3730.0000"));
    for (int i = 0; i < 11; ++i) // the jump filter believes it at the 11th
        feed(rmc("080001.00", "A", "3802.4000"));
    EXPECT_EQ(g_gps_dist_total, 0u);
}

TEST_F(GpsDistanceTest, TotalIsShownInTenthsOfTheUnit)
{
    struct {
        uint32_t total;
        unsigned unit;
        int shown;
    } cases[] = {{16100, 1, 100}, {16090, 1, 99}, {1449, 0, 14}};
    for (const auto &c : cases) {
        ctx_->p_sys_config->speed_disp_unit = c.unit;
        g_gps_dist_total = c.total;
        g_gps_dist_method = 1;
        gps_distance_step(ctx_); // the same fix again: a step of 0
        EXPECT_EQ(ctx_->gps_distance, c.shown) << c.total;
    }
}

TEST_F(GpsDistanceTest, PlaneOnlyNearItsZone)
{
    // Far from 129 E the ellipsoid is used even when the plane was chosen:
    // a 1' step of latitude is about 1.85 km either way.
    g_gps_dist_method = 0;
    feed(rmc("080000.00", "A", "4000.0000", "00200.0000"));
    feed(rmc("080001.00", "A", "4001.0000", "00200.0000"));
    EXPECT_NEAR((double)g_gps_dist_total, 1852, 5);
}

} // namespace

TEST(GpsDistance, DegreesMinutesSecondsSplitsAndBearings)
{
    EXPECT_NEAR(dms_to_radians(37, 30, 36), (37.51 * 3.141592653589793 / 180.0), 1e-12);
    uint16_t whole = 0;
    double frac = 0;
    gps_split_whole(3730.25, &whole, &frac);
    EXPECT_EQ(whole, 3730);
    EXPECT_DOUBLE_EQ(frac, 0.25);
    gps_split_whole(-5.0, &whole, &frac); // no negative coordinate reaches it: no wrap
    EXPECT_EQ(whole, 0);
    const struct {
        double lat2, lon2, bearing;
    } cases[] = {{37.6, 127.0, 0}, {37.5, 127.1, 89.97}, {37.4, 127.0, 180}, {37.5, 126.9, 270.03},
                 {37.5, 127.0, 0}};
    for (const auto &c : cases)
        EXPECT_NEAR(gps_initial_bearing(37.5, 127.0, c.lat2, c.lon2), c.bearing, 0.01) << c.lat2 << "," << c.lon2;
}
