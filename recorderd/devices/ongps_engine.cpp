/*
 * Turns GPS RMC sentences into camera alerts from a record database held in memory. InitializeLib
 * comes first; then ParseRMC stores valid positions and, above 8 km/h, drives the search, which
 * scans a window of up to 201 records and fills five slots. The sound and display functions read
 * those slots and change them as they report. State lives in the single g_eng, which has no lock.
 * Positions are in degrees, records and slots in arc-seconds.
 */
#include "ongps_engine.h"

#include "cbb_log.h"
#include "ongps_camdb.h"
#include "zv_geodesy.h"
#include "zv_gps_thr.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

namespace {

struct LastPoint {
    double lon, lat;
    int speed, course;
    int64_t time;
};

struct Engine {
    std::vector<uint8_t> db;
    long pos;
    int count; // records present (the header's count cut to the file)
    char version[CAMDB_VERSION_LEN + 1];
    std::vector<OnGpsCamera> window;
    int window_start, window_len, centre;
    // After sort_slots the used slots fill 0 to active - 1, and the reporting loops rely on that.
    OnGpsSlot slots[ONGPS_SLOTS];
    int active;
    double last_lon, last_lat; // arc-seconds
    int need_search;
    int cur_kind, cur_sub, cur_limit;
    int alternation;
    long speed_sum;
    std::atomic<int> fixes; // read by other threads while the GPS thread counts
    int quiet;
    int tz_hours;
    OnGpsPosition position;
    LastPoint last_point;
    int last_course;
};
Engine g_eng;

const int kDirectional[] = {1, 2, 4, 5, 6, 7, 46, 48, 49, 50};

bool read_record(int i, OnGpsCamera *out)
{
    if (i < 0 || i >= g_eng.count)
        return false;
    long at = CAMDB_HEADER_SIZE + (long)CAMDB_RECORD_SIZE * i;
    if (at + CAMDB_RECORD_SIZE > (long)g_eng.db.size())
        return false;
    g_eng.pos = at;
    CamDbRecord r;
    memcpy(&r, &g_eng.db[at], sizeof(r));
    g_eng.pos += CAMDB_RECORD_SIZE;
    out->index = i;
    out->nKindCode = r.nKindCode;
    out->nSubCode = r.nSubCode;
    out->nRestrictSpeed = r.nRestrictSpeed;
    // Headings are stored divided by three, so a stored 30 means 90 degrees.
    out->entry_heading = r.entry_heading3 * 3;
    out->alert_lon = camdb_decode(r, CAMDB_ALERT_LON);
    out->alert_lat = camdb_decode(r, CAMDB_ALERT_LAT);
    out->cam_heading = r.cam_heading3 * 3;
    out->cam_lon = camdb_decode(r, CAMDB_CAM_LON);
    out->cam_lat = camdb_decode(r, CAMDB_CAM_LAT);
    out->flag = r.flag ? 1 : 0;
    out->nondirectional = IsDirectionalKind(r.nKindCode) ? 0 : 1;
    return true;
}

// An empty range or one above 201 records is refused and the old window stays. Reading stops at
// the first index past the database, so window_len can be smaller than the range.
void load_window(int start, int end)
{
    if (!(start < end && end - start <= ONGPS_WINDOW))
        return;
    g_eng.window_start = start;
    g_eng.window_len = 0;
    for (int i = start; i < end; i++) {
        if (!read_record(i, &g_eng.window[i - start]))
            break;
        g_eng.window_len++;
    }
}

// The last record's index that a window ending at the top may start from.
int top_start(void)
{
    int s = g_eng.count - ONGPS_WINDOW;
    return s < 0 ? 0 : s;
}

// Halves the range until lo is the last record south of lat, or 0, which needs records sorted by
// rising alert latitude. With 1000 records, lo 500 loads 400 to 600, while lo 950 is too near the
// top and loads the last full window, 799 to 999.
void initial_search(double lat)
{
    int n = g_eng.count;
    if (n <= 0)
        return;
    int lo = 0, hi = n;
    do {
        int mid = (lo + hi) / 2;
        OnGpsCamera c;
        read_record(mid, &c);
        if (c.alert_lat < lat)
            lo = mid;
        else
            hi = mid;
    } while (hi - lo > 1);
    int start;
    if (lo + 101 < n - 1) {
        start = lo - 100 < 0 ? 0 : lo - 100;
    } else if (n - ONGPS_WINDOW - 1 < 0) {
        g_eng.centre = 100;
        load_window(0, ONGPS_WINDOW);
        return;
    } else {
        start = top_start();
    }
    g_eng.centre = (2 * start + ONGPS_WINDOW) / 2;
    load_window(start, start + ONGPS_WINDOW);
}

double local_distance_as(double lon1, double lat1, double lon2, double lat2)
{
    return GetLocalDistance(lon1 / 3600.0, lat1 / 3600.0, lon2 / 3600.0, lat2 / 3600.0);
}

bool slot_active(const OnGpsSlot &s) { return s.cam.index >= 0 && s.cam.index < g_eng.count; }

void free_slot(OnGpsSlot &s)
{
    memset(&s, 0, sizeof(s));
    s.cam.index = -1;
}

// A nondirectional camera is passed beyond 300 m. A directional one is passed within 30 m, or once
// its bearing is more than 80 degrees off the course: course 90 and bearing 175 differ by 85.
bool slot_passed(const OnGpsSlot &s, double lon, double lat, int course)
{
    if (!slot_active(s))
        return false;
    double d = local_distance_as(lon, lat, s.cam.cam_lon, s.cam.cam_lat);
    if (s.cam.nondirectional)
        return d > 300.0;
    if (d < 30.0)
        return true;
    int b = GetBearing(lon, lat, s.cam.cam_lon, s.cam.cam_lat);
    return AngleDiff(b - course) > 80;
}

// Three passes put used slots before free ones, directional before nondirectional, then
// directional ones by rising distance. With D directional and N not, the slots N 50 m, free, D 400
// m, D 120 m end as D 120, D 400, N 50, free. Nondirectional ones are not sorted by distance.
void sort_slots(double lon, double lat)
{
    OnGpsSlot *s = g_eng.slots;
    int active = 0;
    for (int i = 0; i < ONGPS_SLOTS; i++) {
        if (slot_active(s[i])) {
            s[i].distance = ongps_metres(local_distance_as(lon, lat, s[i].cam.cam_lon, s[i].cam.cam_lat));
            active++;
        }
    }
    g_eng.active = active;
    for (int i = 0; i < ONGPS_SLOTS - 1; i++) {
        if (slot_active(s[i]))
            continue;
        for (int j = i + 1; j < ONGPS_SLOTS; j++) {
            if (slot_active(s[j])) {
                std::swap(s[i], s[j]);
                break;
            }
        }
    }
    auto directional = [&](int i) { return slot_active(s[i]) && !s[i].cam.nondirectional; };
    for (int i = 0; i < ONGPS_SLOTS - 1; i++) {
        if (!slot_active(s[i]) || !s[i].cam.nondirectional)
            continue;
        for (int j = i + 1; j < ONGPS_SLOTS; j++) {
            if (directional(j)) {
                std::swap(s[i], s[j]);
                break;
            }
        }
    }
    for (int i = 0; i < ONGPS_SLOTS - 1; i++) {
        if (!directional(i))
            continue;
        for (int j = i + 1; j < ONGPS_SLOTS; j++)
            if (directional(j) && s[i].distance > s[j].distance)
                std::swap(s[i], s[j]);
    }
}

// A camera that already has a slot keeps it unchanged, so staying near the alert point does not
// announce it again. With all five slots taken, a new camera is not entered.
void enter_camera(const OnGpsCamera &c)
{
    for (const OnGpsSlot &s : g_eng.slots)
        if (slot_active(s) && s.cam.cam_lon == c.cam_lon && s.cam.cam_lat == c.cam_lat &&
            s.cam.cam_heading == c.cam_heading)
            return;
    for (OnGpsSlot &s : g_eng.slots) {
        if (s.cam.index < 0) {
            s.cam = c;
            s.distance = 0;
            s.is_new = 1;
            s.released = 0;
            // Counted as active from now on (the sort recounts).
            return;
        }
    }
}

// Here at is the window position of the last record south of the vehicle; 20 to 180 is far enough
// from both edges. In a window of 400 to 600, position 181 is record 581, so a large database
// reloads 481 to 681.
void recentre(int at)
{
    if (at >= 20 && at <= 180)
        return;
    int n = g_eng.count;
    int k = at >= 0 && at < g_eng.window_len ? g_eng.window[at].index : 0;
    int start;
    if (k + 100 >= n - 1)
        start = top_start();
    else
        start = k - 100 < 0 ? 0 : k - 100;
    int end = n > ONGPS_WINDOW ? start + ONGPS_WINDOW : start + n;
    g_eng.centre = (start + end) / 2;
    load_window(start, end);
}

// The order matters: passed slots go first and can make room for new cameras, and the sort then
// updates distances and the active count. Recentring comes last because it overwrites the window
// being scanned.
void camera_search(double lon, double lat, int course)
{
    if (g_eng.active > 0) {
        for (OnGpsSlot &s : g_eng.slots) {
            if (!slot_passed(s, lon, lat, course))
                continue;
            // A nondirectional camera leaves without a report, while a directional one keeps its
            // slot until GetSoundReleaseInfo has reported it.
            if (s.cam.nondirectional)
                free_slot(s);
            else
                s.released = 1;
        }
    }
    int below = -1;
    for (int i = 0; i < g_eng.window_len; i++) {
        const OnGpsCamera &c = g_eng.window[i];
        double d = local_distance_as(c.alert_lon, c.alert_lat, lon, lat);
        // Entry needs the alert point within 50 m and the course within 39 degrees of the entry
        // heading: 120 against 90 passes, 130 does not.
        if (d < 50.0 && AngleDiff(c.entry_heading - course) <= 39)
            enter_camera(c);
        if (c.alert_lat < lat)
            below = i;
    }
    sort_slots(lon, lat);
    recentre(below);
}

// An invalid fix only counts and asks for a new search, because the vehicle may be far from the
// loaded window when the signal returns.
void fix_update(double lon, double lat, int status, int speed, int course)
{
    if (status != 1) {
        g_eng.need_search = 1;
        g_eng.fixes++;
        return;
    }
    g_eng.last_lon = lon * 3600.0;
    g_eng.last_lat = lat * 3600.0;
    if (g_eng.need_search) {
        initial_search(g_eng.last_lat);
        g_eng.need_search = 0;
    }
    camera_search(g_eng.last_lon, g_eng.last_lat, course);
    g_eng.speed_sum += speed;
    g_eng.fixes++;
}

// A clear is ignored while kind 1, sub 12 is current, so its limit outlives the camera's slot and
// GetDisplayInfo can go on checking the speed.
void set_current_alert(int kind, int sub, int limit)
{
    if (kind == 0 && sub == 0 && g_eng.cur_kind == 1 && g_eng.cur_sub == 12)
        return;
    g_eng.cur_kind = kind;
    g_eng.cur_sub = sub;
    g_eng.cur_limit = limit;
}

bool in_section(void) { return g_eng.cur_kind == 1 && g_eng.cur_sub == 12; }

// Even alternation steps sound the alarm.
bool alarm_step(void) { return g_eng.alternation++ % 2 == 0; }

} // namespace

