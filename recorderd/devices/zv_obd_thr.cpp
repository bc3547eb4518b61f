// OBD-II adapter link: the reader configures the adapter with five commands
// whenever it (re)starts and then moves its broadcast into OBD_Q; the parser
// decodes the records into the GPS/OBD record and watches for data loss.
#include "zv_obd_thr.h"

#include "cbb_globals.h"
#include "cbb_wdt.h"
#include "gui_msg.h"
#include "jx_queue.h"
#include "jx_utils.h"
#include "avrec.h"
#include "zv_config.h"
#include "zv_gps_distance.h"
#include "zv_gps_time.h"
#include "zv_obd_stream.h"
#include "zv_system_check.h"

#include "platform/serial.h"
#include "platform/wallclock.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

ObdState g_obd;
std::atomic<int> g_OBDCutoffVoltegeSetting{0};

namespace {

// These set-up commands end in CR LF and are sent as they stand by write_cmd. The item order in
// kBmc is the order in which obd_decode_record walks the fields of a broadcast, so a change here
// needs the same change in the OBD_ item numbers and in decode_field.
const char kBrp[] = "OBD+SBR+BRP<0\r\n";
const char kVer[] = "OBD+INF+VER?\r\n";
const char kBmc[] = "OBD+SBR+BMC<SPD,RPM,TDO,BAT,ACP,FBK,RLL,LLL,SWA,SBT,GEL,GEP,SBK,TPA,ABT,BAV\r\n";
const char kVerReply[] = "OBD+INF+VER=";
// The READS limits count reads, not commands. As command() writes again after each tenth read, 99
// reads give at most ten writes of a command and 199 reads give twenty.
enum { REPLY_WAIT_MS = 1000, READS_MAX = 99, READS_MAX_BRT = 199, BRT_RATE = 250, READ_SLICE_MS = 100 };

void brt_command(char *out, int size) { snprintf(out, (size_t)size, "%s%d\r\n", "OBD+SBR+BRT<", BRT_RATE); }

void notify_gui(int state)
{
    if (!g_HWLcdFunc)
        return;
    int32_t word = state;
    Gui_SendMsg(GUI_ZV_SYSTEM_STATE, &word, sizeof(word), GUI_ACK_NO);
}

void obd_values_reset(gps_obd_record *r)
{
    for (int i = OBD_SPD; i <= OBD_LLL; ++i)
        rec_word_set(r->obd[i], -1);
    // The steering field is signed, so -1 can be a real reading; 9999 marks "no value" here, as it
    // does in decode_field.
    rec_word_set(r->obd[OBD_SWA], 9999);
    rec_word_set(r->obd[OBD_SBT], -1);
    rec_word_set(r->obd[OBD_GEL], -1);
    rec_word_set(r->obd[OBD_GEP], -1);
}

// strtol already stops at the limits of long on overflow; this brings the result into the range of
// the int the record stores.
int clamp_long(long v) { return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v; }

// Kinds of field and their special codes.
int decode_number(const char *f, int x, int dash, int empty)
{
    if (!f[0])
        return empty;
    if (f[1] == 0 && f[0] == 'X')
        return x;
    // The length test keeps negative numbers apart from the lone dash: "-" gives the dash code,
    // while "-5" falls through to strtol.
    if (f[1] == 0 && f[0] == '-')
        return dash;
    // Parsing stops at the first character that is no digit, so "13.8" is stored as 13 and text
    // without digits gives 0.
    return clamp_long(strtol(f, nullptr, 10));
}

// Exact, case-sensitive match. The negative codes keep "X" (-1), "-" (-2) and empty or unknown
// text (-3) apart from a real OFF, which is 0.
int decode_switch(const char *f)
{
    if (strcmp(f, "ON") == 0)
        return 1;
    if (strcmp(f, "OFF") == 0)
        return 0;
    if (strcmp(f, "X") == 0)
        return -1;
    if (strcmp(f, "-") == 0)
        return -2;
    return -3;
}

// The first character decides, so "D" and "D3" both give 4, and S shares that code. An empty field
// has NUL as its first character and ends in the default, -3.
int decode_gear(const char *f)
{
    switch (f[0]) {
    case 'P':
        return 1;
    case 'R':
        return 2;
    case 'N':
        return 3;
    case 'D':
    case 'S':
        return 4;
    case 'X':
        return -1;
    case '-':
        return -2;
    default:
        return -3;
    }
}

// The same text means different things per item: "-" is 0 for speed, RPM and TDO, -2 for the
// battery voltage and 9999 for the steering angle. A new item needs its own case here unless the
// default codes suit it.
int decode_field(int item, const char *f)
{
    switch (item) {
    case OBD_SPD:
    case OBD_TDO:
        return decode_number(f, -1, 0, -3);
    case OBD_RPM:
        // A lone "E" is a code of its own for RPM only, checked before decode_number, where strtol
        // would turn it into 0 and make it look like a real reading.
        return f[0] == 'E' && f[1] == 0 ? -2 : decode_number(f, -1, 0, -3);
    case OBD_FBK:
    case OBD_RLL:
    case OBD_LLL:
    case OBD_SBT:
    case OBD_SBK:
        return decode_switch(f);
    case OBD_SWA:
    case OBD_ABT:
        return (!f[0] || strcmp(f, "X") == 0 || strcmp(f, "-") == 0) ? 9999 : clamp_long(strtol(f, nullptr, 10));
    case OBD_GEP:
        return decode_gear(f);
    default: // BAT, ACP, GEL, TPA, BAV
        return decode_number(f, -1, -2, -3);
    }
}

// Keeps len at OBD_LINE_MAX - 2 or less, so callers can write a NUL at buf[len] without a check of
// their own. The byte that finds the buffer full is dropped along with the line.
void line_append(ObdLine *l, uint8_t b)
{
    if (l->len >= OBD_LINE_MAX - 2) {
        l->len = 0; // a line that outgrows the buffer is dropped
        return;
    }
    l->buf[l->len++] = (char)b;
}

int port_fd(tarnel_t *ctx) { return ctx->p_jx_gps_data ? ctx->p_jx_gps_data->device_handle_obd : -1; }

void pause_real(int ms) { usleep((useconds_t)ms * 1000); }
const ObdClock kRealClock = {plat_time_ms, gps_port_read, pause_real};
// Atomic because the reader thread loads it while obd_set_clock may store another; the ObdClock
// itself must outlive its use, since only the pointer is kept.
std::atomic<const ObdClock *> g_clock{&kRealClock};

void obd_sleep(tarnel_t *ctx, int ms) { sleep_unless_stopped(ctx, ms, obd_threads_stopping); }

// Reads what comes within ms, in slices so a stop request is seen.
int read_wait(tarnel_t *ctx, uint8_t *buf, int n, int ms)
{
    int fd = port_fd(ctx);
    // The loop body runs before the test, so a wait of 0 ms still polls the port once; command()
    // relies on that when its deadline has passed. A wait of 250 ms becomes slices of 100, 100 and
    // 50.
    do {
        int slice = ms < READ_SLICE_MS ? ms : READ_SLICE_MS;
        int r = g_clock.load()->read(fd, buf, n, slice);
        if (r != 0)
            return r;
        ms -= slice;
    } while (ms > 0 && !obd_threads_stopping(ctx));
    // A stop request returns 0 just like silence, so callers test obd_threads_stopping before they
    // treat 0 as a lost adapter.
    return 0;
}

void write_cmd(tarnel_t *ctx, const char *cmd)
{
    gps_port_write(port_fd(ctx), cmd, (int)strlen(cmd));
}

// Writes a command and waits for its reply: 1 the reply, 2 a version
// announcement, -1 none after max_reads reads. The one-second reply time-out
// starts again with every write of the command.
int command(tarnel_t *ctx, const char *cmd, const char *reply, int max_reads, char *line, int line_size)
{
    const ObdClock *clk = g_clock;
    write_cmd(ctx, cmd);
    int64_t deadline = clk->now_ms() + g_obd.setup_timeout_ms;
    for (int reads = 1; reads <= max_reads && !obd_threads_stopping(ctx); ++reads) {
        uint8_t buf[256];
        // After the deadline the remaining wait is 0, and the reads left before the next write
        // only poll with 30 ms between them. Ten silent reads so take about 1.3 s, and a command
        // with 99 reads gives up after roughly 13 s.
        int64_t left = deadline - clk->now_ms();
        int n = read_wait(ctx, buf, sizeof(buf), left > 0 ? (int)left : 0);
        if (n < 0)
            printf("select\n");
        else if (n == 0)
            printf("obd_timeout\n");
        // A read error or time-out does not end the command; it only uses up one of max_reads. The
        // matcher keeps a partial line between calls, so a reply split over two reads is still
        // found.
        int r = n > 0 ? obd_match_reply(&g_obd.matcher, buf, n, reply, line, line_size) : 0;
        if (r)
            return r;
        clk->pause_ms(30);
        if (reads % 10 == 0) {
            write_cmd(ctx, cmd);
            // Set-up can keep this thread waiting for many seconds, so the watchdog is fed with
            // every repeated write.
            WdtKeepAliveIfOpen();
            deadline = clk->now_ms() + g_obd.setup_timeout_ms;
        }
    }
    return -1;
}

// Clearing obd_connected sends the reader to wait_for_adapter and the parser to its reset branch.
// The SETUP_FAILED state tells adapter_heard that any byte from the adapter is then a reason to
// run the whole set-up again.
void setup_failed(tarnel_t *ctx)
{
    ctx->obd_connected = 0;
    ctx->obd_error = 1;
    if (g_obd.relay)
        ctx->gps_speed = 0;
    notify_gui(Send_OBD_Error4);
    set_indicate_mode(ctx, 26);
    g_obd.signal_state = OBD_SIGNAL_SETUP_FAILED;
    g_obd.first_obd = -1;
}

void data_flowing(tarnel_t *ctx)
{
    // From here on the parser counts passes without data; in the INIT state silence is not taken
    // as a lost link.
    g_obd.link_state = OBD_LINK_DATA;
    if (g_obd.relay)
        ctx->gps_signal_valid = 0;
    ctx->obd_error = 0;
    if (g_obd.ext_power != 1) {
        notify_gui(Send_OBD_Normal);
        set_indicate_mode(ctx, 0);
    }
}

bool has_version(const uint8_t *b, int n) { return memmem(b, (size_t)n, kVerReply, strlen(kVerReply)) != nullptr; }

// After a set-up: the first data, at most 300 reads of 1.5 s of silence.
void wait_first_data(tarnel_t *ctx)
{
    uint8_t buf[256];
    for (int i = 0; i < OBD_FIRST && !obd_threads_stopping(ctx); ++i) {
        int n = read_wait(ctx, buf, sizeof(buf), 1500);
        printf("obd rd_size=%d first_obd=%d\n", n, g_obd.first_obd.load());
        if (n > 0) {
            // Zero moves obd_reader_step from set-up to plain streaming. If the read holds a
            // version announcement, the value goes back to OBD_FIRST and, with link_state still
            // INIT, the next pass repeats the set-up.
            g_obd.first_obd = 0;
            printf("obd rd_size=%d break !!\n", n);
            if (has_version(buf, n)) {
                g_obd.first_obd = OBD_FIRST;
                g_obd.nodata = 0;
            } else {
                data_flowing(ctx);
                // The bytes that proved the link alive are vehicle data too, so they go to the
                // parser instead of being lost.
                JxQueuePush(ctx->p_q_obd_raw, buf, (uint32_t)n);
            }
            return;
        }
        if (n < 0)
            obd_sleep(ctx, 1000);
        usleep(1000);
    }
    // Silence: the OBD side gives up as after a failed set-up; GPS goes on.
    if (!obd_threads_stopping(ctx))
        setup_failed(ctx);
}

// Whether the announcement is in this read or ends in it; keeps the read's
// end for the next one.
bool version_in_read(ObdReaderState *st, const uint8_t *buf, int n)
{
    // Eleven kept bytes plus the new read: with "OBD+IN" at the end of one read and "F+VER=" at
    // the start of the next, the joined buffer holds the full text.
    uint8_t joined[OBD_VER_CARRY + 256];
    int have = st->carry_len;
    if (n > (int)sizeof(joined) - have)
        have = 0; // only a read longer than ours could get here
    memcpy(joined, st->carry, (size_t)have);
    memcpy(joined + have, buf, (size_t)n);
    int len = have + n;
    bool found = has_version(joined, len);
    // The carry is one byte shorter than the searched text, so it can never hold a whole
    // announcement and report it twice. After a hit nothing is kept.
    st->carry_len = found ? 0 : (len < OBD_VER_CARRY ? len : OBD_VER_CARRY);
    memcpy(st->carry, joined + len - st->carry_len, (size_t)st->carry_len);
    return found;
}

// Decides what bytes from a disconnected adapter mean. An announcement asks for a new set-up in
// every state; other data resumes a lost link without one, starts a set-up after a failed one, and
// is ignored in the NORMAL state.
void adapter_heard(tarnel_t *ctx, bool version)
{
    if (version) {
        g_obd.first_obd = OBD_FIRST;
        g_obd.nodata = 0;
        ctx->obd_connected = 1;
        return;
    }
    if (g_obd.signal_state == OBD_SIGNAL_LOST) {
        g_obd.signal_state = OBD_SIGNAL_NORMAL;
        g_obd.nodata = 0;
        ctx->obd_connected = 1;
        ctx->obd_error = 0;
        if (g_obd.relay)
            ctx->gps_signal_valid = 0;
        if (g_obd.ext_power != 1) {
            notify_gui(Send_OBD_Normal);
            set_indicate_mode(ctx, 0);
        }
    } else if (g_obd.signal_state == OBD_SIGNAL_SETUP_FAILED) {
        g_obd.first_obd = OBD_FIRST;
        ctx->obd_connected = 1;
    }
}

void wait_for_adapter(tarnel_t *ctx, ObdReaderState *st)
{
    // Runs once per outage: old bytes are thrown away and link_state returns to INIT so that
    // obd_setup does its work. The flag is cleared again by a silent or failed read in
    // obd_reader_step.
    if (!st->flushed) {
        JxQueueReset(ctx->p_q_obd_raw);
        OBD_ANA_Init();
    }
    uint8_t buf[256];
    int n = read_wait(ctx, buf, sizeof(buf), g_obd.setup_timeout_ms);
    if (n > 0)
        adapter_heard(ctx, version_in_read(st, buf, n));
    else if (g_obd.signal_state == OBD_SIGNAL_LOST)
        obd_sleep(ctx, 500);
    obd_sleep(ctx, 1000);
    st->flushed = true;
}

// Called from obd_parser_step with the record lock held. Clearing obd_connected is what makes both
// threads change course; the reader then looks for the adapter while the parser blanks the values.
void link_lost(tarnel_t *ctx)
{
    ctx->obd_error = 1;
    ctx->obd_connected = 0;
    if (g_obd.relay) {
        ctx->gps_signal_valid = 2;
        ctx->gps_speed = 0;
        g_gps.fix_count = 0;
    }
    g_obd.link_state = OBD_LINK_INIT;
    rec_word_set(ctx->p_gps_data->obd[OBD_SPD], 0);
    if (g_obd.ext_power != 1) {
        // With the supply gone the adapter goes quiet with it: no error then.
        if (zv_dc_unplug_count() == 0)
            notify_gui(Send_OBD_Error4);
        set_indicate_mode(ctx, 26);
        g_obd.signal_state = OBD_SIGNAL_LOST;
    } else {
        notify_gui(Send_OBD_Normal);
        set_indicate_mode(ctx, 0);
        // With external power chosen, silence is shown as normal. Since the state is not LOST,
        // adapter_heard will then react to a version announcement only, not to plain data.
        g_obd.signal_state = OBD_SIGNAL_NORMAL;
    }
}

// Runs at the newline of a record. The text is copied to last_record first, and the decoder works
// on that copy, so the assembler can be emptied for the next line.
void parse_record_line(tarnel_t *ctx)
{
    ObdLine &l = g_obd.parser;
    l.complete = 0;
    l.buf[l.len] = 0;
    snprintf(g_obd.last_record, sizeof(g_obd.last_record), "%s", l.buf);
    obd_decode_record(ctx->p_gps_data, g_obd.last_record);
    g_obd.in_record = 0;
    l.len = 0;
}

void info_byte(uint8_t b)
{
    // Bytes past the 63rd are dropped but the newline is still seen, so an overlong info line
    // closes normally and only its tail is lost.
    if (g_obd.info_len < OBD_INFO_MAX - 1)
        g_obd.info[g_obd.info_len++] = (char)b;
    if (b != '\n')
        return;
    g_obd.info[g_obd.info_len] = 0;
    g_obd.info_open = 0;
    g_obd.info_len = 0;
    if (strncmp(g_obd.info, kVerReply, strlen(kVerReply)) == 0) {
        // The adapter restarted: the reader sets it up again.
        g_obd.first_obd = OBD_FIRST;
        g_obd.link_state = OBD_LINK_INIT;
    }
    // Other info lines are replies, not vehicle data: nothing to decode.
    g_obd.parser.len = 0;
    g_obd.in_record = 0;
}

// Bytes count as misses only after a sentence other than GGA or RMC.
void relay_byte(tarnel_t *ctx, uint8_t b)
{
    // The length is taken before the call because a bare newline with nothing assembled must not
    // change gps_last_hit.
    int len_before = g_obd.gps.len;
    int hit = gps_assemble_byte(ctx, &g_obd.gps, b, ctx->obd_connected, g_obd.link_state);
    if (b == '\n' && len_before > 0)
        g_obd.gps_last_hit = hit;
    if (g_obd.gps_last_hit) {
        g_obd.gps_miss = 0;
        return;
    }
    // The count is in bytes: the 301st byte without a GGA or RMC sentence in between marks the
    // position invalid and drops the fix count.
    if (++g_obd.gps_miss > OBD_FIRST) {
        ctx->gps_signal_valid = 2;
        g_gps.fix_count = 0;
    }
}

} // namespace

