// zvOBDSocketServer: one client at a time gets a sample line every 200 ms
// until it sends "quit" or closes; a reader thread per connection watches
// the client. Only the server thread closes the client socket. The listener
// is bound to the access point's interface, which each switch-on of the
// dongle makes anew: it is opened again then, and tried again every second
// while the interface is not there.
#include "zv_obd_stream.h"

#include "zv_gps_thr.h"

#include "platform/netbind.h"
#include "platform/status.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

enum { BACKLOG = 10, SLOTS = 5, SEND_TIMEOUT_MS = 1000, POLL_MS = 100, TEST_CLIENT_PORT = 5000, RETRY_MS = 1000 };

// Shared by the serving thread, the reader of the current client and the callers of the functions
// below, hence the atomics. bind_failed and slot are plain because only the serving thread touches
// them.
struct StreamServer {
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> rebind{false};
    bool bind_failed = false; // said once while the interface stays away
    // 0 while no listener is open.
    std::atomic<int> port{0};
    // Both the reader and the sender loop run on this flag. Whichever ends first clears it and so
    // stops the other.
    std::atomic<int> streaming{0};
    int slot = 0;
};
std::unique_ptr<StreamServer> g_server;

// Bounds how long a client that stops reading can hold up the server: send then fails or comes up
// short after about a second, and stream_to ends the connection.
void set_send_timeout(int fd)
{
    struct timeval tv = {SEND_TIMEOUT_MS / 1000, (SEND_TIMEOUT_MS % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

int listen_socket(StreamServer *s, int backlog)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        perror("zvOBDSocketServer socket");
        return -1;
    }
    int one = 1;
    // Lets the port be bound again at once while old connections on it are still winding down.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    int port = 0;
    if (plat_ap_bind(fd, OBD_STREAM_PORT, "obd_port", &port) != 0 || listen(fd, backlog) != 0) {
        // Retries come every second, so the error is printed once until a bind succeeds. It is
        // printed before close, which could change errno.
        if (!s->bind_failed)
            perror("zvOBDSocketServer bind");
        s->bind_failed = true;
        close(fd);
        return -1;
    }
    s->bind_failed = false;
    s->port = port;
    plat_status_publish("obd_stream", "listening on port %d", port);
    return fd;
}

// Waits for a client while watching the stop and re-bind requests: the
// client, or -1.
int accept_client(StreamServer *s, int lfd)
{
    while (!s->stop && !s->rebind) {
        // The timeout is what lets the loop see a stop or re-bind request within about 100 ms when
        // no client comes.
        struct pollfd p = {lfd, POLLIN, 0};
        int r = poll(&p, 1, POLL_MS);
        if (r < 0 && errno != EINTR)
            return -1;
        if (r <= 0)
            continue;
        int c = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0)
            return c;
        // A client that gave up between poll and accept is no fault of the listener, so the wait
        // goes on. Other errors return -1, and serve opens a new listener.
        if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) {
            perror("zvOBDSocketServer accept");
            return -1;
        }
    }
    return -1;
}

// Reads the client until "quit" at the start of a read, end of file or an
// error; then the connection ends.
void connection_reader(StreamServer *s, int fd)
{
    char buf[255];
    while (s->streaming && !s->stop) {
        struct pollfd p = {fd, POLLIN, 0};
        int r = poll(&p, 1, POLL_MS);
        if (r < 0 && errno != EINTR)
            break;
        if (r <= 0)
            continue;
        // Filling the buffer first means that a short read cannot match on bytes of an earlier
        // one: "qu" is compared as "qu00".
        memset(buf, '0', sizeof(buf));
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || memcmp(buf, "quit", 4) == 0)
            break;
    }
    s->streaming = 0;
}

void stream_to(StreamServer *s, tarnel_t *ctx, int fd)
{
    auto next = std::chrono::steady_clock::now();
    while (s->streaming && !s->stop) {
        char line[OBD_SAMPLE_MAX];
        int n = obd_sample_format(ctx->p_gps_data, line, sizeof(line));
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
        // which would end the process by default.
        if (send(fd, line, (size_t)n, MSG_NOSIGNAL) != n) {
            perror("zvOBDSocketServer send");
            break;
        }
        // Moving the due time by a fixed step keeps the time spent sending from adding up. After a
        // send that took 500 ms the next lines go out without a wait until the schedule is caught
        // up.
        next += std::chrono::milliseconds(OBD_STREAM_PERIOD_MS);
        // Sleeps in 10 ms slices so that a quit or a stop does not have to wait out the period.
        while (s->streaming && !s->stop && std::chrono::steady_clock::now() < next)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    s->streaming = 0;
}

// Serves clients on the listener until a stop, a re-bind request or an
// error of the listener.
void serve_clients(StreamServer *s, tarnel_t *ctx, int lfd)
{
    // stream_to does not look at rebind, so a request made while a client is served takes effect
    // once that client has gone.
    while (!s->stop && !s->rebind) {
        printf("client wait....\n");
        int c = accept_client(s, lfd);
        if (c < 0)
            return;
        set_send_timeout(c);
        // Has to be set before the reader starts, which would otherwise find 0 and leave at once.
        s->streaming = 1;
        std::thread reader(connection_reader, s, c);
        stream_to(s, ctx, c);
        // The shutdown wakes the reader from its poll. The descriptor is closed only after the
        // join, since its number could otherwise be reused while the reader still uses it.
        shutdown(c, SHUT_RDWR);
        reader.join();
        close(c);
        s->slot = (s->slot + 1) % SLOTS;
    }
}

void wait_unless_stopped(StreamServer *s, int ms)
{
    for (int left = ms; left > 0 && !s->stop && !s->rebind; left -= POLL_MS)
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
}

void serve(StreamServer *s, tarnel_t *ctx)
{
    while (!s->stop) {
        // Cleared before the listener is opened, so a request that arrives during the opening is
        // kept and leads to another round.
        s->rebind = false;
        int lfd = listen_socket(s, BACKLOG);
        if (lfd >= 0) {
            serve_clients(s, ctx, lfd);
            close(lfd);
            s->port = 0;
        }
        // A failed bind or a broken listener waits a second before the next try; a re-bind request
        // skips the wait.
        if (!s->rebind)
            wait_unless_stopped(s, RETRY_MS);
    }
}

} // namespace

