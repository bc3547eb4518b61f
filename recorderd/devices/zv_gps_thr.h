// GPS receiver: the reader and parser threads, NMEA sentence assembly and
// parse, and the GPS state shared with the OBD relay, the clock step and the
// trip distance.
#pragma once
#include "devices.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

enum { GPS_LINE_MAX = 512, GPS_RAW_MAX = 255, GPS_PUBLISH_MAX = 256, GPS_BACKLOG = 300 };

// Device record of the GPS and OBD threads (one serves both).
struct jx_gps_data {
    std::thread gps_parser;
    std::thread gps_reader;
    std::thread obd_parser;
    std::thread obd_reader;
    std::atomic<int> stop{0};     // the GPS threads
    std::atomic<int> obd_stop{0}; // the OBD threads: a failing adapter leaves a GPS receiver running
    int device_handle = -1;
    int device_handle_obd = -1;
};

// Sentence assembly and the sentence slots of one NMEA stream (the GPS port,
// or the sentences the OBD adapter relays).
struct NmeaAssembler {
    char buf[GPS_LINE_MAX];
    int len;
    char rmc[GPS_LINE_MAX];
    char gga[GPS_LINE_MAX];
    char third[GPS_LINE_MAX]; // stays empty
    bool relay;               // the adapter's stream: only "$GPGGA" as GGA, GNS/GSA not recognised
};

// The position, fix and time of the last sentences.
struct GpsState {
    double lat, lon; // signed ddmm.mmmm, as in the record
    double lat_last, lon_last;
    int lat_reject, lon_reject;
    uint16_t lat_whole, lon_whole; // unsigned ddmm and dddmm for the plane method
    double lat_frac, lon_frac;
    char lat_hemi, lon_hemi;
    char rmc_status; // 'X' before the first RMC, then 'A' or 'V'
    uint8_t year, month, day, hour, minute, second; // 0xFF until known
    int fix_count;                                  // consecutive sentences with a fix, at most 10
    std::atomic<int> link_state;                    // 1 data arriving, 2 (re)initialising
    int nodata;                                     // parser steps of 100 ms without data
    NmeaAssembler as;
};
extern GpsState g_gps;

// The last RMC sentence, published for the speed-camera thread: it waits on
// cond under lock for seq to change and reads sentence while holding lock.
struct GpsPublished {
    std::mutex lock;
    std::condition_variable cond;
    char sentence[GPS_PUBLISH_MAX];
    uint64_t seq;
};
extern GpsPublished g_gps_pub;

// Replay of "/mnt/mmc/gps.log" in place of received RMC sentences, and the
// save file (nothing switches saving on).
struct GpsReplay {
    FILE *ongps_fp;
    int ongps_log_f;
    FILE *save_fp;
    int save_on;
};
extern GpsReplay g_gps_replay;

// Allocates the device record (once) and clears its stop flag; -1 for a
// null context, logged with the caller's module and function.
int gps_device_record_init(tarnel_t *ctx, const char *module, const char *function, int line);

// Back to the start-up state (also used by tests).
void gps_state_reset(void);
void nmea_assembler_clear(NmeaAssembler *a, bool relay);

// Strict field readers: digits with at most one point (no sign, exponent,
// "nan"). 1 when the text is such a number.
int nmea_number(const char *text, double *out);
// A ddmm.mmmm (or dddmm.mmmm) coordinate within max_degrees and with
// minutes below 60: 1, else 0.
int nmea_coord_ok(double ddmm, int max_degrees);
// The field's first character, or def for an empty field.
char nmea_char_or(const char *field, char def);
// The field as a strict number, or def when it is none.
double nmea_number_or(const char *field, double def);
// Logs the time since the previous read and its size (a timing aid).
void gps_read_timing_log(int size);
// 1 when the sentence is "$...*hh" (line end allowed) with a matching XOR.
int nmea_checksum_ok(const char *sentence);

// Feeds one byte of the stream to the assembly. A completed sentence goes to
// the record's raw text; a recognised one is parsed (with the enable flag
// and link state of the stream) and the record sent. Returns 1 when the byte
// completed a recognised GGA or RMC sentence.
int gps_assemble_byte(tarnel_t *ctx, NmeaAssembler *a, uint8_t b, int enable, int link_state);
// Parses the slots of a stream once (the GPS port's when a is null).
int gps_parse_slots(tarnel_t *ctx, NmeaAssembler *a, int enable, int link_state);
int Ublox_GPS_ParsingTask(tarnel_t *ctx);
void gps_send_record(tarnel_t *ctx);
void gps_save_file_name(char *buf, size_t size);
void GPS_ANA_Init(void);
int gps_configure_receiver(jx_gps_data *rec, int number, int max_bytes, const uint8_t *message, int length,
                           const uint8_t *expected_reply, int reply_length);

// One pass of the parser thread: returns the milliseconds to sleep before
// the next one.
int gps_parser_step(tarnel_t *ctx);
// One pass of the reader thread (poll with a time-out, so the stop flag is
// seen while the port is silent).
struct GpsReaderState {
    int first_gps;
    bool flushed;
};
void gps_reader_step(tarnel_t *ctx, GpsReaderState *st);

// Port helpers shared by the GPS and OBD threads: wait up to timeout_ms for
// bytes and read what is there (0 on time-out, -1 on an error or a closed
// port, which the caller pauses on).
int gps_port_read(int fd, void *buf, int n, int timeout_ms);
int gps_port_write(int fd, const void *buf, int n);
// Sleeps ms in steps, returning early when stopping(ctx) says so.
void sleep_unless_stopped(tarnel_t *ctx, int ms, bool (*stopping)(tarnel_t *ctx));
// The same for the GPS threads.
void gps_sleep_unless_stopped(tarnel_t *ctx, int ms);
bool gps_threads_stopping(tarnel_t *ctx);
bool obd_threads_stopping(tarnel_t *ctx);
