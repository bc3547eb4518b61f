// OBD-II adapter: set-up over its text protocol, the reader and parser
// threads, and the decoding of its sixteen broadcast values into the GPS/OBD
// record. On models with the OBD port the adapter also relays the NMEA
// sentences of its own GPS receiver.
#pragma once
#include "devices.h"
#include "zv_gps_thr.h"

#include <atomic>

enum { OBD_LINE_MAX = 512, OBD_INFO_MAX = 64, OBD_FIRST = 300 };
enum { OBD_LINK_DATA = 1, OBD_LINK_INIT = 2 };
enum { OBD_SIGNAL_LOST = 0, OBD_SIGNAL_NORMAL = 1, OBD_SIGNAL_SETUP_FAILED = 2 };

// A line assembler of the adapter's stream.
struct ObdLine {
    char buf[OBD_LINE_MAX];
    int len;
    int complete;
};

struct ObdState {
    std::atomic<int> link_state;
    std::atomic<int> first_obd;
    std::atomic<int> signal_state;
    int ext_power;       // the external-power choice, taken at start
    int relay;           // the adapter is on /dev/ttyO2 and relays GPS
    int nodata;          // parser steps of 100 ms without data
    int gps_miss;        // relayed-GPS bytes since a sentence that was not GGA or RMC
    int gps_last_hit;    // the last completed relayed sentence was GGA or RMC
    int in_record;       // the parser is inside a "=..." record line
    int info_open;       // the parser is inside an "OBD+INF+" line
    char info[OBD_INFO_MAX];
    int info_len;
    ObdLine matcher;     // the set-up's reply matcher
    ObdLine parser;      // the record parser
    char last_record[OBD_LINE_MAX];
    NmeaAssembler gps;   // relayed sentences
    int setup_timeout_ms;
};
extern ObdState g_obd;
extern std::atomic<int> g_OBDCutoffVoltegeSetting;

// The clock, the port read with its wait and the pause of the set-up's
// reply waits; tests put their own in (nullptr: the real ones).
struct ObdClock {
    int64_t (*now_ms)(void);
    int (*read)(int fd, void *buf, int n, int timeout_ms);
    void (*pause_ms)(int ms);
};
void obd_set_clock(const ObdClock *clock);

// Back to the start-up state (relay: the adapter carries GPS).
void obd_state_reset(int relay);
// Reply matcher: 1 the expected reply, 2 a version announcement, 0 neither
// in these bytes. The matched line is copied to line_out (when not null).
int obd_match_reply(ObdLine *line, const uint8_t *bytes, int count, const char *expected, char *line_out,
                    int out_size);
// Decodes the sixteen fields after a record line's '=' into the record.
void obd_decode_record(gps_obd_record *r, const char *line);
int Zv_OBD_version_Parsing(tarnel_t *ctx, const char *text, int n);
tarnel_t *gps_data_reset(tarnel_t *ctx);
int obd_setup(tarnel_t *ctx);
int obd_get_cutoff_setting(void);
void OBD_ANA_Init(void);
// Logs the local time with a call count (a timing aid).
void obd_log_cur_time(void);
// The power command for the settings and the cut-off input.
void obd_power_command(const tarnel_t *ctx, char *out, int size);
// Feeds bytes of OBD_Q to the parser.
void obd_parse_bytes(tarnel_t *ctx, const uint8_t *bytes, int n);

// One pass of each thread (for tests; the threads loop on them).
int obd_parser_step(tarnel_t *ctx);
// The announcement can come split over two reads: the end of the last read
// is kept to be matched with the next.
enum { OBD_VER_CARRY = 11 }; // "OBD+INF+VER=" less one byte
struct ObdReaderState {
    bool flushed;
    uint8_t carry[OBD_VER_CARRY];
    int carry_len;
};
void obd_reader_step(tarnel_t *ctx, ObdReaderState *st);