// Writes twelve values and their sum as one text line. The returned length includes the closing
// zero byte, which is sent too; it is 0 if the line does not fit. Without a record all values are
// 0, which gives 28 characters and a result of 29.
int obd_sample_format(const gps_obd_record *r, char *buf, int size)
{
    static const int items[] = {OBD_SPD, OBD_RPM, OBD_TDO, OBD_BAT, OBD_ACP, OBD_FBK,
                                OBD_RLL, OBD_LLL, OBD_SWA, OBD_SBT, OBD_GEL, OBD_GEP};
    int32_t v[12] = {0};
    uint32_t sum = 0;
    for (int i = 0; i < 12; ++i) {
        v[i] = r ? rec_word(r->obd[items[i]]) : 0;
        // Added as unsigned so that an overflow wraps around instead of being undefined; the sum
        // is printed as a signed number.
        sum += (uint32_t)v[i];
    }
    int n = snprintf(buf, (size_t)size, "$%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\r\n", v[0], v[1], v[2], v[3], v[4],
                     v[5], v[6], v[7], v[8], v[9], v[10], v[11], (int32_t)sum);
    if (n < 0 || n >= size)
        return 0;
    return n + 1;
}

void *zvOBDSocketServer(tarnel_t *ctx)
{
    if (g_server && ctx)
        serve(g_server.get(), ctx);
    return nullptr;
}

int obd_stream_start(tarnel_t *ctx)
{
    // A second start is a success that changes nothing; a null context without a running server is
    // an error.
    if (!ctx || g_server)
        return g_server ? 0 : -1;
    // The object must exist before the thread starts, because zvOBDSocketServer looks it up
    // through g_server.
    g_server.reset(new StreamServer());
    g_server->thread = std::thread(zvOBDSocketServer, ctx);
    return 0;
}

void obd_stream_stop(void)
{
    if (!g_server)
        return;
    // The thread uses the object until it returns, so the order is flag, join, delete. The join
    // may last as long as a blocked send, about a second.
    g_server->stop = true;
    if (g_server->thread.joinable())
        g_server->thread.join();
    g_server.reset();
}

int obd_stream_port(void) { return g_server ? g_server->port.load() : 0; }

void obd_stream_rebind(void)
{
    if (g_server)
        g_server->rebind = true;
}

// A single-threaded variant with its own state, independent of g_server. Once listening it does
// not return.
int obd_stream_test_server(tarnel_t *ctx)
{
    StreamServer s;
    int lfd = listen_socket(&s, 5);
    if (lfd < 0 || !ctx)
        return -1;
    for (;;) {
        int c = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            sleep(5);
            continue;
        }
        set_send_timeout(c);
        for (;;) {
            char line[OBD_SAMPLE_MAX], in[255] = {0};
            int n = obd_sample_format(ctx->p_gps_data, line, sizeof(line));
            printf("[%d][%s]", n, line);
            if (send(c, line, (size_t)n, MSG_NOSIGNAL) != n)
                break;
            // Does not block: with nothing to read it gives -1 and the stream goes on, while 0
            // means that the client has closed.
            ssize_t got = recv(c, in, sizeof(in), MSG_DONTWAIT);
            if (got == 0 || (got >= 4 && memcmp(in, "quit", 4) == 0)) {
                // Eight bytes are the seven characters and the closing zero.
                send(c, "bye bye", 8, MSG_NOSIGNAL);
                break;
            }
            usleep(OBD_STREAM_PERIOD_MS * 1000);
        }
        close(c);
    }
}

int obd_stream_test_client(int argc, char **argv)
{
    if (argc != 2) {
        printf("\n Usage: %s <ip of server> \n", argc > 0 ? argv[0] : "obd_client");
        return 1;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        printf("\n Error : Could not create socket ");
        return 1;
    }
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(TEST_CLIENT_PORT);
    if (inet_pton(AF_INET, argv[1], &a.sin_addr) <= 0) {
        printf("\n inet_pton error occured");
        close(fd);
        return 1;
    }
    if (connect(fd, (struct sockaddr *)&a, sizeof(a)) < 0) {
        printf("\n Error : Connect Failed ");
        close(fd);
        return 1;
    }
    char buf[1024];
    ssize_t n;
    // One byte is left free for the zero that fputs needs. The loop ends at end of file with 0 or
    // on an error with a negative n, which the test below tells apart.
    while ((n = read(fd, buf, sizeof(buf) - 1)) > 0) {
        buf[n] = 0;
        if (fputs(buf, stdout) == EOF)
            printf("\n Error : Fputs error");
    }
    if (n < 0)
        printf("\n Read error ");
    close(fd);
    return 0;
}