void obd_set_clock(const ObdClock *clock) { g_clock = clock ? clock : &kRealClock; }

void obd_state_reset(int relay)
{
    g_obd.link_state = OBD_LINK_INIT;
    g_obd.first_obd = OBD_FIRST;
    g_obd.signal_state = OBD_SIGNAL_NORMAL;
    g_obd.ext_power = 0;
    g_obd.relay = relay;
    g_obd.nodata = 0;
    g_obd.gps_miss = 0;
    g_obd.gps_last_hit = 0;
    g_obd.in_record = 0;
    g_obd.info_open = 0;
    g_obd.info_len = 0;
    g_obd.matcher = ObdLine();
    g_obd.parser = ObdLine();
    g_obd.last_record[0] = 0;
    nmea_assembler_clear(&g_obd.gps, true);
    g_obd.setup_timeout_ms = REPLY_WAIT_MS;
}

// The line lives in l between calls, so a reply may arrive in pieces. Only the start of a line is
// compared, and anything after the expected text is accepted.
int obd_match_reply(ObdLine *l, const uint8_t *b, int n, const char *expected, char *out, int out_size)
{
    // An announcement read together with the reply behind it must not drop
    // the reply: the rest of the bytes is still looked at.
    int found = 0;
    for (int i = 0; i < n; ++i) {
        // A new "OB" restarts the line, which throws away noise or a cut-off line standing in
        // front of a reply.
        if (b[i] == 'O' && i + 1 < n && b[i + 1] == 'B') {
            l->len = 0;
            l->complete = 0;
        }
        line_append(l, b[i]);
        if (b[i] != '\n')
            continue;
        l->complete = 1;
        l->buf[l->len] = 0;
        int r = 0;
        // The expected text is tested before the announcement, so when the version itself was
        // asked for its line counts as the reply (1), not as a restart (2).
        if (strncmp(l->buf, expected, strlen(expected)) == 0)
            r = 1;
        else if (found == 0 && strncmp(l->buf, kVerReply, strlen(kVerReply)) == 0)
            r = 2;
        if (r) {
            if (out)
                snprintf(out, (size_t)out_size, "%s", l->buf);
            l->len = 0;
            l->complete = 0;
            found = r;
            if (r == 1)
                return 1;
        }
    }
    return found;
}

