// Trip distance from consecutive GPS fixes: a Transverse Mercator plane near
// the home zone, the ellipsoid elsewhere.
#pragma once
#include "devices.h"

#include <cstdint>

enum { TM_WGS84 = 0, TM_BESSEL = 1 };

// 0 plane method, 1 ellipsoid method (chosen once at GPS start).
extern int g_gps_dist_method;
// Running total in metres since start-up.
extern uint32_t g_gps_dist_total;

void gps_distance_reset(void);
// Adds the step of the current fix and updates gps_distance.
void gps_distance_step(tarnel_t *ctx);
int gps_tm_step(void);
void gps_tm_position(double *easting, double *northing);
void molodensky(int direction, double lat, double lon, double h, double *lat_out, double *lon_out, double *h_out);
void tm_project(int ellipsoid, double lat, double lon, int *zone, double *northing, double *easting, int zone_given);
void ddmm_to_degrees(double lon, double lat, double *lon_deg, double *lat_deg);
double vincenty_distance(double lat1, double lon1, double lat2, double lon2);
// A coordinate's whole part (16 bits: ddmm or dddmm) and its fraction.
void gps_split_whole(double v, uint16_t *whole, double *frac);
// Degrees, minutes and seconds to radians.
double dms_to_radians(double degrees, double minutes, double seconds);
// The great-circle initial bearing from fix 1 to fix 2 (decimal degrees in),
// 0 to 360 degrees; 0 for equal points.
double gps_initial_bearing(double lat1, double lon1, double lat2, double lon2);
