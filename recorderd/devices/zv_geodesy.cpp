/*
 * Computes distances and angles between positions in degrees, and a few plane-geometry results,
 * without keeping any state. GetLocalDistance() is the cheap flat measure and
 * GetEllipsoidDistance() the iterated one, both in metres. The angle helpers share wrap360(),
 * which also accepts negative input.
 */
#include "zv_geodesy.h"

#include <cmath>

namespace {

const double kPi = 3.141592653589793;
const double kEquator = 6378137.0;
const double kPolar = 6356752.31424518;
const double kFlat = 0.0033528106647473664;

// Whole degrees into 0..359 for any int (adding 1800 once is not enough
// below -1800).
int wrap360(int a)
{
    int r = a % 360;
    return r < 0 ? r + 360 : r;
}

} // namespace

// Treats both differences as straight legs of a right triangle. A latitude step of 0.001 degrees
// alone gives about 111.3 m.
double GetLocalDistance(double lon1, double lat1, double lon2, double lat2)
{
    // The cosine of the latitude difference (not of the latitude): the
    // engine's thresholds were set on this measure.
    double dlat = std::fabs(lat1 - lat2) * kPi / 180.0;
    double y = dlat * kEquator;
    double x = std::fabs(lon1 - lon2) * kPi / 180.0 * kEquator * std::cos(dlat);
    return std::sqrt(x * x + y * y);
}

// Clockwise from north, cut to whole degrees, and taken from the plain degree differences without
// scaling longitude by latitude. A step of 1 east and 2 south gives 180 - 26.57, so 153. Due north
// leaves through the last branch as 360, while two equal points give 0.
int GetBearing(double lon1, double lat1, double lon2, double lat2)
{
    double dlat = lat2 - lat1, dlon = lon2 - lon1;
    if (dlat == 0 && dlon == 0)
        return 0;
    double r = dlat == 0 ? 15728639.0 : std::fabs(dlon / dlat);
    const double pi_f = 3.1415927410125732, two_pi_f = 6.2831854820251465;
    double a;
    if (dlat == 0)
        a = dlon > 0 ? 1.5707963705062866 : 4.71238899230957;
    else if (dlon > 0 && dlat > 0)
        a = std::atan(r);
    else if (dlon >= 0 && dlat < 0)
        a = pi_f - std::atan(r);
    else if (dlon < 0 && dlat < 0)
        a = pi_f + std::atan(r);
    else
        a = two_pi_f - std::atan(r);
    return (int)((float)a * 57.29578f);
}

// The smaller angle, 0 to 180, for a difference of either sign: 350 gives 10 and -190 gives 170.
int AngleDiff(int a)
{
    int r = wrap360(a);
    return r <= 180 ? r : 360 - r;
}

// Keeps the direction, unlike AngleDiff(): from b clockwise to a, so 10 against 350 gives 20 and
// the reverse gives 340.
int AngleDiffDirected(int a, int b) { return wrap360(a - b); }

int NormalizeAngle(int a)
{
    // 360 is let through unchanged, so a result may be 360 as well as 0; 361 becomes 1.
    if (a >= 0 && a <= 360)
        return a;
    return wrap360(a);
}