// Resets the database and slots before opening the file, so after a failed open (result 0)
// searches find nothing. A file too short for the count still returns 1, with no records.
int InitializeLib(const char *path)
{
    Engine &e = g_eng;
    e.db.clear();
    e.pos = 0;
    e.count = 0;
    memset(e.version, 0, sizeof(e.version));
    e.window.assign(ONGPS_WINDOW, OnGpsCamera());
    e.window_start = e.window_len = e.centre = 0;
    for (OnGpsSlot &s : e.slots)
        free_slot(s);
    e.active = 0;
    e.need_search = 1;
    e.cur_kind = e.cur_sub = e.cur_limit = 0;
    e.alternation = 0;
    e.speed_sum = 0;
    e.fixes = 0;
    e.quiet = 0;
    FILE *f = path ? fopen(path, "rb") : nullptr;
    if (!f) {
        printf("%s(%d)::Failed to load datebase\n\n", "InitializeLib", __LINE__);
        return 0;
    }
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        e.db.insert(e.db.end(), buf, buf + n);
    fclose(f);
    if (e.db.size() >= 4) {
        uint32_t count;
        memcpy(&count, e.db.data(), 4);
        e.pos = 4;
        // A count larger than the file is cut to the records present.
        size_t present = e.db.size() < CAMDB_HEADER_SIZE ? 0 : (e.db.size() - CAMDB_HEADER_SIZE) / CAMDB_RECORD_SIZE;
        e.count = (int)(count < present ? count : present);
        if (e.db.size() >= 4 + CAMDB_VERSION_LEN) {
            memcpy(e.version, &e.db[4], CAMDB_VERSION_LEN);
            e.pos += CAMDB_VERSION_LEN;
        }
    }
    ongps_clear_position();
    return 1;
}