// Without an '=' the record stays as it was. Otherwise all sixteen items are written: "=50,,X"
// gives speed 50, RPM -3 for the empty field and TDO -1, and the missing fields behind them decode
// as empty.
void obd_decode_record(gps_obd_record *r, const char *line)
{
    const char *eq = strchr(line, '=');
    if (!r || !eq)
        return;
    char copy[OBD_LINE_MAX];
    snprintf(copy, sizeof(copy), "%s", eq + 1);
    copy[strcspn(copy, "\r\n")] = 0;
    char *p = copy;
    for (int item = 0; item < OBD_ITEMS; ++item) {
        char *comma = p ? strchr(p, ',') : nullptr;
        if (comma)
            *comma = 0;
        char field[OBD_LINE_MAX];
        snprintf(field, sizeof(field), "%s", p ? p : "");
        // A lone "*" is treated like "-", so it gets the dash code of its item: 0 for speed, -2
        // for the battery voltage.
        if (field[0] == '*')
            field[0] = '-';
        rec_word_set(r->obd[item], decode_field(item, field));
        p = comma ? comma + 1 : nullptr;
    }
}

// Takes the text between '=' and the first comma and stores it times 1000: "OBD+INF+VER=1.23,A"
// gives 1230. The result 0 means that a line with '=' was handled; an unreadable version also
// returns 0, with VER set to 0.
int Zv_OBD_version_Parsing(tarnel_t *ctx, const char *text, int n)
{
    if (!text || n < 0)
        return -1;
    // The text is n bytes, not always NUL-terminated.
    printf("Zv_OBD_version_Parsing() strVer[%d][%.*s]\r\n", n, n, text);
    const char *eq = (const char *)memchr(text, '=', (size_t)n);
    if (!ctx || !ctx->p_gps_data || !eq)
        return -1;
    char copy[36] = {0};
    int len = 0;
    for (const char *p = eq + 1; p < text + n && len < 35 && *p != '\n' && *p != '\r'; ++p)
        copy[len++] = *p;
    char *comma = strchr(copy, ',');
    if (comma)
        *comma = 0;
    double v = 0;
    // A version past what the word holds is no version.
    bool ok = copy[0] && nmea_number(copy, &v) && v * 1000 < 2147483647.0;
    // The half added before the cut rounds to the nearest unit, since a product such as 1.23 *
    // 1000 may come out just below 1230.
    int ver = ok ? (int)(v * 1000 + 0.5) : 0;
    rec_word_set(ctx->p_gps_data->VER, ver);
    printf("Zv_OBD_version_Parsing() Version[%.2f]gps_data->VER[%d]\r\n", v, ver);
    return 0;
}

