// GPS receiver on /dev/ttyO2: a reader that moves bytes into GPS_Q and a
// parser that assembles NMEA sentences, decodes GGA and RMC of the GP and GN
// talkers into the GPS state and the GPS/OBD record, publishes RMC for the
// speed-camera thread and runs the clock and distance steps.
#include "zv_gps_thr.h"

#include "jx_indicate_thr.h"
#include "avrec.h"
#include "cbb_globals.h"
#include "cbb_log.h"
#include "cbbapp.h"
#include "jx_queue.h"
#include "jx_utils.h"
#include "zv_config.h"
#include "zv_gps_distance.h"
#include "zv_gps_time.h"
#include "zv_gsensor.h"
#include "zv_obd_stream.h"

#include "platform/board_path.h"
#include "platform/serial.h"
#include "platform/wallclock.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <poll.h>
#include <system_error>
#include <unistd.h>

// Bytes flow from the port through gps_reader_step into the queue, then through gps_parser_step
// into an assembler, which cuts them into lines. A recognised line with a matching checksum is
// decoded into g_gps and sent with the record. g_gps carries the position, date and fix letter
// from one sentence to the next, because GGA and RMC each bring only part of them. The reader and
// parser threads share the queue and link_state. The device record must exist before jx_gps_init,
// and jx_gps_deinit joins both threads before it closes the port and frees that record.
GpsState g_gps;
GpsPublished g_gps_pub;
GpsReplay g_gps_replay;