const char *GetDBVersion(void) { return g_eng.version; }

void ongps_clear_position(void)
{
    g_eng.tz_hours = 9;
    memset(&g_eng.position, 0, sizeof(g_eng.position));
    memset(&g_eng.last_point, 0, sizeof(g_eng.last_point));
}

const OnGpsPosition *ongps_position(void) { return &g_eng.position; }
int ongps_section_limit(void) { return g_eng.cur_limit; }
int GetActiveCount(void) { return g_eng.active; }
int ongps_record_count(void) { return g_eng.count; }

// Reports one slot per call, in slot order, and clears its mark so the same entry is not announced
// twice. The outputs stay untouched on 0.
int GetSoundNotiInfo(int *kind, int *sub, int *limit)
{
    for (int i = 0; i < g_eng.active; i++) {
        OnGpsSlot &s = g_eng.slots[i];
        if (!s.is_new)
            continue;
        *kind = s.cam.nKindCode;
        *sub = s.cam.nSubCode;
        *limit = s.cam.nRestrictSpeed;
        s.is_new = 0;
        return 1;
    }
    return 0;
}

// Frees one released slot per call. The sort closes the gap at once, otherwise loops over 0 to
// active - 1 could meet the free slot and miss a used one.
int GetSoundReleaseInfo(int *kind, int *sub)
{
    for (int i = 0; i < g_eng.active; i++) {
        OnGpsSlot &s = g_eng.slots[i];
        if (!s.released)
            continue;
        *kind = s.cam.nKindCode;
        *sub = s.cam.nSubCode;
        free_slot(s);
        sort_slots(g_eng.last_lon, g_eng.last_lat);
        if (!in_section())
            set_current_alert(0, 0, 0);
        return 1;
    }
    return 0;
}