tarnel_t *gps_data_reset(tarnel_t *ctx)
{
    if (!ctx || !ctx->p_gps_data)
        return nullptr;
    gps_obd_record *r = ctx->p_gps_data;
    r->text_len = 0;
    r->fix = 0;
    r->latitude = 0;
    r->longitude = 0;
    r->lat_hemi = r->lon_hemi = r->speed_unit = r->zero = 0;
    obd_values_reset(r);
    return ctx;
}

void OBD_ANA_Init(void)
{
    g_obd.link_state = OBD_LINK_INIT;
    printf("OBD_ANA_Init() define OBD\n");
}

// Called from the power supervision on another thread. It only sets flags; the reader runs the
// set-up on a later pass. Storing the level here also keeps the next comparison from asking again.
void obd_request_reinit(int value)
{
    g_obd.first_obd = OBD_FIRST;
    g_obd.link_state = OBD_LINK_INIT;
    g_OBDCutoffVoltegeSetting = value;
}

int obd_get_cutoff_setting(void) { return g_OBDCutoffVoltegeSetting; }

// The first number is 15000 when external power is chosen, the cut-off input is high or no
// settings exist; otherwise it is the stored setting, so 12000 gives
// "OBD+INF+PWR<ENB,12000,864000".
void obd_power_command(const tarnel_t *ctx, char *out, int size)
{
    const CONFIG_DATA *cfg = ctx ? ctx->p_sys_config : nullptr;
    if (g_obd.ext_power == 1 || g_OBDCutoffVoltegeSetting == 1 || !cfg)
        snprintf(out, (size_t)size, "%s15000,864000\r\n", "OBD+INF+PWR<ENB,");
    else
        snprintf(out, (size_t)size, "%s%d,864000\r\n", "OBD+INF+PWR<ENB,", (int)zv_settings_read(cfg->sd_mem_always_reserv));
}

