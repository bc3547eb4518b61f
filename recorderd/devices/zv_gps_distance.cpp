// Trip distance: the plane method projects each fix (WGS-84 shifted to
// Bessel 1841) onto Transverse Mercator zone 52 and takes the straight step;
// the ellipsoid method takes one pass of Vincenty's inverse formula.
#include "zv_gps_distance.h"

#include "zv_config.h"
#include "zv_gps_thr.h"

#include <cmath>

// 0 uses the plane where the fix allows it; any other value uses the ellipsoid everywhere.
int g_gps_dist_method = 0;
// Sum of whole-metre steps since the last reset.
uint32_t g_gps_dist_total = 0;

namespace {

const double kPi = 3.141592653589793;
struct Ellipsoid {
    double a, f, e2;
};
const Ellipsoid kWgs84 = {6378137.0, 0.0033528106647474805, 0.0066943799901413165};
const Ellipsoid kBessel = {6377397.155, 0.003342773182174806, 0.006674372231802145};
// Zone 52 has its central meridian at 52 * 6 - 183 = 129 degrees east. A plane step above
// STEP_MAX_M is treated as a jump and not counted.
enum { TM_ZONE = 52, STEP_MAX_M = 50000 };
// The plane covers its zone's neighbourhood only: north, 129 E +- 9 degrees.
const double kPlaneLonMin = 120.0, kPlaneLonMax = 138.0;

// Zeros mean "no earlier fix": both plane coordinates for the plane method, either angle for the
// ellipsoid method. The next step then starts from the present fix and yields 0.
struct DistState {
    double prev_e = 0, prev_n = 0;
    int prev_step = -1;
    double prev_lat = 0, prev_lon = 0; // decimal degrees, ellipsoid method
};
DistState g_dist;

// Length in metres along the meridian from the equator to phi, in radians, as a series in the
// eccentricity. The zone's scale factor is not included; tm_project() applies it.
double meridian_arc(const Ellipsoid &el, double phi)
{
    double e2 = el.e2, e4 = e2 * e2, e6 = e4 * e2, e8 = e6 * e2;
    return el.a * ((1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256 - 175 * e8 / 16384) * phi -
                   (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024 + 105 * e8 / 4096) * sin(2 * phi) +
                   (15 * e4 / 256 + 45 * e6 / 1024 + 525 * e8 / 16384) * sin(4 * phi) -
                   (35 * e6 / 3072 + 175 * e8 / 12288) * sin(6 * phi) + (315 * e8 / 131072) * sin(8 * phi));
}

double to_radians_ddmm(uint16_t whole, double frac)
{
    // whole holds degrees and minutes together and frac is a part of a minute. 3730 and 0.5 give
    // 37 + 30/60 + 0.5/60, about 37.5083 degrees.
    double deg = whole / 100 + (whole % 100) / 60.0 + frac * 60.0 / 3600.0;
    return deg * kPi / 180.0;
}

int ellipsoid_step(void)
{
    double lon = 0, lat = 0;
    ddmm_to_degrees(g_gps.lon, g_gps.lat, &lon, &lat);
    if (g_dist.prev_lat == 0 || g_dist.prev_lon == 0) {
        g_dist.prev_lat = lat;
        g_dist.prev_lon = lon;
    }
    // The cast drops the part below a metre, and the anchor moves to the new fix all the same.
    int step = (int)vincenty_distance(g_dist.prev_lat, g_dist.prev_lon, lat, lon);
    g_dist.prev_lat = lat;
    g_dist.prev_lon = lon;
    return step;
}

bool near_plane_zone(void)
{
    double lon = 0, lat = 0;
    ddmm_to_degrees(g_gps.lon, g_gps.lat, &lon, &lat);
    // Latitude 0 is refused too, so an empty position goes to the ellipsoid method.
    return lat > 0 && lon >= kPlaneLonMin && lon <= kPlaneLonMax;
}

} // namespace

void gps_distance_reset(void)
{
    g_dist = DistState();
    g_gps_dist_total = 0;
}

// Adds one step per call to the total and publishes it to the context, if there is one. The method
// is chosen again for each fix, so leaving the plane's area switches to the ellipsoid without a
// setting.
void gps_distance_step(tarnel_t *ctx)
{
    int step;
    if (g_gps_dist_method == 0 && near_plane_zone()) {
        step = gps_tm_step();
    } else {
        step = ellipsoid_step();
        // Back in the zone the plane starts afresh.
        g_dist.prev_e = g_dist.prev_n = 0;
    }
    if (step > 0)
        g_gps_dist_total += (uint32_t)step;
    // Tenths of a kilometre: 12345 m gives 123. With the other display unit this is divided by
    // 1.609 and cut to 76, tenths of a mile.
    int d = (int)(g_gps_dist_total / 100.0);
    const CONFIG_DATA *cfg = ctx ? ctx->p_sys_config : nullptr;
    if (cfg && zv_settings_read(cfg->speed_disp_unit))
        d = (int)(d / 1.609);
    if (ctx)
        ctx->gps_distance = d;
}

