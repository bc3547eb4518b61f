// zntserver: the Wi-Fi HTTP server of the dash camera. Process state shared
// by its modules, and the routines of start-up, options and the main loop.
#pragma once
#include "platform/web_server.h"

#include "config_data.h"
#include "znt_msg_records.h"

#include <atomic>
#include <csignal>

enum { ZNT_MAX_OPTIONS = 49, ZNT_OPTION_SLOTS = 100 };

// Name/value pairs (name in slot 2k, value in 2k+1), then an empty slot; the
// table owns its strings.
struct ZntOptions {
    char *slot[ZNT_OPTION_SLOTS + 1];
    char config_file[4096]; // resolved path of the option file, or ""
};

// The process state: one instance, made at start and kept until exit.
struct ZntState {
    web_server *server;
    char server_name[50];
    std::atomic<int> exit_signal; // set by the signal handler on any thread (lock-free)
    int folder_mode;
    CONFIG_DATA config;      // settings cache
    // The settings as the phone last saw them: the last settings document
    // served, with the phone's saves since. A save changes only the keys
    // whose value differs from these.
    CONFIG_DATA shown;
    int shown_valid;
    ZntSystemInit sysinit;   // system-initial record
    int notify_qid;
    int notify_shmid;
    std::atomic<int> notify_stop;
    char rec_folder[3][32];  // board paths; index = record type
    WifiPassport wifi;       // Wi-Fi record cache
};
extern ZntState g_znt;

// Every item at its start value.
void znt_init_state(void);
// main, steps 1 to 15; returns the exit status.
int znt_main(int argc, char **argv);
void znt_start_server(char **argv);
void znt_read_options(char **argv, ZntOptions *opts);
void znt_set_option(ZntOptions *opts, const char *name, const char *value);
void znt_make_path_absolute(ZntOptions *opts, const char *name);
const char *znt_get_option(const ZntOptions *opts, const char *name);
void znt_free_options(ZntOptions *opts);
int znt_edit_passwords(const char *fname, const char *domain, const char *user, const char *pass);
[[noreturn]] void znt_fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void znt_warn(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void znt_on_signal(int sig);
[[noreturn]] void znt_usage(void);