int obd_setup(tarnel_t *ctx)
{
    // With a receiver of its own the position belongs to the GPS threads.
    if (g_obd.relay)
        gps_data_reset(ctx);
    else
        obd_values_reset(ctx->p_gps_data);
    g_obd.setup_timeout_ms = REPLY_WAIT_MS;
    // Anything but INIT means the adapter is already configured, which counts as success.
    if (g_obd.link_state != OBD_LINK_INIT)
        return 0;
    char pwr[64], brt[32], line[OBD_LINE_MAX];
    brt_command(brt, sizeof(brt));
    int step = 1;
    bool version = false;
    while (!obd_threads_stopping(ctx)) {
        // Built again for each step, so a change of the cut-off input during a long set-up reaches
        // the adapter.
        obd_power_command(ctx, pwr, sizeof(pwr));
        int r;
        switch (step) {
        case 1:
            r = command(ctx, kBrp, "OBD+SBR+BRP=OK", READS_MAX, line, sizeof(line));
            if (r == 2)
                write_cmd(ctx, kVer);
            version = false;
            // Only an announcement (2) gets to step 3 from here, since -1 leaves below the switch.
            // With version false, step 3 sends the two broadcast commands without waiting and
            // begins again at step 1.
            step = r == 1 ? 2 : 3;
            break;
        case 2:
            r = command(ctx, kVer, kVerReply, READS_MAX, line, sizeof(line));
            if (r > 0)
                Zv_OBD_version_Parsing(ctx, line, (int)strlen(line));
            version = r > 0;
            step = 3;
            break;
        case 3:
            if (!version) {
                write_cmd(ctx, kBmc);
                write_cmd(ctx, brt);
                step = 1;
                // Skips the test of r below the switch, because this path sends no awaited command
                // and leaves r unset.
                continue;
            }
            r = command(ctx, pwr, "OBD+INF+PWR=OK", READS_MAX, line, sizeof(line));
            if (r == 2) {
                write_cmd(ctx, kBmc);
                write_cmd(ctx, brt);
            }
            step = r == 1 ? 4 : 1;
            break;
        case 4:
            r = command(ctx, kBmc, "OBD+SBR+BMC=OK", READS_MAX, line, sizeof(line));
            if (r == 2)
                write_cmd(ctx, brt);
            step = r == 1 ? 5 : 1;
            break;
        default:
            r = command(ctx, brt, "OBD+SBR+BRT=OK", READS_MAX_BRT, line, sizeof(line));
            if (r == 1)
                return 0;
            step = 1;
            break;
        }
        // A command that got no answer ends the set-up, while an announcement only restarts the
        // sequence. Success is reported solely after the BRT reply, the fifth one in a row.
        if (r < 0)
            return -1;
    }
    return -1;
}