namespace {

const char kGpsPort[] = "/dev/ttyO2";
const char kReplayFile[] = "/mnt/mmc/gps.log";
enum { NODATA_STEPS = 50, RMC_LIMIT = 10, GGA_LAT_LIMIT = 5, GGA_LON_LIMIT = 10, SPEED_MAX = 270, FIELDS_MAX = 25 };

// A sentence split at commas; the checksum and line end are left out.
struct NmeaFields {
    // The entries of f point into this buffer, so a copied struct would still refer to the
    // original's text.
    char text[GPS_LINE_MAX];
    const char *f[FIELDS_MAX];
    int n;
};

// Commas become terminators in the copy, so "$GPRMC,1,,A" gives "$GPRMC", "1", "" and "A". Unused
// entries become empty strings, which lets the parsers index a fixed field without looking at n.
// Fields after the 25th are dropped.
void split_fields(const char *sentence, NmeaFields *out)
{
    snprintf(out->text, sizeof(out->text), "%s", sentence);
    // Without any of these characters strcspn gives the full length, and the write just lands on
    // the existing terminator.
    out->text[strcspn(out->text, "*\r\n")] = 0;
    out->n = 0;
    char *p = out->text;
    while (out->n < FIELDS_MAX) {
        out->f[out->n++] = p;
        char *comma = strchr(p, ',');
        if (!comma)
            break;
        *comma = 0;
        p = comma + 1;
    }
    for (int i = out->n; i < FIELDS_MAX; ++i)
        out->f[i] = "";
}

int two_digits(const char *p)
{
    // The tests run left to right, so an empty string fails on p[0] and p[1] is not read.
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9')
        return -1;
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// hhmmss(.ss): 1 when it is a time of day.
int parse_time(const char *field, int *h, int *m, int *s)
{
    double v;
    // Six characters guarantee that the three pairs lie inside the field. A point among them still
    // fails later: in "123.45" the pair "3." gives -1.
    if (strlen(field) < 6 || !nmea_number(field, &v))
        return 0;
    *h = two_digits(field);
    *m = two_digits(field + 2);
    *s = two_digits(field + 4);
    // The outputs are written even on failure, so callers may use them only after a 1. A second of
    // 60 is refused.
    return *h >= 0 && *h <= 23 && *m >= 0 && *m <= 59 && *s >= 0 && *s <= 59;
}

// ddmmyy: 1 when it is a date the clock may take.
int parse_date(const char *field, int *d, int *mo, int *y)
{
    if (strlen(field) != 6)
        return 0;
    *d = two_digits(field);
    *mo = two_digits(field + 2);
    *y = two_digits(field + 4);
    // A pair that is not two digits arrives here as -1 and fails its lower bound, just as month 00
    // or day 00 does.
    return *d >= 1 && *d <= 31 && *mo >= 1 && *mo <= 12 && *y >= 13;
}

// The first nonzero value is taken; later ones within 50 units of the last
// accepted one (the whole part of the difference), or once limit values in a
// row were refused.
double jump_filter(double v, double *last, int *reject, int limit)
{
    // The units are those of ddmm.mmmm, so crossing a degree from 3759.9 to 3800.0 is a jump of
    // only 40.1 and passes. With last at 3700 and a limit of 5, readings of 3760 are refused five
    // times, each returning 3700, and the sixth is accepted.
    double jump = *last - v;
    if (*last == 0.0 || (jump > -51.0 && jump < 51.0) || *reject >= limit) {
        // A zero that gets here is returned but not stored, so the next value is still compared
        // with the last nonzero one.
        if (v != 0.0)
            *last = v;
        *reject = 0;
        return v;
    }
    ++*reject;
    return *last;
}

void store_time(int h, int m, int s)
{
    g_gps.hour = (uint8_t)h;
    g_gps.minute = (uint8_t)m;
    g_gps.second = (uint8_t)s;
}


// The fix follows the letter of the last RMC, also when a GGA is being parsed. While the letter is
// still 'X' the flag stays as it is.
void set_fix_flag(tarnel_t *ctx)
{
    if (g_gps.rmc_status == 'A')
        ctx->p_gps_data->fix = 1;
    else if (g_gps.rmc_status == 'V')
        ctx->p_gps_data->fix = 0;
}

// Latitude, its letter, longitude and its letter from field at on: each
// through the jump filter (a field too short or not a number keeps the last
// accepted value), then signed by its hemisphere.
void take_position(const NmeaFields &fl, int at, int lat_limit, int lon_limit, bool keep_parts)
{
    double v;
    // Starting from the last accepted values means that a refused field repeats the previous
    // position. GGA and RMC share these values and the refusal counters, though their limits
    // differ.
    double lat = g_gps.lat_last, lon = g_gps.lon_last;
    if (strlen(fl.f[at]) >= 3 && nmea_number(fl.f[at], &v) && nmea_coord_ok(v, 90))
        lat = jump_filter(v, &g_gps.lat_last, &g_gps.lat_reject, lat_limit);
    if (strlen(fl.f[at + 2]) >= 4 && nmea_number(fl.f[at + 2], &v) && nmea_coord_ok(v, 180))
        lon = jump_filter(v, &g_gps.lon_last, &g_gps.lon_reject, lon_limit);
    // The parts are taken before the sign is applied, since the whole part is stored unsigned.
    if (keep_parts) {
        gps_split_whole(lat, &g_gps.lat_whole, &g_gps.lat_frac);
        gps_split_whole(lon, &g_gps.lon_whole, &g_gps.lon_frac);
    }
    g_gps.lat_hemi = nmea_char_or(fl.f[at + 1], ' ');
    g_gps.lon_hemi = nmea_char_or(fl.f[at + 3], ' ');
    // Only 'S' and 'W' negate. An empty letter was turned into a space above and leaves the value
    // positive.
    g_gps.lat = g_gps.lat_hemi == 'S' ? -lat : lat;
    g_gps.lon = g_gps.lon_hemi == 'W' ? -lon : lon;
}

void parse_gga(tarnel_t *ctx, const char *slot)
{
    NmeaFields fl;
    split_fields(slot, &fl);
    int h, m, s;
    if (parse_time(fl.f[1], &h, &m, &s))
        store_time(h, m, s);
    // Fields 2 to 5 hold the position in GGA. In RMC the status letter comes first, so there it
    // starts at field 3.
    take_position(fl, 2, GGA_LAT_LIMIT, GGA_LON_LIMIT, false);
    set_fix_flag(ctx);
}

// Model 16's GPS LED shows the fix.
void gps_led(tarnel_t *ctx, int fix)
{
    if (g_ModelName != 16)
        return;
    // Switching off first asks whether the LED is held by something else; switching on does not
    // ask.
    if (fix)
        jx_led_gps_onoff(1);
    else if (!rec_led_gps_held(ctx))
        jx_led_gps_onoff(0);
}

// Status letter: 1 with a fix, 0 without, -1 for a letter that changes nothing.
int rmc_status(tarnel_t *ctx, const char *field)
{
    // The letter must be the whole field. Anything longer ends in -1, which leaves the flags and
    // the speed alone and keeps the sentence from reaching the clock step.
    if (field[0] == 'A' && field[1] == 0) {
        ctx->p_gps_data->fix = 1;
        g_gps.rmc_status = 'A';
        ctx->gps_signal_valid = 1;
        gps_led(ctx, 1);
        return 1;
    }
    // An empty status field counts as 'V'.
    if (field[0] == 0 || (field[0] == 'V' && field[1] == 0)) {
        ctx->p_gps_data->fix = 0;
        g_gps.rmc_status = 'V';
        ctx->gps_signal_valid = 0;
        gps_led(ctx, 0);
        return 0;
    }
    return -1;
}

// Returns 1 when the sentence had a fix, a valid time and a valid date.
int parse_rmc(tarnel_t *ctx, const char *slot, int link_state)
{
    NmeaFields fl;
    split_fields(slot, &fl);
    int h, m, s, d, mo, y;
    int time_ok = parse_time(fl.f[1], &h, &m, &s);
    if (time_ok)
        store_time(h, m, s);
    int status = rmc_status(ctx, fl.f[2]);
    take_position(fl, 3, RMC_LIMIT, RMC_LIMIT, true);
    int date_ok = parse_date(fl.f[9], &d, &mo, &y);
    if (date_ok) {
        g_gps.day = (uint8_t)d;
        g_gps.month = (uint8_t)mo;
        g_gps.year = (uint8_t)y;
    }
    double knots = 0;
    if (!nmea_number(fl.f[7], &knots))
        knots = 0;
    float kn = (float)knots;
    const CONFIG_DATA *cfg = ctx->p_sys_config;
    // A nonzero unit setting means miles per hour, otherwise kilometres per hour: 60 knots become
    // 69 or 111 after the fraction is cut. gps_send_record tests the same setting for its unit
    // character, so the two must change together.
    double over_ground = kn * ((cfg && zv_settings_read(cfg->speed_disp_unit)) ? 1.150779 : 1.852);
    // A speed past the cap (or beyond an int) is taken as the cap.
    int speed = over_ground < SPEED_MAX ? (int)over_ground : SPEED_MAX;
    if (status == 1) {
        ctx->gps_speed = speed > SPEED_MAX ? SPEED_MAX : speed;
        // The position has been stored by now, so the distance step works on this fix. Fixes
        // parsed while the link is still initialising add nothing to the trip.
        if (link_state == 1)
            gps_distance_step(ctx);
    } else if (status == 0) {
        ctx->gps_speed = 0;
    }
    return status == 1 && time_ok && date_ok;
}

// The RMC sentence to publish, or the next replay line in its place.
void publish_rmc(char *rmc, size_t size)
{
    // The sentence and seq change under one lock, so a waiter that sees a new seq also reads the
    // sentence that belongs to it.
    std::lock_guard<std::mutex> lk(g_gps_pub.lock);
    memset(g_gps_pub.sentence, 0, sizeof(g_gps_pub.sentence));
    if (g_gps_replay.ongps_log_f && g_gps_replay.ongps_fp) {
        // At the end of the replay file the cleared sentence stays empty and is copied to rmc as
        // well, so this pass parses no RMC. The next pass starts again from the first line.
        if (!fgets(g_gps_pub.sentence, sizeof(g_gps_pub.sentence), g_gps_replay.ongps_fp)) {
            CBB_LOG("fseek(ongps_fp,0,SEEK_SET);\n");
            fseek(g_gps_replay.ongps_fp, 0, SEEK_SET);
        }
        snprintf(rmc, size, "%s", g_gps_pub.sentence);
    } else {
        snprintf(g_gps_pub.sentence, sizeof(g_gps_pub.sentence), "%s", rmc);
    }
    ++g_gps_pub.seq;
    g_gps_pub.cond.notify_one();
}

bool starts(const char *s, const char *prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

void append_raw(tarnel_t *ctx, const char *text, int len)
{
    gps_obd_record *r = ctx->p_gps_data;
    // A sentence is taken whole or not at all: with 200 bytes held, one of 70 would make 270, over
    // 255, and is left out. The length includes the terminating zero, so the sentences in the text
    // are separated by zeros.
    if (r->text_len < 0 || r->text_len + len > GPS_RAW_MAX)
        return;
    memcpy(r->text + r->text_len, text, (size_t)len);
    r->text_len += len;
}

void copy_slot(char *slot, const char *sentence) { snprintf(slot, GPS_LINE_MAX, "%s", sentence); }

// Classifies a completed sentence: 2 GGA or RMC (slotted), 1 recognised but
// not parsed, 0 raw text only.
int classify(NmeaAssembler *a)
{
    const char *s = a->buf;
    // The checksum comes first, so a damaged sentence can reach the raw text but not a slot.
    if (!nmea_checksum_ok(s))
        return 0;
    if (starts(s, "$GPGGA") || (!a->relay && starts(s, "$GNGGA"))) {
        copy_slot(a->gga, s);
        return 2;
    }
    if (starts(s, "$GPRMC") || starts(s, "$GNRMC")) {
        copy_slot(a->rmc, s);
        return 2;
    }
    if (!a->relay && (starts(s, "$GNGNS") || starts(s, "$GNGSA")))
        return 1;
    return 0;
}

void clear_slots(NmeaAssembler *a)
{
    a->rmc[0] = 0;
    a->gga[0] = 0;
    a->third[0] = 0;
}

int sentence_done(tarnel_t *ctx, NmeaAssembler *a, int enable, int link_state)
{
    // The raw text gathers unrecognised sentences too, and they travel with the record that the
    // next recognised one sends. In a relayed stream, lines that do not begin with '$' are left
    // out.
    if (!a->relay || a->buf[0] == '$')
        append_raw(ctx, a->buf, a->len);
    int kind = classify(a);
    // The buffer can be emptied before parsing because gps_parse_slots reads the slot copies.
    a->len = 0;
    a->buf[0] = 0;
    if (kind == 0)
        return 0;
    if (kind == 2)
        gps_parse_slots(ctx, a, enable, link_state);
    // GNS and GSA also trigger a record, which then carries the position decoded earlier.
    gps_send_record(ctx);
    ctx->p_gps_data->text_len = 0;
    clear_slots(a);
    return kind == 2;
}

int open_port(const char *dev, int baud, int vmin, int vtime)
{
    int fd = plat_serial_open(dev);
    if (fd < 0)
        return -1;
    if (plat_serial_setup(fd, baud, vmin, vtime) != 0) {
        // The descriptor is closed here because the caller gets only -1 and could not release it.
        close(fd);
        return -1;
    }
    return fd;
}

void gps_reader_loop(tarnel_t *ctx)
{
    // Starting with the full count makes the first enabled pass discard what the port had buffered
    // before the thread ran.
    GpsReaderState st = {GPS_BACKLOG, false};
    GPS_ANA_Init();
    while (!gps_threads_stopping(ctx))
        gps_reader_step(ctx, &st);
}

void gps_parser_loop(tarnel_t *ctx)
{
    g_gps.lat = 0;
    g_gps.lon = 0;
    ctx->gps_speed = 0;
    while (!gps_threads_stopping(ctx)) {
        // A step that processed bytes returns 0, so the loop goes straight on to the next chunk.
        int ms = gps_parser_step(ctx);
        if (ms > 0)
            gps_sleep_unless_stopped(ctx, ms);
    }
}

void drain_backlog(int fd, GpsReaderState *st)
{
    uint8_t buf[256];
    // Input is thrown away until a read comes back short, which means that the backlog is nearly
    // used up; one more read takes the remainder. At most 300 full reads are made, 76800 bytes. An
    // error also counts as a short read and ends the loop.
    while (st->first_gps > 0) {
        int n = gps_port_read(fd, buf, 256, 0);
        printf("gps rd_size=%d first_gps=%d\n", n, st->first_gps);
        if (n < 256) {
            n = gps_port_read(fd, buf, 256, 0);
            printf("gps rd_size=%d break !!\n", n);
            break;
        }
        usleep(1000);
        --st->first_gps;
    }
}

} // namespace

void nmea_assembler_clear(NmeaAssembler *a, bool relay)
{
    memset(a, 0, sizeof(*a));
    // The flag is set after the memset, which would otherwise clear it.
    a->relay = relay;
}

void gps_state_reset(void)
{
    g_gps.lat = g_gps.lon = 0;
    // Zero here makes jump_filter accept the first coordinate whatever its value.
    g_gps.lat_last = g_gps.lon_last = 0;
    g_gps.lat_reject = g_gps.lon_reject = 0;
    g_gps.lat_whole = g_gps.lon_whole = 0;
    g_gps.lat_frac = g_gps.lon_frac = 0;
    g_gps.lat_hemi = g_gps.lon_hemi = ' ';
    g_gps.rmc_status = 'X';
    g_gps.year = g_gps.month = g_gps.day = 0xFF;
    g_gps.hour = g_gps.minute = g_gps.second = 0xFF;
    g_gps.fix_count = 0;
    g_gps.link_state = 2;
    g_gps.nodata = 0;
    nmea_assembler_clear(&g_gps.as, false);
}

int nmea_number(const char *text, double *out)
{
    // The characters are checked before strtod, which would also accept signs, exponents, hex and
    // "inf". "5." and ".5" pass, while "." and an empty text fail for lack of a digit. On failure
    // out is left untouched.
    int digits = 0, points = 0;
    for (const char *p = text; *p; ++p) {
        if (*p >= '0' && *p <= '9')
            ++digits;
        else if (*p == '.' && ++points == 1)
            continue;
        else
            return 0;
    }
    if (digits == 0)
        return 0;
    double v = strtod(text, nullptr);
    if (!std::isfinite(v))
        return 0; // more digits than a double holds
    *out = v;
    return 1;
}

int nmea_coord_ok(double ddmm, int max_degrees)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(ddmm >= 0.0) || ddmm > max_degrees * 100.0)
        return 0;
    // The degrees are cut off to leave the minutes: 3759.5 leaves 59.5 and passes, 3760 leaves 60
    // and fails.
    return ddmm - 100.0 * (int)(ddmm / 100.0) < 60.0;
}