// Needs room for five entries in list. The result is 10 (alarm), 20 (distance) or 30 (show), plus
// 1 when this call announces a camera; 40 is the section alarm. A bare 0 or 1 comes from a silent
// alarm step or quiet mode, and 0 also from having nothing to show.
int GetDisplayInfo(OnGpsDisplay *list, int *kind, int *sub, int *limit, double *distance, double lon, double lat)
{
    int speed = g_eng.position.speed;
    if (g_eng.active == 0) {
        if (in_section() && speed > g_eng.cur_limit)
            return alarm_step() ? RESULT_CAMERA_SECTION : 0;
        return 0;
    }
    for (int i = 0; i < g_eng.active; i++) {
        const OnGpsSlot &s = g_eng.slots[i];
        list[i] = OnGpsDisplay{s.cam.nKindCode, s.cam.nSubCode,  s.cam.nRestrictSpeed, s.cam.cam_lon,
                               s.cam.cam_lat,   s.distance,      s.cam.nondirectional};
    }
    int k = 0, sc = 0, l = 0;
    int n = GetSoundNotiInfo(&k, &sc, &l);
    if (n == 1) {
        *kind = k;
        *sub = sc;
        *limit = l;
        set_current_alert(k, sc, l);
    }
    *distance = GetLocalDistance(list[0].cam_lon / 3600.0, list[0].cam_lat / 3600.0, lon, lat);
    if (!IsDistanceKind(list[0].nKindCode)) {
        if (g_eng.quiet)
            return n;
        int result = n == 1 ? RESULT_CAMERA_SEARCH_SHOW : RESULT_CAMERA_SHOW;
        printf("%s(%d)::nResult: %d\n\n", "GetDisplayInfo", __LINE__, result);
        return result;
    }
    // Slot 0 alone decides the alarm. While the speed stays above its limit the steps alternate,
    // so calls without a new camera return 10, 0, 10.
    if (speed > list[0].nRestrictSpeed && IsSpeedLimitKind(list[0].nKindCode, list[0].nSubCode)) {
        if (alarm_step())
            return n == 1 ? RESULT_CAMERA_SEARCH_ALRAM : RESULT_CAMERA_ALRAM;
        return n;
    }
    return n == 1 ? RESULT_CAMERA_SEARCH_DIST : RESULT_CAMERA_DIST;
}