void obd_parse_bytes(tarnel_t *ctx, const uint8_t *b, int n)
{
    ObdLine &l = g_obd.parser;
    for (int i = 0; i < n; ++i) {
        // "INF" stands four bytes after the 'O' of "OBD+INF". The bound on i keeps the comparison
        // inside the n bytes given.
        if (b[i] == 'O' && i + 6 < n && memcmp(b + i + 4, "INF", 3) == 0) {
            g_obd.info_open = 1;
            g_obd.info_len = 0;
        }
        // Info lines are handled before the '=' test, because the '=' in a version line would
        // otherwise open a data record.
        if (g_obd.info_open) {
            line_append(&l, b[i]);
            info_byte(b[i]);
            continue;
        }
        // An '=' always starts a fresh record, even inside an unfinished one, so a record whose
        // newline was lost cannot run into the next.
        if (b[i] == '=') {
            g_obd.in_record = 1;
            l.len = 0;
            line_append(&l, '=');
        } else if (g_obd.in_record) {
            line_append(&l, b[i]);
            if (b[i] == '\n')
                parse_record_line(ctx);
        } else if (g_obd.relay) {
            relay_byte(ctx, b[i]);
        }
    }
}

int obd_parser_step(tarnel_t *ctx)
{
    // Held for the whole pass, so readers of the record see complete updates. The return value is
    // the pause in ms, and obd_parser_loop sleeps after the lock is released.
    std::lock_guard<std::mutex> hold(gps_record_lock());
    if (!ctx->obd_connected) {
        if (g_obd.relay) {
            gps_data_reset(ctx);
            g_gps.year = g_gps.month = g_gps.day = 0xFF;
            g_gps.hour = g_gps.minute = g_gps.second = 0xFF;
            nmea_assembler_clear(&g_obd.gps, true);
        } else {
            obd_values_reset(ctx->p_gps_data);
        }
        avrec_send_gps_meta(ctx->p_gps_data, 0, 0);
        g_obd.parser = ObdLine();
        g_obd.in_record = 0;
        // Bytes of the old connection must not be decoded as current values after a reconnect.
        JxQueueReset(ctx->p_q_obd_raw);
        return 1000;
    }
    uint32_t queued = JxQueueCount(ctx->p_q_obd_raw);
    if (queued < 16) {
        // Fewer than 16 queued bytes count as no data. Five such passes of 100 ms in a row, about
        // half a second, make the link lost; one fuller pass clears the count.
        if (g_obd.link_state == OBD_LINK_DATA && ++g_obd.nodata >= 5) {
            if (!ctx->obd_connected)
                g_obd.nodata = 5;
            else
                link_lost(ctx);
        }
        return 100;
    }
    g_obd.nodata = 0;
    uint8_t buf[OBD_LINE_MAX];
    uint32_t n = queued < sizeof(buf) ? queued : sizeof(buf);
    if (JxQueuePop(ctx->p_q_obd_raw, buf, n) != 0)
        return 10;
    ctx->p_gps_data->text_len = 0;
    obd_parse_bytes(ctx, buf, (int)n);
    // One pass takes at most 512 bytes; returning 0 makes the loop run again at once for whatever
    // is left.
    return 0;
}