char nmea_char_or(const char *field, char def) { return field && field[0] ? field[0] : def; }

double nmea_number_or(const char *field, double def)
{
    double v;
    return field && nmea_number(field, &v) ? v : def;
}

void gps_read_timing_log(int size)
{
    static int calls = 0;
    static int64_t last = -1;
    int64_t now = jxtr_get_msec();
    // The first call has no earlier time and prints 0.
    printf("\n[%d]gps=%lldms size=%d\n", ++calls, (long long)(last < 0 ? 0 : now - last), size);
    last = now;
}

int nmea_checksum_ok(const char *s)
{
    if (s[0] != '$')
        return 0;
    unsigned sum = 0;
    const char *p = s + 1;
    // The sum covers the characters between '$' and '*', without either: "$AB*03" matches because
    // 0x41 XOR 0x42 is 0x03.
    for (; *p && *p != '*'; ++p)
        sum ^= (uint8_t)*p;
    if (*p != '*' || !isxdigit((unsigned char)p[1]) || !isxdigit((unsigned char)p[2]))
        return 0;
    const char *rest = p + 3;
    // Nothing but carriage returns and line feeds may follow the two hex digits.
    if (strspn(rest, "\r\n") != strlen(rest))
        return 0;
    char hex[3] = {p[1], p[2], 0};
    return strtoul(hex, nullptr, 16) == sum;
}