namespace {

// Field splitting of an RMC sentence: the field handlers see each field
// once its closing comma is reached.
struct RmcFields {
    double lat, lon;
    int status, speed, course;
    int hh, mi, ss, dd, mo, yy;
};

bool two_digits(const char *p, int *out)
{
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9')
        return false;
    *out = (p[0] - '0') * 10 + (p[1] - '0');
    return true;
}

// ddmm.mmmm (deg_len 2) or dddmm.mmmm (3): refused when short or not a number.
bool coordinate(const char *f, int deg_len, double *out)
{
    double whole;
    if ((int)strlen(f) < deg_len + 2 || !nmea_number(f, &whole) || !nmea_coord_ok(whole, deg_len == 2 ? 90 : 180))
        return false;
    char deg[4] = {0};
    memcpy(deg, f, deg_len);
    double minutes = strtod(f + deg_len, nullptr);
    *out = atoi(deg) + minutes / 60.0;
    return true;
}

// Returns false to refuse the whole sentence. Fields must come in order: a hemisphere letter sets
// the sign of the coordinate before it, and the course looks at the speed.
bool rmc_field(int i, char *f, RmcFields *r)
{
    size_t len = strlen(f);
    double v = 0;
    switch (i) {
    case 0:
        if (strcmp(f, "$GPRMC") != 0 && strcmp(f, "$GNRMC") != 0)
            return false;
        f[2] = 'P';
        return true;
    case 1:
        return (len == 9 || len == 10) && two_digits(f, &r->hh) && two_digits(f + 2, &r->mi) &&
               two_digits(f + 4, &r->ss);
    case 2:
        r->status = f[0] == 'A' ? 1 : 0;
        return len == 1;
    case 3:
        return coordinate(f, 2, &r->lat);
    case 4:
        if (len != 1)
            return false;
        if (f[0] != 'N')
            r->lat = -r->lat;
        return true;
    case 5:
        return coordinate(f, 3, &r->lon);
    case 6:
        if (len != 1)
            return false;
        if (f[0] != 'E')
            r->lon = -r->lon;
        return true;
    case 7:
        // A ground speed no car reaches is no reading (nor an int).
        if ((len && !nmea_number(f, &v)) || v * 1.852 >= 1000.0)
            return false;
        r->speed = (int)(v * 1.852);
        if (r->speed == 0)
            r->speed = 30;
        return true;
    case 8: {
        if ((len && !nmea_number(f, &v)) || v >= 360.0)
            return false;
        int course = (int)v;
        // At 1 to 3 km/h a course of 0 does not count as a reading, and the last course is kept.
        if (r->speed > 3 || course != 0)
            g_eng.last_course = course;
        r->course = g_eng.last_course;
        return true;
    }
    case 9:
        return len == 6 && two_digits(f, &r->dd) && two_digits(f + 2, &r->mo) && two_digits(f + 4, &r->yy);
    default:
        return true;
    }
}

// mktime reads the fields as the process's local time, and tz_hours is added on top: 9 hours add
// 32400 seconds. Year 24 becomes tm_year 124, which is 2024.
int64_t fix_time(const RmcFields &r)
{
    struct tm t;
    memset(&t, 0, sizeof(t));
    t.tm_year = 100 + r.yy;
    t.tm_mon = r.mo - 1;
    t.tm_mday = r.dd;
    t.tm_hour = r.hh;
    t.tm_min = r.mi;
    t.tm_sec = r.ss;
    t.tm_isdst = 0;
    return (int64_t)mktime(&t) + g_eng.tz_hours * 3600;
}

// The position follows each valid fix, but the driven distance grows only above 20 km/h and once
// more than 20 seconds have passed since last_point, which then moves up. With one fix a second,
// the 21st after it adds the step.
void store_fix(const RmcFields &r)
{
    OnGpsPosition &p = g_eng.position;
    LastPoint &lp = g_eng.last_point;
    p.lon = r.lon;
    p.lat = r.lat;
    p.speed = r.speed;
    p.course = r.course;
    p.time = fix_time(r);
    if (r.speed <= 20)
        return;
    bool have_last = lp.lon != 0 && lp.lat != 0;
    int64_t t = have_last ? p.time - lp.time : 0;
    if (have_last && t > 20) {
        double d = GetEllipsoidDistance(lp.lon, lp.lat, p.lon, p.lat);
        if (d > 0)
            p.distance += d;
    }
    if (!have_last || t > 20 || t == -1)
        lp = LastPoint{p.lon, p.lat, p.speed, p.course, p.time};
}

} // namespace