// Three phases: not connected, look for the adapter; connected with first_obd non-zero, set it up
// and wait for data; otherwise move bytes to the queue.
void obd_reader_step(tarnel_t *ctx, ObdReaderState *st)
{
    if (!ctx->obd_connected) {
        wait_for_adapter(ctx, st);
        return;
    }
    if (g_obd.first_obd != 0) {
        st->carry_len = 0;
        if (obd_setup(ctx) == 0)
            wait_first_data(ctx);
        else if (!obd_threads_stopping(ctx))
            setup_failed(ctx);
        return;
    }
    uint8_t buf[256];
    int n = read_wait(ctx, buf, sizeof(buf), 200);
    if (n <= 0) {
        // Silence re-arms the flush for the next outage, and it ends any split announcement, so
        // the carry goes too.
        st->flushed = false;
        st->carry_len = 0;
        if (n < 0)
            obd_sleep(ctx, 1000);
        return;
    }
    // An adapter plugged back announces itself once, at once: often within
    // this read, before or just after the parser saw its data stop. Queued,
    // the announcement would go with the flush of the lost link and the
    // adapter would wait for a set-up that never comes; this thread sets it up.
    // Under the parser's lock, or its link loss could undo the set-up.
    if (version_in_read(st, buf, n)) {
        std::lock_guard<std::mutex> hold(gps_record_lock());
        g_obd.link_state = OBD_LINK_INIT;
        adapter_heard(ctx, true);
        return;
    }
    JxQueuePush(ctx->p_q_obd_raw, buf, (uint32_t)n);
}