int gps_assemble_byte(tarnel_t *ctx, NmeaAssembler *a, uint8_t b, int enable, int link_state)
{
    // A '$' starts afresh even in the middle of a sentence, so a lost line end costs the broken
    // sentence and not the one after it.
    if (b == '$') {
        a->buf[0] = '$';
        a->len = 1;
        clear_slots(a);
        return 0;
    }
    // Room for two bytes must remain. At a length of 510 the byte goes to index 510 and the
    // terminating zero to 511, the last place in the buffer.
    if (a->len > GPS_LINE_MAX - 2) {
        // 510 bytes without a line end: not a sentence.
        a->len = 0;
        clear_slots(a);
    }
    a->buf[a->len++] = (char)b;
    if (b != '\n')
        return 0;
    a->buf[a->len++] = 0;
    return sentence_done(ctx, a, enable, link_state);
}

int gps_parse_slots(tarnel_t *ctx, NmeaAssembler *a, int enable, int link_state)
{
    if (!ctx || !ctx->p_gps_data)
        return 0;
    if (!a)
        a = &g_gps.as;
    // Local copies are used because publish_rmc may overwrite rmc with a replay line while the
    // slot keeps the received sentence.
    char rmc[GPS_LINE_MAX], gga[GPS_LINE_MAX];
    memcpy(rmc, a->rmc, sizeof(rmc));
    memcpy(gga, a->gga, sizeof(gga));
    if (rmc[0] && g_onGpsFunc)
        publish_rmc(rmc, sizeof(rmc));
    // Tested after publishing, so a replay line is judged and parsed in place of the received one.
    int is_rmc = strlen(rmc) >= 8 && rmc[5] == 'C' && rmc[6] == ',';
    if (strlen(gga) >= 8 && gga[5] == 'A' && gga[6] == ',')
        parse_gga(ctx, gga);
    int timed = is_rmc ? parse_rmc(ctx, rmc, link_state) : 0;
    // The flag outlives the sentence that set it, so a GGA after a valid RMC raises the count as
    // well.
    if (ctx->gps_signal_valid == 1) {
        if (g_gps.fix_count < 10)
            ++g_gps.fix_count;
    } else {
        g_gps.fix_count = 0;
    }
    if (timed)
        gps_time_step(ctx, enable, link_state);
    return 0;
}

