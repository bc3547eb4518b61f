// The inverse of tslib's linear calibration, for feeding screen points to a
// panel that reports raw values.
#include "platform/touch_feed.h"

#include <cmath>
#include <sstream>

bool pointercal_inverse(const std::string &cal, int x, int y, int *rx, int *ry)
{
    std::istringstream in(std::string(cal.c_str())); // up to the NUL
    long long a, b, c, d, e, f, s;
    if (!(in >> a >> b >> c >> d >> e >> f >> s) || s == 0)
        return false;
    double det = (double)a * e - (double)b * d;
    if (det == 0)
        return false;
    double u = (double)x * s - c, v = (double)y * s - f;
    int bx = (int)lround((u * e - b * v) / det), by = (int)lround((a * v - d * u) / det);
    // tslib divides with truncation: take the nearby raw point that lands
    // exactly on the pixel when there is one.
    *rx = bx;
    *ry = by;
    for (int dy = -3; dy <= 3; dy++)
        for (int dx = -3; dx <= 3; dx++) {
            long long px = (c + a * (bx + dx) + b * (by + dy)) / s, py = (f + d * (bx + dx) + e * (by + dy)) / s;
            if (px == x && py == y) {
                *rx = bx + dx;
                *ry = by + dy;
                return true;
            }
        }
    return true;
}