namespace {

void obd_reader_loop(tarnel_t *ctx)
{
    ObdReaderState st = {};
    OBD_ANA_Init();
    while (!obd_threads_stopping(ctx))
        obd_reader_step(ctx, &st);
}

void obd_parser_loop(tarnel_t *ctx)
{
    ctx->gps_speed = g_obd.relay ? 0 : ctx->gps_speed.load();
    if (g_obd.relay)
        g_gps.lat = g_gps.lon = 0;
    while (!obd_threads_stopping(ctx)) {
        int ms = obd_parser_step(ctx);
        if (ms > 0)
            obd_sleep(ctx, ms);
    }
}

int open_obd_port(void)
{
    const char *dev = g_obd_model ? "/dev/ttyO2" : "/dev/ttyO1";
    if (!g_obd_model)
        SetUart1PinMux(1);
    int fd = plat_serial_open(dev);
    if (fd < 0 || plat_serial_setup(fd, 115200, 0, 15) != 0) {
        printf("obd_serial_port_open FAIL serial_fd[%d]!!", fd);
        perror(dev);
        if (fd >= 0)
            close(fd);
        return -1;
    }
    printf("obd_serial_port_open serial_fd[%d]!!", fd);
    return fd;
}

} // namespace

int jx_obd_pre_init(tarnel_t *ctx) { return gps_device_record_init(ctx, "zv_obd_thr", "jx_obd_pre_init", __LINE__); }

int jx_obd_init(tarnel_t *ctx)
{
    if (!ctx || !ctx->p_jx_gps_data) {
        printf(" ERROR  (%s|%s|%d): ", "zv_obd_thr", "jx_obd_init", __LINE__);
        printf("jx_obd_init.....\n");
        return -1;
    }
    jx_gps_data *d = ctx->p_jx_gps_data;
    d->obd_stop = 0;
    obd_state_reset(g_obd_model ? 1 : 0);
    if (g_obd.relay) {
        gps_state_reset();
        gps_distance_reset();
        gps_time_reset();
        g_gps_dist_method = 0; // the relayed variant always takes the plane
    }
    // Must follow obd_state_reset, which sets ext_power to 0. The input is read just below so that
    // the supervision starts from the real level and does not see a change at once.
    g_obd.ext_power = ctx->p_sys_config ? (int)zv_settings_read(ctx->p_sys_config->sd_mem_event_reserv) : 0;
    g_OBDCutoffVoltegeSetting = zv_gpio_read(99);
    int fd = open_obd_port();
    if (fd < 0) {
        printf("jx_obd_init() FAIL!!");
        printf(" ERROR  (%s|%s|%d): ", "zv_obd_thr", "jx_obd_init", __LINE__);
        printf("gps serial port open fail\n");
        return -5;
    }
    // Stored before the threads start, because both reading and writing fetch the descriptor
    // through port_fd.
    d->device_handle_obd = fd;
    d->obd_parser = std::thread(obd_parser_loop, ctx);
    d->obd_reader = std::thread(obd_reader_loop, ctx);
    if (g_HWWifiFunc && obd_stream_start(ctx) != 0) {
        printf("zvOBDSocketServer create fail.\n");
        return -4;
    }
    printf("jx_obd_init() Success!! g_OBDCutoffVoltegeSetting[%d]\r\n", g_OBDCutoffVoltegeSetting.load());
    return 0;
}

int jx_obd_deinit(tarnel_t *ctx)
{
    if (!ctx || !ctx->p_jx_gps_data)
        return 0;
    jx_gps_data *d = ctx->p_jx_gps_data;
    // The stop flag comes first, then the joins, and only then the close, so no thread can use a
    // descriptor that is already closed.
    d->obd_stop = 1;
    if (d->obd_reader.joinable())
        d->obd_reader.join();
    if (d->obd_parser.joinable())
        d->obd_parser.join();
    if (d->device_handle_obd >= 0)
        close(d->device_handle_obd);
    d->device_handle_obd = -1;
    // The record goes once no thread uses it; the GPS side frees it otherwise.
    if (!d->gps_reader.joinable() && !d->gps_parser.joinable() && d->device_handle < 0) {
        delete d;
        ctx->p_jx_gps_data = nullptr;
    }
    return 0;
}

// Returns 0 when there is no record or the item is out of range, which a caller cannot tell from a
// real 0.
int32_t obd_value(int item)
{
    tarnel_t *ctx = g_p_tarnel_cntxt;
    if (!ctx || !ctx->p_gps_data || item < 0 || item >= OBD_ITEMS)
        return 0;
    return rec_word(ctx->p_gps_data->obd[item]);
}

void obd_log_cur_time(void)
{
    static int calls = 0;
    JxLocalTime t;
    jxtr_get_localtime(&t);
    printf("[%d]CurTime[%02d:%02d:%02d]\r\n", ++calls, t.hour, t.minute, t.second);
}