double GetEllipsoidDistance(double lon1, double lat1, double lon2, double lat2)
{
    if (lat1 < -90 || lat1 > 90 || lat2 < -90 || lat2 > 90)
        return -1;
    const double d2r = 0.0174532925199433, half_pi = 1.5707963266948965;
    double p1 = lat1 * d2r, p2 = lat2 * d2r;
    // half_pi is slightly less than a quarter turn. A latitude at the pole is pulled back to it,
    // with its sign kept, so that the tangent below stays finite.
    if (std::fabs(std::fabs(p1) - kPi / 2) < 1e-10)
        p1 = std::sin(p1) * half_pi;
    if (std::fabs(std::fabs(p2) - kPi / 2) < 1e-10)
        p2 = std::sin(p2) * half_pi;
    double u1 = std::atan((1 - kFlat) * std::tan(p1)), u2 = std::atan((1 - kFlat) * std::tan(p2));
    double su1 = std::sin(u1), cu1 = std::cos(u1), su2 = std::sin(u2), cu2 = std::cos(u2);
    // Folded to the shorter way round: 179 and -179 differ by 358 degrees, which becomes 2.
    double L = std::fabs(std::fmod(lon2 * d2r, 2 * kPi) - std::fmod(lon1 * d2r, 2 * kPi));
    if (L > kPi)
        L = 2 * kPi - L;
    double lambda = L, sin_s = 0, cos_s = 1, sigma = 0, cos2a = 1, cos2sm = 0;
    // Refines lambda for a fixed 50 rounds without testing for convergence, and leaves early only
    // if lambda passes half a turn.
    for (int i = 0; i < 50 && lambda <= kPi; i++) {
        double sl = std::sin(lambda), cl = std::cos(lambda);
        double t = cu1 * su2 - su1 * cu2 * cl;
        sin_s = std::sqrt(cu2 * sl * cu2 * sl + t * t);
        // Has to come before the division by sin_s below.
        if (sin_s == 0)
            return 0; // the same point
        cos_s = su1 * su2 + cu1 * cu2 * cl;
        sigma = std::atan2(sin_s, cos_s);
        double sin_a = cu1 * cu2 * sl / sin_s;
        cos2a = 1 - sin_a * sin_a;
        // Along the equator cos²α is 0 and so is cos 2σm.
        cos2sm = cos2a != 0 ? cos_s - 2 * su1 * su2 / cos2a : 0;
        double C = kFlat / 16 * cos2a * (4 + kFlat * (4 - 3 * cos2a));
        lambda = L + (1 - C) * kFlat * sin_a * (sigma + C * sin_s * (cos2sm + C * cos_s * (2 * cos2sm * cos2sm - 1)));
    }
    // The squared second eccentricity times cos²α; it feeds the two series that correct the arc
    // for the flattening.
    double u_2 = cos2a * 272331606107.54688 / 40408299984661.45;
    double A = 1 + u_2 / 16384 * (4096 + u_2 * (-768 + u_2 * (320 - 175 * u_2)));
    double B = u_2 / 1024 * (256 + u_2 * (-128 + u_2 * (74 - 47 * u_2)));
    double ds = B * sin_s *
                (cos2sm + B / 4 *
                              (cos_s * (2 * cos2sm * cos2sm - 1) -
                               B / 6 * cos2sm * (4 * sin_s * sin_s - 3) * (4 * cos2sm * cos2sm - 3)));
    return kPolar * A * (sigma - ds);
}

double PlaneDistance(double x1, double y1, double x2, double y2)
{
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

// Measures to the endless line through the two points, not to the segment. If they coincide there
// is no direction, and the distance to that point is returned.
double PointLineDistance(double x, double y, double x1, double y1, double x2, double y2)
{
    double len = PlaneDistance(x1, y1, x2, y2);
    if (len == 0)
        return PlaneDistance(x, y, x1, y1);
    return std::fabs((x2 - x1) * (y1 - y) - (x1 - x) * (y2 - y1)) / len;
}

int FootOfPerpendicular(double x1, double y1, double x2, double y2, double x, double y, double *fx, double *fy)
{
    if (x1 == x2) {
        *fx = x1;
        *fy = y;
    } else if (y1 == y2) {
        *fx = x;
        *fy = y1;
    } else {
        // The slope needs x1 and x2 to differ, so upright and level lines are handled above. For
        // (0,0)-(2,2) and the point (0,2) the foot is (1,1).
        double m = (y2 - y1) / (x2 - x1);
        *fx = (m * m * x1 + m * (y - y1) + x) / (m * m + 1);
        *fy = m * (*fx - x1) + y1;
    }
    return std::fmin(x1, x2) <= *fx && *fx < std::fmax(x1, x2) && std::fmin(y1, y2) <= *fy && *fy < std::fmax(y1, y2);
}

// The corners may come in either order. A point exactly on an edge is outside.
int IsInBox(double x, double y, double x1, double y1, double x2, double y2)
{
    return std::fmin(x1, x2) < x && x < std::fmax(x1, x2) && std::fmin(y1, y2) < y && y < std::fmax(y1, y2);
}

// Sizes come from the rotation formula, signs from the quadrant of the angle alone. A vector along
// +y turns clockwise: (0,10) by 120 degrees gives about (8.66,-5).
void RotateVector(double x, double y, int degrees, double *rx, double *ry)
{
    double rad = (float)(degrees * 0.017453292f);
    *rx = std::fabs(std::cos(rad) * x - std::sin(rad) * y);
    *ry = std::fabs(std::cos(rad) * y + std::sin(rad) * x);
    int q = wrap360(degrees);
    if (q >= 90 && q < 180)
        *ry = -*ry;
    else if (q >= 180 && q < 270) {
        *rx = -*rx;
        *ry = -*ry;
    } else if (q >= 270)
        *rx = -*rx;
}
