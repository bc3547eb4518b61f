// nmea_route: writes a drive as NMEA epochs (GGA, RMC and a GSV, one epoch a
// second) with correct checksums, for the simulated GPS receiver.
//
//   nmea_route [--start LAT,LON] [--heading DEG] [--kmh SPEED] [--seconds N]
//              [--utc YYMMDDhhmmss] [--gn-after S] [--bad-every K]
//
// --gn-after S switches to the GN talker after S seconds; --bad-every K adds,
// every K epochs, an RMC with a far-away position and a wrong checksum, which
// a receiver of the data must ignore.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

struct Route {
    double lat = 37.5, lon = 127.0, heading = 45.0, kmh = 60.0;
    int seconds = 300, gn_after = -1, bad_every = 0;
    time_t start = 1765785600; // 2025-12-15 08:00:00 UTC
};

std::string with_checksum(const std::string &body, bool wrong = false)
{
    unsigned sum = 0;
    for (char c : body)
        sum ^= (unsigned char)c;
    if (wrong)
        sum ^= 0x5A;
    char tail[8];
    snprintf(tail, sizeof(tail), "*%02X\r\n", sum);
    return "$" + body + tail;
}

// ddmm.mmmm and the hemisphere letter.
std::string ddmm(double deg, int width, char pos, char neg)
{
    char buf[32];
    double a = fabs(deg);
    int d = (int)a;
    snprintf(buf, sizeof(buf), "%0*d%07.4f,%c", width, d, (a - d) * 60.0, deg < 0 ? neg : pos);
    return buf;
}

bool parse_args(int argc, char **argv, Route *r)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--start" && sscanf(v.c_str(), "%lf,%lf", &r->lat, &r->lon) == 2)
            continue;
        if (k == "--heading")
            r->heading = atof(v.c_str());
        else if (k == "--kmh")
            r->kmh = atof(v.c_str());
        else if (k == "--seconds")
            r->seconds = atoi(v.c_str());
        else if (k == "--gn-after")
            r->gn_after = atoi(v.c_str());
        else if (k == "--bad-every")
            r->bad_every = atoi(v.c_str());
        else if (k == "--utc") {
            struct tm t = {};
            if (!strptime(v.c_str(), "%y%m%d%H%M%S", &t))
                return false;
            r->start = timegm(&t);
        } else
            return false;
    }
    return argc % 2 == 1;
}

void epoch(const Route &r, int s, double lat, double lon)
{
    time_t now = r.start + s;
    struct tm t;
    gmtime_r(&now, &t);
    char hms[16], dmy[16], body[256];
    strftime(hms, sizeof(hms), "%H%M%S.00", &t);
    strftime(dmy, sizeof(dmy), "%d%m%y", &t);
    const char *tk = (r.gn_after >= 0 && s >= r.gn_after) ? "GN" : "GP";
    std::string la = ddmm(lat, 2, 'N', 'S'), lo = ddmm(lon, 3, 'E', 'W');
    snprintf(body, sizeof(body), "%sGGA,%s,%s,%s,1,08,0.9,45.0,M,20.0,M,,", tk, hms, la.c_str(), lo.c_str());
    fputs(with_checksum(body).c_str(), stdout);
    snprintf(body, sizeof(body), "GPGSV,1,1,04,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45");
    fputs(with_checksum(body).c_str(), stdout);
    snprintf(body, sizeof(body), "%sRMC,%s,A,%s,%s,%.1f,%.1f,%s,,,A", tk, hms, la.c_str(), lo.c_str(), r.kmh / 1.852,
             r.heading, dmy);
    fputs(with_checksum(body).c_str(), stdout);
    if (r.bad_every > 0 && s % r.bad_every == r.bad_every - 1) {
        std::string fla = ddmm(-lat, 2, 'N', 'S'), flo = ddmm(lon - 90, 3, 'E', 'W');
        snprintf(body, sizeof(body), "%sRMC,%s,A,%s,%s,%.1f,%.1f,%s,,,A", tk, hms, fla.c_str(), flo.c_str(), 150.0,
                 r.heading, dmy);
        fputs(with_checksum(body, true).c_str(), stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    Route r;
    if (!parse_args(argc, argv, &r)) {
        fprintf(stderr, "usage: nmea_route [--start LAT,LON] [--heading DEG] [--kmh SPEED] [--seconds N]\n"
                        "                  [--utc YYMMDDhhmmss] [--gn-after S] [--bad-every K]\n");
        return 2;
    }
    const double m_per_deg = 111320.0, pi = 3.141592653589793;
    double lat = r.lat, lon = r.lon, step = r.kmh / 3.6;
    for (int s = 0; s < r.seconds; ++s) {
        epoch(r, s, lat, lon);
        lat += step * cos(r.heading * pi / 180) / m_per_deg;
        lon += step * sin(r.heading * pi / 180) / (m_per_deg * cos(lat * pi / 180));
    }
    return 0;
}