// Cuts the sentence at its commas in place. Outputs are written as fields pass, so they may have
// changed even when it returns 0. A result of 1 needs ten closed fields and more than 8 km/h;
// slower valid fixes still update the position.
int ParseRMC(char *sentence, double *lon, double *lat, int *course, int *speed, int *status)
{
    if (!sentence)
        return 0;
    RmcFields r;
    memset(&r, 0, sizeof(r));
    int field = 0;
    char *start = sentence;
    for (char *c = sentence; *c; c++) {
        if (*c != ',')
            continue;
        *c = 0;
        if (!rmc_field(field, start, &r))
            return 0;
        switch (field) {
        case 2:
            *status = r.status;
            break;
        case 4:
            *lat = r.lat;
            break;
        case 6:
            *lon = r.lon;
            break;
        case 7:
            *speed = r.speed;
            break;
        case 8:
            *course = r.course;
            break;
        default:
            break;
        }
        field++;
        start = c + 1;
    }
    if (field < 10)
        return 0; // the date was never reached
    if (r.status == 1)
        store_fix(r);
    if (r.speed <= 8)
        return 0;
    fix_update(r.lon, r.lat, r.status, r.speed, r.course);
    return 1;
}

int ongps_seek(long pos)
{
    if (pos < 0 || pos > (long)g_eng.db.size())
        return -1;
    g_eng.pos = pos;
    return 0;
}

int IsDirectionalKind(int kind)
{
    for (int k : kDirectional)
        if (k == kind)
            return 1;
    return 0;
}

// Counts each summed speed as one second of driving: ten fixes at 72 km/h sum to 720, which is 200
// m.
double GetDrivenDistance(void) { return g_eng.speed_sum * 1000.0 / 3600.0; }
int GetFixCount(void) { return g_eng.fixes; }
void GetSlots(OnGpsSlot out[ONGPS_SLOTS]) { memcpy(out, g_eng.slots, sizeof(g_eng.slots)); }
void SetQuiet(int on) { g_eng.quiet = on; }
int GetQuiet(void) { return g_eng.quiet; }

double GetDistanceEllipsoid(double lon1, double lat1, double lon2, double lat2)
{
    return GetEllipsoidDistance(lon1, lat1, lon2, lat2);
}

int IsDistanceKind(int kind) { return IsDirectionalKind(kind) || kind == 99; }

int IsSpeedLimitKind(int kind, int sub) { return (kind == 1 && sub != 17 && sub != 18) || kind == 7 || kind == 48; }

// Leaves 201 blank entries rather than none, since load_window writes into the vector by index.
void FreeCameraWindow(void)
{
    g_eng.window.assign(ONGPS_WINDOW, OnGpsCamera());
    g_eng.window_len = 0;
}