void gps_tm_position(double *easting, double *northing)
{
    double lat = to_radians_ddmm(g_gps.lat_whole, g_gps.lat_frac);
    double lon = to_radians_ddmm(g_gps.lon_whole, g_gps.lon_frac);
    double blat, blon, bh;
    // The shift must come before the projection, which is done on the Bessel ellipsoid.
    molodensky(0, lat, lon, 0, &blat, &blon, &bh);
    int zone = TM_ZONE;
    // The zone is forced, so coordinates stay continuous when a trip crosses a zone border; with a
    // computed zone the easting would jump there.
    tm_project(TM_BESSEL, blat, blon, &zone, northing, easting, 1);
}

// Distance in whole metres from the previous plane fix. After a jump of 60 km this call returns 0,
// and the next one takes its own fix as the anchor and also returns 0. Counting resumes on the
// third.
int gps_tm_step(void)
{
    double e = 0, n = 0;
    gps_tm_position(&e, &n);
    if ((g_dist.prev_e == 0 && g_dist.prev_n == 0) || g_dist.prev_step > STEP_MAX_M) {
        g_dist.prev_e = e;
        g_dist.prev_n = n;
    }
    int step = (int)sqrt((e - g_dist.prev_e) * (e - g_dist.prev_e) + (n - g_dist.prev_n) * (n - g_dist.prev_n));
    // Stored before the limit is applied, since the next call needs to see the jump.
    g_dist.prev_step = step;
    g_dist.prev_e = e;
    g_dist.prev_n = n;
    return step > STEP_MAX_M ? 0 : step;
}

// Shifts a position in radians and metres between the two ellipsoids: direction 0 goes from WGS-84
// to Bessel, any other value goes back. The way back swaps the source and flips every sign, so a
// round trip is close but not exact.
void molodensky(int direction, double lat, double lon, double h, double *lat_out, double *lon_out, double *h_out)
{
    const Ellipsoid &src = direction == 0 ? kWgs84 : kBessel;
    double sign = direction == 0 ? 1.0 : -1.0;
    double dx = 146 * sign, dy = -507 * sign, dz = -687 * sign;
    double da = -739.845 * sign, df = -1.0037482572674596e-5 * sign;
    double sp = sin(lat), cp = cos(lat), sl = sin(lon), cl = cos(lon);
    double w = 1 - src.e2 * sp * sp;
    // The radius of curvature across the meridian, and below it the one along the meridian.
    double rn = src.a / sqrt(w);
    double rm = src.a * (1 - src.e2) / (w * sqrt(w));
    double dlat = (-dx * sp * cl - dy * sp * sl + dz * cp + da * (rn * src.e2 * sp * cp) / src.a +
                   df * (rm / (1 - src.f) + rn * (1 - src.f)) * sp * cp) /
                  (rm + h);
    // Divides by the cosine of the latitude, so the input must not be a pole.
    double dlon = (-dx * sl + dy * cl) / ((rn + h) * cp);
    double dh = dx * cp * cl + dy * cp * sl + dz * sp - da * src.a / rn + df * (1 - src.f) * rn * sp * sp;
    *lat_out = lat + dlat;
    *lon_out = lon + dlon;
    *h_out = h + dh;
}

// Takes radians and returns metres. With zone_given set, *zone is an input and must hold a valid
// zone; otherwise it is computed and written back. For 127 degrees east that is 31 + 21 = 52.
void tm_project(int ellipsoid, double lat, double lon, int *zone, double *northing, double *easting, int zone_given)
{
    const Ellipsoid &el = ellipsoid == TM_BESSEL ? kBessel : kWgs84;
    if (!zone_given) {
        int z = 31 + (int)(lon * 180.0 / kPi / 6.0);
        *zone = z < 1 ? 1 : z > 60 ? 60 : z;
    }
    const double k0 = 0.9996;
    double ep2 = el.e2 / (1 - el.e2);
    double lon0 = (*zone * 6 - 183) * kPi / 180.0;
    double sp = sin(lat), cp = cos(lat), tp = tan(lat);
    double n = el.a / sqrt(1 - el.e2 * sp * sp);
    // a is the distance from the central meridian, scaled by cos(lat). Both series below are in
    // powers of it, so accuracy falls as the point moves away from the zone.
    double t = tp * tp, c = ep2 * cp * cp, a = cp * (lon - lon0);
    double a2 = a * a, a3 = a2 * a, a4 = a3 * a, a5 = a4 * a, a6 = a5 * a, a7 = a6 * a, a8 = a7 * a;
    *easting = k0 * n *
                   (a + (1 - t + c) * a3 / 6 + (5 - 18 * t + t * t + 72 * c - 58 * ep2) * a5 / 120 +
                    (61 - 479 * t + 179 * t * t - t * t * t) * a7 / 5040) +
               500000.0;
    *northing = k0 * (meridian_arc(el, lat) +
                      n * tp *
                          (a2 / 2 + (5 - t + 9 * c + 4 * c * c) * a4 / 24 +
                           (61 - 58 * t + t * t + 600 * c - 330 * ep2) * a6 / 720 +
                           (1385 - 3111 * t + 543 * t * t - t * t * t) * a8 / 40320));
    // Keeps northings south of the equator positive.
    if (lat < 0)
        *northing += 10000000.0;
}