int Ublox_GPS_ParsingTask(tarnel_t *ctx)
{
    return gps_parse_slots(ctx, &g_gps.as, ctx ? ctx->gps_enable.load() : 0, g_gps.link_state);
}

void gps_send_record(tarnel_t *ctx)
{
    gps_obd_record *r = ctx->p_gps_data;
    r->ts = (uint32_t)sensor_time_stamp();
    r->latitude = g_gps.lat;
    r->longitude = g_gps.lon;
    r->lat_hemi = g_gps.lat_hemi;
    r->lon_hemi = g_gps.lon_hemi;
    const CONFIG_DATA *cfg = ctx->p_sys_config;
    // A missing configuration selects kilometres per hour, as it does in parse_rmc.
    r->speed_unit = (cfg && zv_settings_read(cfg->speed_disp_unit)) ? '1' : '9';
    r->zero = 0;
    avrec_send_gps_meta(r, 0, g_gps_clock_diff);
}

int jx_msleep(int ms)
{
    usleep((useconds_t)ms * 1000);
    return 0;
}

void gps_save_file_name(char *buf, size_t size)
{
    time_t now = plat_time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    std::string p = board_path("/mnt/mmc/");
    snprintf(buf, size, "%sgps_%04d%02d%02d_%02d%02d%02d.log", p.c_str(), t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
             t.tm_hour, t.tm_min, t.tm_sec);
}

