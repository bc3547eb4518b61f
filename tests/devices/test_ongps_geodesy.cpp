// Distances, bearings and angle differences of the speed-camera engine.
#include "zv_geodesy.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

// Pins the numeric results and edge conventions of the geodesy functions: ellipsoid and flat
// distances, bearings, angle differences and plane geometry. The functions are called
// independently of one another with literal inputs. Geographic points are passed longitude first,
// and angles are whole degrees in the bearing and angle helpers.
TEST(Geodesy, EllipsoidDistanceOfKnownPairs)
{
    struct Case {
        double lon1, lat1, lon2, lat2, metres;
    } cases[] = {
        {0, 0, 0, 0, 0.0},
        {10, 45, 10, 45, 0.0},
        {0, 0, 1, 0, 111319.491},
        {0, 0, 0, 90, 10001965.729},
        // Flinders Peak to Buninyong
        {144.42486788888889, -37.951033416666664, 143.92649552777777, -37.65282113888889, 54972.271},
    };
    for (const Case &c : cases) {
        double d = GetEllipsoidDistance(c.lon1, c.lat1, c.lon2, c.lat2);
        // Coincident points are in the table because a distance formula can easily divide zero by
        // zero there.
        EXPECT_FALSE(std::isnan(d));
        EXPECT_NEAR(d, c.metres, 0.001) << c.lon1 << "," << c.lat1 << " -> " << c.lon2 << "," << c.lat2;
    }
    // A latitude beyond 90 degrees in either point gives -1, which callers must not take for a
    // distance.
    EXPECT_EQ(GetEllipsoidDistance(0, 91, 0, 0), -1);
    EXPECT_EQ(GetEllipsoidDistance(0, 0, 0, -90.5), -1);
}

TEST(Geodesy, LocalDistanceIgnoresTheLatitude)
{
    EXPECT_NEAR(GetLocalDistance(127, 37, 127, 37.001), 111.3, 0.1);
    // 0.001 degrees of longitude gives 111.3 m even at latitude 60, where the true length is about
    // half that.
    for (double lat : {0.0, 37.5, 60.0})
        EXPECT_NEAR(GetLocalDistance(127, lat, 127.001, lat), 111.3, 0.1) << lat;
    EXPECT_EQ(GetLocalDistance(1, 2, 1, 2), 0);
}

TEST(Geodesy, BearingOfTheFourDirections)
{
    // Due north is 360, which leaves 0 for two identical points.
    EXPECT_EQ(GetBearing(0, 0, 0, 1), 360);
    EXPECT_EQ(GetBearing(0, 0, 1, 0), 90);
    EXPECT_EQ(GetBearing(0, 0, 0, -1), 180);
    EXPECT_EQ(GetBearing(0, 0, -1, 0), 270);
    EXPECT_EQ(GetBearing(0, 0, 1, 1), 45);
    EXPECT_EQ(GetBearing(5, 5, 5, 5), 0);
}

TEST(Geodesy, AngleHelpersForAnyInt)
{
    // For -1900, adding 6 * 360 gives 260, and the shorter way round is 100. The values near the
    // int limits check that nothing overflows.
    struct Case {
        int a, diff, normal;
    } cases[] = {{350, 10, 350}, {-30, 30, 330},   {180, 180, 180},       {0, 0, 0},
                 {720, 0, 0},    {-1900, 100, 260}, {INT_MIN + 1, 127, 233}, {INT_MAX, 127, 127}};
    for (const Case &c : cases) {
        EXPECT_EQ(AngleDiff(c.a), c.diff) << c.a;
        EXPECT_EQ(NormalizeAngle(c.a), c.normal) << c.a;
    }
    // 360 stays as it is, although 720 becomes 0.
    EXPECT_EQ(NormalizeAngle(360), 360);
    // First angle minus second, brought into one turn: 10 - 350 = -340 gives 20, and swapping them
    // gives 340.
    EXPECT_EQ(AngleDiffDirected(10, 350), 20);
    EXPECT_EQ(AngleDiffDirected(350, 10), 340);
    EXPECT_EQ(AngleDiffDirected(-2000, 0), 160);
}

TEST(Geodesy, PlaneHelpers)
{
    EXPECT_DOUBLE_EQ(PlaneDistance(0, 0, 3, 4), 5);
    EXPECT_DOUBLE_EQ(PointLineDistance(0, 5, -1, 0, 1, 0), 5);
    // Both line ends coincide, so the result is the distance to that point.
    EXPECT_DOUBLE_EQ(PointLineDistance(3, 4, 0, 0, 0, 0), 5);
    double fx, fy;
    // The foot of (0, 2) on the diagonal is (1, 1), inside the segment's box, hence 1.
    EXPECT_EQ(FootOfPerpendicular(0, 0, 4, 4, 0, 2, &fx, &fy), 1);
    EXPECT_DOUBLE_EQ(fx, 1);
    EXPECT_DOUBLE_EQ(fy, 1);
    EXPECT_EQ(FootOfPerpendicular(0, 0, 0, 4, 3, 2, &fx, &fy), 0); // zero width: never inside
    EXPECT_DOUBLE_EQ(fx, 0);
    EXPECT_DOUBLE_EQ(fy, 2);
    EXPECT_EQ(IsInBox(1, 1, 0, 0, 2, 2), 1);
    // A point on the edge x = 2 counts as outside.
    EXPECT_EQ(IsInBox(2, 1, 0, 0, 2, 2), 0);
    double rx, ry;
    RotateVector(1, 0, 90, &rx, &ry);
    EXPECT_NEAR(rx, 0, 1e-6);
    EXPECT_NEAR(ry, -1, 1e-6);
    RotateVector(1, 0, 200, &rx, &ry);
    EXPECT_LT(rx, 0);
    EXPECT_LT(ry, 0);
}

} // namespace