// Longitude comes first here, while vincenty_distance() takes latitude first. 12730.5 splits into
// 127 degrees and 30.5 minutes, about 127.5083.
void ddmm_to_degrees(double lon, double lat, double *lon_deg, double *lat_deg)
{
    *lon_deg = (int)(lon / 100) + (lon - (int)(lon / 100) * 100) / 60.0;
    *lat_deg = (int)(lat / 100) + (lat - (int)(lat / 100) * 100) / 60.0;
}

// Uses the plain longitude difference where the full method would iterate, which suits the short
// steps between fixes. Degrees in, metres out.
double vincenty_distance(double lat1, double lon1, double lat2, double lon2)
{
    const double d2r = kPi / 180.0;
    double l = (lon2 - lon1) * d2r;
    double u1 = atan(0.9966471893 * tan(lat1 * d2r));
    double u2 = atan(0.9966471893 * tan(lat2 * d2r));
    double su1 = sin(u1), cu1 = cos(u1), su2 = sin(u2), cu2 = cos(u2);
    double sl = sin(l), cl = cos(l);
    double sin_s = sqrt((cu2 * sl) * (cu2 * sl) + (cu1 * su2 - su1 * cu2 * cl) * (cu1 * su2 - su1 * cu2 * cl));
    // Equal points would divide by zero below.
    if (sin_s == 0)
        return 0;
    double cos_s = su1 * su2 + cu1 * cu2 * cl;
    double sigma = atan2(sin_s, cos_s);
    double sin_a = cu1 * cu2 * sl / sin_s;
    double cos2a = 1 - sin_a * sin_a;
    double cos2sm = cos2a != 0 ? cos_s - 2 * su1 * su2 / cos2a : 0;
    double u_2 = cos2a * 272331607433.1797 / 40408299983335.82;
    double A = 1 + u_2 / 16384 * (4096 + u_2 * (-768 + u_2 * (320 - 175 * u_2)));
    double B = u_2 / 1024 * (256 + u_2 * (-128 + u_2 * (74 - 47 * u_2)));
    double ds = B * sin_s *
                (cos2sm + B / 4 *
                              (cos_s * (-1 + 2 * cos2sm * cos2sm) -
                               B / 6 * cos2sm * (-3 + 4 * sin_s * sin_s) * (-3 + 4 * cos2sm * cos2sm)));
    return 6356752.31414091 * A * (sigma - ds);
}

void gps_split_whole(double v, uint16_t *whole, double *frac)
{
    // Values outside the range of uint16_t, and those not above 0, give a whole part of 0 and
    // leave the full value in the fraction. 3730.5 gives 3730 and 0.5.
    unsigned w = v > 0.0 && v < 65536.0 ? (unsigned)v : 0;
    *whole = (uint16_t)w;
    *frac = v - (double)w;
}

// The parts are simply added, so a negative angle needs the sign on all three.
double dms_to_radians(double degrees, double minutes, double seconds)
{
    return (degrees + minutes / 60.0 + seconds / 3600.0) * kPi / 180.0;
}

// Direction in degrees at the first point along the great circle, clockwise from north. The arc
// cosine covers only 0 to 180, so a westward step is mirrored: 90 becomes 270. Coinciding points
// give 0.
double gps_initial_bearing(double lat1, double lon1, double lat2, double lon2)
{
    const double to_rad = 0.01745328888888889, to_deg = 57.29579143313326;
    double p1 = lat1 * to_rad, p2 = lat2 * to_rad, dl = (lon2 - lon1) * to_rad;
    double east = sin(dl) * cos(p2);
    double north = cos(p1) * sin(p2) - sin(p1) * cos(p2) * cos(dl);
    double len = sqrt(east * east + north * north);
    if (len == 0.0)
        return 0.0;
    double c = north / len;
    // Rounding can push c just past 1, where acos would return NaN.
    double b = acos(c > 1.0 ? 1.0 : c < -1.0 ? -1.0 : c) * to_deg;
    return east < 0.0 ? 360.0 - b : b;
}