void GPS_ANA_Init(void)
{
    // State 2 holds until the reader queues bytes again, and parse_rmc adds no distance meanwhile.
    g_gps.link_state = 2;
    printf("GPS_ANA_Init() undefine OBD\n");
}

int gps_port_read(int fd, void *buf, int n, int timeout_ms)
{
    struct pollfd p = {fd, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms);
    // An interrupted wait is reported like a time-out, so callers simply try again.
    if (r < 0)
        return errno == EINTR ? 0 : -1;
    if (r == 0)
        return 0;
    // A hang-up with data still pending passes this test, so the last bytes are read before the
    // error is reported.
    if (!(p.revents & POLLIN))
        return -1; // hang-up or error without data
    ssize_t got = read(fd, buf, (size_t)n);
    if (got < 0)
        return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
    // Zero bytes after poll announced data means the end of the stream, which must not look like a
    // time-out.
    return got == 0 ? -1 : (int)got;
}

int gps_port_write(int fd, const void *buf, int n)
{
    const char *p = static_cast<const char *>(buf);
    int done = 0;
    // Short writes are continued from where they stopped, so the result is n or -1. A write that
    // makes no progress ends in -1 instead of looping forever.
    while (done < n) {
        ssize_t w = write(fd, p + done, (size_t)(n - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return -1;
        done += (int)w;
    }
    return done;
}

bool gps_threads_stopping(tarnel_t *ctx)
{
    jx_gps_data *d = ctx->p_jx_gps_data;
    return ctx->quit || (d && d->stop);
}

bool obd_threads_stopping(tarnel_t *ctx)
{
    jx_gps_data *d = ctx->p_jx_gps_data;
    return ctx->quit || (d && d->obd_stop);
}

void sleep_unless_stopped(tarnel_t *ctx, int ms, bool (*stopping)(tarnel_t *ctx))
{
    // The flag is checked before each nap of at most 50 ms, so 120 ms becomes 50, 50 and 20, and a
    // stop request waits for one nap at most.
    for (int left = ms; left > 0 && !stopping(ctx); left -= 50)
        usleep((useconds_t)(left < 50 ? left : 50) * 1000);
}

void gps_sleep_unless_stopped(tarnel_t *ctx, int ms) { sleep_unless_stopped(ctx, ms, gps_threads_stopping); }

void gps_reader_step(tarnel_t *ctx, GpsReaderState *st)
{
    int fd = ctx->p_jx_gps_data ? ctx->p_jx_gps_data->device_handle : -1;
    if (!ctx->gps_enable) {
        // The flushed flag keeps the queue from being reset on each disabled pass. It is cleared
        // when bytes arrive or the port fails.
        if (!st->flushed && g_ModelName != 17) {
            JxQueueReset(ctx->p_q_gps_raw);
            GPS_ANA_Init();
        }
        gps_sleep_unless_stopped(ctx, 1000);
        // Restoring the count makes the reader discard, once enabled again, whatever the port
        // buffered in the meantime.
        st->first_gps = GPS_BACKLOG;
        st->flushed = true;
        return;
    }
    if (st->first_gps > 0) {
        drain_backlog(fd, st);
        st->first_gps = 0;
    }
    uint8_t buf[256];
    int n = gps_port_read(fd, buf, sizeof(buf), 200);
    if (n < 0) {
        // A closed or failing port: wait instead of spinning on it.
        st->first_gps = 0;
        st->flushed = false;
        gps_sleep_unless_stopped(ctx, 1000);
        return;
    }
    if (n == 0)
        return;
    JxQueuePush(ctx->p_q_gps_raw, buf, (uint32_t)n);
    // Set after the push to tell the parser that data is arriving; the field is atomic because
    // both threads use it.
    g_gps.link_state = 1;
    st->first_gps = 0;
    st->flushed = false;
}

std::mutex &gps_record_lock(void)
{
    // Created on first use, which C++ makes safe between threads.
    static std::mutex lock;
    return lock;
}

int gps_parser_step(tarnel_t *ctx)
{
    // Held for the whole step, so other holders of this lock do not see a half-filled record. The
    // step returns its waiting time and the loop sleeps after the lock is released.
    std::lock_guard<std::mutex> hold(gps_record_lock());
    if (!ctx->gps_enable) {
        avrec_send_gps_meta(ctx->p_gps_data, 0, 0);
        g_gps.year = g_gps.month = g_gps.day = 0;
        g_gps.hour = g_gps.minute = g_gps.second = 0;
        // The partial sentence goes together with the queue, so old bytes cannot join new ones
        // when GPS is enabled again.
        nmea_assembler_clear(&g_gps.as, false);
        JxQueueReset(ctx->p_q_gps_raw);
        return 1000;
    }
    uint32_t queued = JxQueueCount(ctx->p_q_gps_raw);
    if (queued < 16) {
        // At 100 ms a step, the 51st step in a row with fewer than 16 bytes queued, after about
        // five seconds, reports the signal state as 2.
        if (++g_gps.nodata > NODATA_STEPS) {
            ctx->gps_signal_valid = 2;
            gps_led(ctx, 0);
        }
        return 100;
    }
    // After such a gap the link counts as initialising again until the reader delivers more bytes.
    if (g_gps.nodata > NODATA_STEPS)
        GPS_ANA_Init();
    g_gps.nodata = 0;
    uint8_t buf[GPS_LINE_MAX];
    uint32_t n = queued < sizeof(buf) ? queued : sizeof(buf);
    // The reader may reset the queue between the count and this pop, so a failed pop is tried
    // again after 10 ms.
    if (JxQueuePop(ctx->p_q_gps_raw, buf, n) != 0)
        return 10;
    // Raw text left from the previous pass is dropped, but an unfinished sentence stays in the
    // assembler and continues with the first byte of this chunk.
    ctx->p_gps_data->text_len = 0;
    for (uint32_t i = 0; i < n; ++i)
        gps_assemble_byte(ctx, &g_gps.as, buf[i], ctx->gps_enable, g_gps.link_state);
    return 0;
}

int gps_configure_receiver(jx_gps_data *rec, int number, int max_bytes, const uint8_t *message, int length,
                           const uint8_t *expected, int reply_length)
{
    // The reply needs at least a first and a last byte, since those two frame the search below.
    if (!rec || rec->device_handle < 0 || !message || !expected || reply_length < 2)
        return 0;
    int fd = rec->device_handle;
    gps_port_write(fd, message, length);
    usleep(101000);
    uint8_t b = 0, got[8] = {0};
    int tries = 0;
    bool start = false;
    // Skips other traffic until the first expected byte appears, giving up after max_bytes
    // attempts, whether or not an attempt yielded a byte.
    while (tries++ < max_bytes) {
        int n = gps_port_read(fd, &b, 1, 2);
        if (n == 1 && b == expected[0]) {
            start = true;
            break;
        }
        usleep(n == 1 ? 50 : 2000);
    }
    int inner = 0;
    bool end = false;
    // The bytes up to the closing one are collected in at most 100 reads of up to 10 ms each,
    // about a second in total. Silent reads count as well.
    for (int i = 0; start && i < 100; ++i) {
        if (gps_port_read(fd, &b, 1, 10) != 1)
            continue;
        if (b == expected[reply_length - 1]) {
            end = true;
            break;
        }
        if (inner < 8)
            got[inner++] = b;
    }
    // The two framing bytes are left out, so a reply of 6 compares 4 bytes, expected[1] to
    // expected[4]. No more than 8 are kept and compared.
    int want = reply_length - 2 < 8 ? reply_length - 2 : 8;
    if (end && inner == want && memcmp(got, expected + 1, (size_t)want) == 0) {
        printf("Success to GPS Para %d Init!\n", number);
        return 1;
    }
    printf("Fail to GPS Para %d Init = %d, 0x%02x, 0x%02x, 0x%02x, 0x%02x, 0x%02x, 0x%02x, 0x%02x, 0x%02x\n", number,
           inner, got[0], got[1], got[2], got[3], got[4], got[5], got[6], got[7]);
    printf("GPS Para %d Error\n", number);
    return 0;
}

int gps_init_stub(void) { return 0; }

int gps_device_record_init(tarnel_t *ctx, const char *module, const char *function, int line)
{
    if (!ctx) {
        printf(" ERROR  (%s|%s|%d): ", module, function, line);
        printf("%s.....\n", strcmp(module, "zv_gps_thr") == 0 ? "jx_gps_init" : "jx_obd_init");
        return -1;
    }
    // An existing record is kept, so the GPS and OBD sides can both call this and share one.
    if (!ctx->p_jx_gps_data)
        ctx->p_jx_gps_data = new jx_gps_data();
    ctx->p_jx_gps_data->stop = 0;
    return 0;
}

int jx_gps_pre_init(tarnel_t *ctx) { return gps_device_record_init(ctx, "zv_gps_thr", "jx_gps_pre_init", __LINE__); }

namespace {

void open_replay(void)
{
    // Replay feeds the published sentence, so it is opened under the same flag that enables
    // publishing. Whether the file can be opened decides if replay is on.
    if (!g_onGpsFunc)
        return;
    g_gps_replay.ongps_fp = fopen(board_path(kReplayFile).c_str(), "r");
    g_gps_replay.ongps_log_f = g_gps_replay.ongps_fp ? 1 : 0;
    CBB_LOG("ongps_log_f(%d)\n\n", g_gps_replay.ongps_log_f);
    if (g_gps_replay.save_on) {
        char name[256];
        gps_save_file_name(name, sizeof(name));
        g_gps_replay.save_fp = fopen(name, "w");
        CBB_LOG("gpssave_file %s\n\n", name);
    }
}

} // namespace

int jx_gps_init(tarnel_t *ctx)
{
    if (!ctx || !ctx->p_jx_gps_data) {
        printf(" ERROR  (%s|%s|%d): ", "zv_gps_thr", "jx_gps_init", __LINE__);
        printf("jx_gps_init.....\n");
        return -1;
    }
    jx_gps_data *d = ctx->p_jx_gps_data;
    d->stop = 0;
    // The resets come before the threads start, because the threads work on this state at once.
    gps_state_reset();
    gps_distance_reset();
    gps_time_reset();
    // A missing configuration or a time_gmt of 28 selects the plane method; other values select
    // the ellipsoid.
    g_gps_dist_method = (ctx->p_sys_config && zv_settings_read(ctx->p_sys_config->time_gmt) != 28) ? 1 : 0;
    open_replay();
    int fd = open_port(kGpsPort, 9600, 128, 10);
    if (fd < 0) {
        printf("serial_port_open FAIL serial_fd[%d]!!", fd);
        perror(kGpsPort);
        printf("jx_gps_init() FAIL!!");
        printf(" ERROR  (%s|%s|%d): ", "zv_gps_thr", "jx_gps_init", __LINE__);
        printf("gps serial port open fail\n");
        return -5;
    }
    printf("gps_serial_port_open serial_fd[%d]!!", fd);
    // Stored before the threads start, as the reader takes the descriptor from the record on each
    // pass.
    d->device_handle = fd;
    // A thread that cannot be made is reported (-4); jx_gps_deinit stops the
    // one that was.
    const char *failed = "jx_gps_parsing_thr create fail.\n";
    try {
        d->gps_parser = std::thread(gps_parser_loop, ctx);
        failed = "jx_get_gps_data_thr create fail.\n";
        d->gps_reader = std::thread(gps_reader_loop, ctx);
    } catch (const std::system_error &) {
        printf(" ERROR  (%s|%s|%d): %s", "zv_gps_thr", "jx_gps_init", __LINE__, failed);
        return -4;
    }
    return 0;
}

int jx_gps_deinit(tarnel_t *ctx)
{
    obd_stream_stop();
    if (!ctx || !ctx->p_jx_gps_data)
        return 0;
    jx_obd_deinit(ctx); // the OBD threads share the record; it goes after all of them
    // Fetched after the OBD shutdown and checked again, in case that call has removed the record.
    jx_gps_data *d = ctx->p_jx_gps_data;
    if (!d)
        return 0;
    d->stop = 1;
    // A thread that was never started is not joinable and is skipped, so this also works after a
    // failed jx_gps_init.
    if (d->gps_reader.joinable())
        d->gps_reader.join();
    if (d->gps_parser.joinable())
        d->gps_parser.join();
    // Closed after the joins; earlier, the reader could still be polling a descriptor that no
    // longer belongs to it.
    if (d->device_handle >= 0)
        close(d->device_handle);
    if (g_gps_replay.save_fp)
        fclose(g_gps_replay.save_fp);
    g_gps_replay.save_fp = nullptr;
    // Both threads read the record through ctx, and destroying a std::thread that is still
    // joinable ends the program, so the record is deleted last.
    delete d;
    ctx->p_jx_gps_data = nullptr;
    return 0;
}
