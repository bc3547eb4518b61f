// zntserver start-up, options and main loop.
#include "zntserver.h"

#include "msgq.h"
#include "platform/plat_init.h"
#include "znt_dispatch.h"
#include "znt_list.h"
#include "znt_msg_thread.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

ZntState g_znt;

namespace {

const char *const kKitVersion = "5.4";

// The text is cut to 199 characters; the newline is added here, so formats carry none.
void vwarn(const char *fmt, va_list ap)
{
    char msg[200];
    vsnprintf(msg, sizeof msg, fmt, ap);
    fprintf(stderr, "%s\n", msg);
}

bool is_directory(const char *path)
{
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

void check_document_root(ZntOptions *opts)
{
    if (is_directory(znt_get_option(opts, "document_root")))
        return;
    // "." is resolved again because it stands for the option file's folder here, not for the
    // working directory.
    znt_set_option(opts, "document_root", ".");
    znt_make_path_absolute(opts, "document_root");
    znt_warn("Setting document_root to [%s]", znt_get_option(opts, "document_root"));
    // Fetched after the last change, since setting an option frees its former string.
    const char *root = znt_get_option(opts, "document_root");
    if (!is_directory(root))
        znt_warn("Invalid path for %s: [%s]: (%s). Make sure that path is either absolute, or it is relative to "
                 "mongoose executable.",
                 "document_root", root, strerror(errno));
}

// The interpreter and the certificate must be files.
void check_file_option(ZntOptions *opts, const char *name)
{
    const char *path = znt_get_option(opts, name);
    struct stat st;
    if (!path || !*path)
        return;
    if (stat(path, &st) != 0 || S_ISDIR(st.st_mode))
        znt_warn("Invalid path for %s: [%s]: (%s). Make sure that path is either absolute, or it is relative to "
                 "mongoose executable.",
                 name, path, strerror(errno));
}

// A refused port falls back to 8080 on the same address, so a server meant
// for one interface never opens on all of them.
std::string fallback_port(const char *refused)
{
    // "host:80" becomes "host:8080", and a bare "80" becomes "8080". The last colon is taken, so
    // colons within the address are kept.
    const char *colon = strrchr(refused, ':');
    return colon ? std::string(refused, static_cast<size_t>(colon - refused + 1)) + "8080" : "8080";
}

// Hands the table to the server and empties it; from here on the values are read with
// web_get_option. A refused option is only warned about, and the port alone gets a second try.
void apply_options(ZntOptions *opts)
{
    for (int k = 0; k < ZNT_OPTION_SLOTS / 2 && opts->slot[2 * k]; ++k) {
        const char *name = opts->slot[2 * k];
        const char *value = opts->slot[2 * k + 1];
        const char *err = web_set_option(g_znt.server, name, value);
        if (!err)
            continue;
        znt_warn("Failed to set option [%s] to [%s]: %s", name, value, err);
        if (strcmp(name, "listening_port") == 0) {
            std::string port = fallback_port(value);
            if (const char *again = web_set_option(g_znt.server, name, port.c_str()))
                znt_warn("Failed to set option [%s] to [%s]: %s", name, port.c_str(), again);
            znt_warn("Setting %s to [%s]", name, port.c_str());
        }
    }
    znt_free_options(opts);
}

void install_signal(int sig)
{
    struct sigaction sa = {};
    sa.sa_handler = znt_on_signal;
    sigemptyset(&sa.sa_mask);
    // Calls that can be restarted go on after the handler instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

// The link to recorderd, the cached records, the lists, then the notices.
int join_recorderd(void)
{
    // Opened first, so notices sent during the rest of the start can queue. If the shared memory
    // is not available, notify_stop is set and the thread ends at once.
    znt_open_notify();
    if (SysDrvInit(8) != 0) {
        printf("Error System message driver initialize failed.\n");
        exit(1);
    }
    char zero = 0;
    ControlSystemData(0x3000, &zero, 1);
    // The lists must exist before the scan or the notification thread touches them.
    znt_lists_create();
    memset(&g_znt.config, 0, sizeof g_znt.config);
    ZntSystemInit rec;
    memset(&g_znt.sysinit, 0, sizeof g_znt.sysinit);
    // The reply goes to a local record first, so a failed call leaves sysinit zeroed and the
    // default folders in place.
    if (ControlSystemData(0x3001, &rec, sizeof rec) == 0)
        g_znt.sysinit = rec;
    // Model 20 is treated as 19 everywhere after this point.
    if (g_znt.sysinit.system_model_id == 20)
        g_znt.sysinit.system_model_id = 19;
    // This model keeps event clips on /mnt/mmc instead of /mnt/mmc2; the path must be set before
    // the scan reads it.
    if (g_znt.sysinit.system_model_id == 16)
        snprintf(g_znt.rec_folder[1], sizeof g_znt.rec_folder[1], "%s", "/mnt/mmc/EventMovie");
    // In folder mode the flat lists stay unscanned, and znt_handle_notice drops clip notices too.
    if (!g_znt.folder_mode)
        znt_lists_scan_all();
    // Only now: the folders are set and the start scan is done, so no clip
    // noticed meanwhile is wiped by it (the notices wait in the queue).
    return znt_start_msg_thread() != 0 ? 1 : 0;
}

} // namespace

// Must run before the server is created, because it clears the server pointer. The server name is
// left for znt_main to fill.
void znt_init_state(void)
{
    memset(&g_znt.config, 0, sizeof g_znt.config);
    memset(&g_znt.shown, 0, sizeof g_znt.shown);
    g_znt.shown_valid = 0;
    memset(&g_znt.sysinit, 0, sizeof g_znt.sysinit);
    memset(&g_znt.wifi, 0, sizeof g_znt.wifi);
    g_znt.server = nullptr;
    g_znt.folder_mode = 0;
    g_znt.exit_signal = 0;
    // Negative means not open, the same test znt_open_notify makes on the shared memory id; 0
    // would pass as a valid one.
    g_znt.notify_qid = -1;
    g_znt.notify_shmid = -1;
    g_znt.notify_stop = 0;
    static const char *const folders[3] = {"/mnt/mmc/AlwaysMovie", "/mnt/mmc2/EventMovie", "/mnt/mmc/MotionMovie"};
    for (int i = 0; i < 3; ++i)
        snprintf(g_znt.rec_folder[i], sizeof g_znt.rec_folder[i], "%s", folders[i]);
}

void znt_fatal(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vwarn(fmt, ap);
    va_end(ap);
    exit(1);
}

void znt_warn(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vwarn(fmt, ap);
    va_end(ap);
}

void znt_usage(void)
{
    fprintf(stderr, "zntserver on web server kit %s, built %s\n", kKitVersion, __DATE__);
    fprintf(stderr, "Usage:\n");
    fprintf(stderr, "  mongoose -A <htpasswd_file> <realm> <user> <passwd>\n");
    fprintf(stderr, "  mongoose [config_file]\n");
    fprintf(stderr, "  mongoose [-option value ...]\n");
    fprintf(stderr, "\nOPTIONS:\n");
    // The array holds strings in twos and ends with a null name, hence the step of 2.
    const char *const *names = web_option_names();
    for (int i = 0; names[i]; i += 2)
        fprintf(stderr, "  -%s %s\n", names[i], *names[i + 1] ? names[i + 1] : "<empty>");
    exit(1);
}

void znt_on_signal(int sig)
{
    // Several children may end behind one SIGCHLD, so the loop reaps until none is left. waitpid
    // changes errno, which the interrupted code may be about to read.
    if (sig == SIGCHLD) {
        int saved = errno;
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        errno = saved;
        return;
    }
    // Only the number is stored; the main loop sees it and does the shutdown outside the handler.
    g_znt.exit_signal = sig;
}

// Builds the options in rising precedence: the defaults here, then the option file, then the
// command line. It needs g_znt.server to exist and ends the process if the server does not start.
void znt_start_server(char **argv)
{
    ZntOptions opts = {};
    znt_set_option(&opts, "document_root", ".");
    znt_set_option(&opts, "listening_port", "8080");
    znt_read_options(argv, &opts);
    // Only the third argument counts. After a config file it is the value of the first pair;
    // without one it is the name of the second pair and needs a value behind it.
    g_znt.folder_mode = argv[1] && argv[2] && argv[3] && strcmp(argv[3], "-folder") == 0;
    static const char *const paths[] = {"document_root",   "dav_auth_file",    "cgi_interpreter",
                                        "access_log_file", "global_auth_file", "ssl_certificate"};
    // Done before the checks and before chdir below, after which a relative path would point
    // elsewhere.
    for (const char *name : paths)
        znt_make_path_absolute(&opts, name);
    check_document_root(&opts);
    check_file_option(&opts, "cgi_interpreter");
    check_file_option(&opts, "ssl_certificate");
    apply_options(&opts);
    if (chdir(web_get_option(g_znt.server, "document_root")) != 0)
        znt_warn("Cannot enter [%s]: %s", web_get_option(g_znt.server, "document_root"), strerror(errno));
    // A socket number handed over in the environment; unset, non-numeric, zero and negative values
    // are ignored.
    const char *sock = getenv("MONGOOSE_LISTENING_SOCKET");
    if (sock && atoi(sock) > 0)
        web_set_listening_socket(g_znt.server, atoi(sock));
    web_set_uri_filter(g_znt.server, znt_claims_uri);
    // The kit's start ignores SIGCHLD; the service's own handler goes in after.
    if (const char *err = web_start_server(g_znt.server))
        znt_fatal("%s", err);
    install_signal(SIGTERM);
    install_signal(SIGINT);
    install_signal(SIGCHLD);
}

// Runs the whole life of the process: state, server object, password mode or server start, link to
// recorderd, then polling until a signal.
int znt_main(int argc, char **argv)
{
    if (plat_init("zntserver") != 0)
        return 1;
    znt_init_state();
    snprintf(g_znt.server_name, sizeof g_znt.server_name, "znt web server v.%s%s", kKitVersion, "");
    g_znt.server = web_create_server(nullptr, znt_http_event_handler);
    if (!g_znt.server)
        znt_fatal("%s", "Failed to start Mongoose.");
    fprintf(stderr, "QQQQQQQQQ\n");
    if (argc > 1) {
        if (strcmp(argv[1], "-A") == 0) {
            // Program name, "-A" and its four values make 6. This mode edits the file and returns
            // without starting the server, turning the editor's 1 for success into exit status 0.
            if (argc != 6)
                znt_usage();
            return znt_edit_passwords(argv[2], argv[3], argv[4], argv[5]) == 1 ? 0 : 1;
        }
        // Help is recognised only as the sole argument; otherwise "-h" is read as the name of an
        // option pair.
        if (argc == 2 && (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0))
            znt_usage();
    }
    znt_start_server(argv);
    printf("%s serving [%s] on port %s\n", g_znt.server_name, web_get_option(g_znt.server, "document_root"),
           web_get_option(g_znt.server, "listening_port"));
    // stdout is block-buffered when it is not a terminal, so without this the line could stay
    // unseen during the start below.
    fflush(stdout);
    if (join_recorderd() != 0)
        return 1;
    fflush(stdout);
    // The flag is tested between polls, so a signal takes effect once the current poll returns.
    while (g_znt.exit_signal == 0)
        web_poll_server(g_znt.server, 1000);
    // The cast reads the atomic into a plain int, since an atomic object cannot go through
    // printf's variable arguments.
    printf("Exiting on signal %d ...", static_cast<int>(g_znt.exit_signal));
    fflush(stdout);
    // The detached notification thread is not joined and may still be running, so the lists are
    // left alone here.
    web_destroy_server(&g_znt.server);
    return 0;
}
