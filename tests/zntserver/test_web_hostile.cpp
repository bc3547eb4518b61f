// What the web server serves: card files byte for byte, nothing outside the
// two cards whatever the encoding, no scripts, no writes, bounded bodies, and
// digest authentication when a password file is set.
#include "znt_fixture.h"

#include "znt_dispatch.h"
#include "zntserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <future>

// The sanitizers' allocator interface (GCC ships no header of it).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// A connection to the server that stays open: the request (or its start) is
// sent, and nothing is read until asked.
class OpenConnection {
public:
    OpenConnection(int port, const std::string &request, int rcvbuf = 0) : fd_(socket(AF_INET, SOCK_STREAM, 0))
    {
        timeval tv{20, 0}; // a hang, not speed
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        if (rcvbuf > 0)
            setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = connect(fd_, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0 &&
              send(fd_, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    }
    ~OpenConnection() { drop(); }
    OpenConnection(const OpenConnection &) = delete;
    OpenConnection &operator=(const OpenConnection &) = delete;
    bool ok() const { return ok_; }
    void drop()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }
    // Some bytes of the answer; empty when none came.
    std::string some()
    {
        char buf[512];
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
    }
    // The server has answered (or closed) already.
    bool answered()
    {
        char b;
        return recv(fd_, &b, 1, MSG_PEEK | MSG_DONTWAIT) >= 0;
    }

private:
    int fd_;
    bool ok_ = false;
};

std::string digest_get(int port, const std::string &uri, const std::string &user, const std::string &realm,
                       const std::string &pass)
{
    return digest_request(port, "GET", uri, "", user, realm, pass);
}

// The bytes the program holds allocated. The sanitizer builds have
// allocators of their own, which mallinfo2 does not see; theirs count the
// bytes asked for, where malloc's count includes a few KiB its thread caches
// and arenas keep (the slack of a heap that did not grow).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
size_t heap_in_use() { return __sanitizer_get_current_allocated_bytes(); }
const size_t kHeapSlack = 1024;
#else
size_t heap_in_use() { return mallinfo2().uordblks; }
const size_t kHeapSlack = 16 * 1024;
#endif

} // namespace

class ZntWeb : public ZntServerTest {
protected:
    // A server under both password files: phone may read, admin may write
    // too (realm cam).
    void start_with_both_files()
    {
        std::string global = bp("/opt/ipnc/htdigest"), dav = bp("/opt/ipnc/davdigest");
        ASSERT_EQ(znt_edit_passwords(global.c_str(), "cam", "phone", "pw"), 1);
        ASSERT_EQ(znt_edit_passwords(global.c_str(), "cam", "admin", "apw"), 1);
        ASSERT_EQ(znt_edit_passwords(dav.c_str(), "cam", "admin", "apw"), 1);
        start({{"global_auth_file", global}, {"dav_auth_file", dav}, {"auth_domain", "cam"}});
    }
};

TEST_F(ZntWeb, CardFilesDownloadWholeFromBothCards)
{
    std::string clip;
    for (int i = 0; i < 300000; ++i)
        clip += static_cast<char>(i * 7 + i / 256);
    ASSERT_EQ(system(("mkdir -p '" + bp("/mnt/mmc/AlwaysMovie") + "'").c_str()), 0);
    write_file(bp("/mnt/mmc/AlwaysMovie/clip 1.avi"), clip);
    write_file(bp("/mnt/mmc2/EventMovie.avi"), "event");
    start();
    std::string reply = http_get(port_, "/sdcard/AlwaysMovie/clip%201.avi");
    EXPECT_EQ(http_status(reply), 200);
    EXPECT_TRUE(http_body(reply) == clip);
    EXPECT_EQ(http_body(http_get(port_, "/microsd/EventMovie.avi")), "event");
    EXPECT_EQ(http_status(http_get(port_, "/sdcard/none.avi")), 404);
    EXPECT_TRUE(FakeSysMsg::calls().empty());
}

// Card files go out through CivetWeb's file sending (ranges, HEAD), and a
// link on a card never serves what lies outside the cards.
TEST_F(ZntWeb, CardFilesWithRangesAndNoLinkOutOfTheCard)
{
    ASSERT_EQ(system(("mkdir -p '" + bp("/mnt/mmc/AlwaysMovie") + "'").c_str()), 0);
    write_file(bp("/mnt/mmc/AlwaysMovie/clip.avi"), "0123456789abcdefghij");
    write_file(bp("/mnt/secret"), "secret");
    ASSERT_EQ(symlink(bp("/mnt/secret").c_str(), bp("/mnt/mmc/out.avi").c_str()), 0);
    ASSERT_EQ(symlink("AlwaysMovie/clip.avi", bp("/mnt/mmc/in.avi").c_str()), 0);
    start();
    std::string part = http_raw(port_, "GET /sdcard/AlwaysMovie/clip.avi HTTP/1.1\r\nHost: x\r\n"
                                       "Range: bytes=10-14\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(http_status(part), 206) << part;
    EXPECT_EQ(http_body(part), "abcde");
    std::string head = http_raw(port_, "HEAD /sdcard/AlwaysMovie/clip.avi HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(http_status(head), 200);
    EXPECT_NE(head.find("Content-Length: 20\r\n"), std::string::npos) << head;
    EXPECT_EQ(http_body(head), "");
    EXPECT_EQ(http_body(http_get(port_, "/sdcard/in.avi")), "0123456789abcdefghij");
    std::string out = http_get(port_, "/sdcard/out.avi");
    EXPECT_EQ(http_status(out), 404) << out;
    EXPECT_EQ(out.find("secret"), std::string::npos);
}

TEST_F(ZntWeb, NothingOutsideTheCardsInAnyEncoding)
{
    write_file(bp("/opt/ipnc/zntserver.conf"), "listening_port 1\n");
    write_file(bp("/opt/ipnc/passwd"), "secret");
    write_file(bp("/mnt/secret"), "secret");
    start();
    for (const char *uri : {"/zntserver.conf", "/passwd", "/", "/opt/ipnc/passwd", "/sdcard/../mnt/secret",
                            "/sdcard/../../mnt/secret", "/sdcard/%2e%2e/secret", "/sdcard/%2E%2E%2Fsecret",
                            "/sdcard/..%2fsecret", "/sdcard/..%5csecret", "/microsd/%2e%2e/%2e%2e/opt/ipnc/passwd",
                            "/sdcard/./../secret", "//etc/passwd", "/sdcard/%252e%252e/secret", "/sdcardx/secret"}) {
        std::string reply = http_get(port_, uri);
        EXPECT_EQ(reply.find("secret"), std::string::npos) << uri;
        EXPECT_TRUE(http_status(reply) == 404 || http_status(reply) == 400 || http_status(reply) == 403) << uri << reply;
    }
    // The card root itself is no listing.
    EXPECT_NE(http_status(http_get(port_, "/sdcard/")), 200);
}

TEST_F(ZntWeb, ScriptsAreFilesAndWritesAreRefused)
{
    write_file(bp("/mnt/mmc/run.cgi"), "#!/bin/sh\necho Content-Type: text/plain; echo; echo RAN\n");
    chmod(bp("/mnt/mmc/run.cgi").c_str(), 0755);
    write_file(bp("/mnt/mmc/page.shtml"), "<!--#exec cmd=\"echo RAN\" -->");
    write_file(bp("/mnt/mmc/keep.txt"), "keep");
    start();
    EXPECT_EQ(http_get(port_, "/sdcard/run.cgi").find("\nRAN"), std::string::npos);
    EXPECT_EQ(http_get(port_, "/sdcard/page.shtml").find("\nRAN"), std::string::npos);
    std::string put = http_raw(port_, "PUT /sdcard/new.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc");
    EXPECT_EQ(http_status(put), 405);
    EXPECT_NE(access(bp("/mnt/mmc/new.txt").c_str(), F_OK), 0);
    for (const char *m : {"DELETE", "MKCOL", "PROPFIND"}) {
        std::string reply = http_raw(port_, std::string(m) + " /sdcard/keep.txt HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(http_status(reply), 405) << m;
    }
    EXPECT_EQ(read_file(bp("/mnt/mmc/keep.txt")), "keep");
    EXPECT_EQ(http_get(port_, "/sdcard/keep.txt").find("Access-Control-Allow-Origin"), std::string::npos);
}

TEST_F(ZntWeb, OversizedBodiesAreRefused)
{
    start();
    std::string big(WEB_MAX_BODY + 1, 'a');
    EXPECT_EQ(http_status(http_post(port_, "/format.xml", big)), 413);
    std::string chunked = "POST /set_time.xml HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 3; ++i)
        chunked += "8000\r\n" + std::string(0x8000, 'b') + "\r\n";
    chunked += "0\r\n\r\n";
    EXPECT_EQ(http_status(http_raw(port_, chunked)), 413);
    EXPECT_TRUE(FakeSysMsg::calls().empty());
    // A body that fits still works.
    EXPECT_EQ(http_status(http_post(port_, "/format.xml", "format_sd=1")), 200);
}

// A link that drops mid-body: CivetWeb's read just ends early. Nothing of a
// cut body is dispatched ("basic_gsen_x_threshold=5" of "...=55").
TEST_F(ZntWeb, CutBodiesAreRefusedAndNothingIsDispatched)
{
    start();
    const std::string head = "POST /save_config.xml HTTP/1.1\r\nHost: x\r\n";
    const std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char *what;
        std::string request;
    } cases[] = {
        {"short of its length", head + "Content-Length: 25\r\n\r\nbasic_gsen_x_threshold=5"},
        {"headers only", head + "Content-Length: 10\r\n\r\n"},
        {"inside a chunk", chunked + "19\r\nbasic_gsen_x_threshold=5"},
        {"before the last chunk", chunked + "19\r\nbasic_gsen_x_threshold=55\r\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(http_status(http_raw_cut(port_, c.request)), 400) << c.what;
        EXPECT_TRUE(FakeSysMsg::calls().empty()) << c.what;
    }
    // Whole bodies, announced either way, still go through.
    std::string whole = chunked + "19\r\nbasic_gsen_x_threshold=55\r\n0\r\n\r\n";
    EXPECT_EQ(http_status(http_raw_cut(port_, whole)), 200);
    EXPECT_EQ(http_status(http_raw_cut(port_, head + "Content-Length: 25\r\n\r\nbasic_gsen_x_threshold=56")), 200);
    auto calls = FakeSysMsg::calls();
    ASSERT_FALSE(calls.empty());
    CONFIG_DATA sent;
    ASSERT_EQ(calls.back().field, 0x3003u);
    memcpy(&sent, calls.back().payload.data(), sizeof sent);
    EXPECT_EQ(sent.gsen_x_threshold, 56u);
}

// The poller is held by one request (a 10 s answer of recorderd, a 2 s upload
// end): at most WEB_MAX_WAITING more wait for it, the rest are refused at
// once, and files are served all the while.
namespace {
std::atomic<int> g_entered{0};
std::atomic<bool> g_release{false};
int held_handler(web_connection *conn, web_event ev)
{
    if (ev != WEB_REQUEST)
        return 0;
    ++g_entered;
    for (int i = 0; i < 3000 && !g_release; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    znt_result_reply(conn);
    return 1;
}
} // namespace

TEST_F(ZntWeb, ABurstOfClaimedRequestsIsCappedAndDownloadsGoOn)
{
    g_entered = 0;
    g_release = false;
    write_file(bp("/mnt/mmc/clip.avi"), std::string(200000, 'c'));
    start({}, held_handler);
    std::thread first([this] { http_get(port_, "/start_vod.xml"); });
    for (int i = 0; i < 2000 && g_entered == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(g_entered.load(), 1) << "the first request never reached the handler";

    const int burst = WEB_MAX_WAITING + 11;
    std::vector<std::atomic<int>> status(burst);
    std::vector<std::thread> clients;
    for (int i = 0; i < burst; ++i)
        clients.emplace_back([this, &status, i] { status[i] = http_status(http_get(port_, "/start_vod.xml")); });
    auto refused = [&] {
        int n = 0;
        for (auto &s : status)
            n += s == 503;
        return n;
    };
    for (int i = 0; i < 2000 && refused() < 11; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(refused(), 11) << "the requests beyond the waiting ones are refused at once";
    EXPECT_EQ(http_body(http_get(port_, "/sdcard/clip.avi")), std::string(200000, 'c'));
    EXPECT_EQ(g_entered.load(), 1) << "the handler still holds the first one";

    g_release = true;
    first.join();
    for (auto &t : clients)
        t.join();
    int answered = 0;
    for (auto &s : status)
        answered += s == 200;
    EXPECT_EQ(answered, WEB_MAX_WAITING);
    EXPECT_EQ(refused(), 11);
}

TEST_F(ZntWeb, DigestAuthenticationWhenAPasswordFileIsSet)
{
    std::string file = bp("/opt/ipnc/htdigest");
    ASSERT_EQ(znt_edit_passwords(file.c_str(), "cam", "phone", "pw"), 1);
    write_file(bp("/mnt/mmc/a.txt"), "A");
    start({{"global_auth_file", file}, {"auth_domain", "cam"}});
    std::string none = http_get(port_, "/sdcard/a.txt");
    EXPECT_EQ(http_status(none), 401);
    EXPECT_NE(none.find("WWW-Authenticate: Digest"), std::string::npos);
    EXPECT_EQ(http_status(digest_get(port_, "/sdcard/a.txt", "phone", "cam", "bad")), 401);
    EXPECT_EQ(http_body(digest_get(port_, "/sdcard/a.txt", "phone", "cam", "pw")), "A");
    EXPECT_EQ(http_status(digest_get(port_, "/start_vod.xml", "phone", "cam", "pw")), 200);
    EXPECT_EQ(http_status(http_get(port_, "/start_vod.xml")), 401);
    ASSERT_EQ(FakeSysMsg::calls().size(), 1u); // only the authorised one reached recorderd
}

// With both files, a user of the global file reads; only one that the
// PUT/DELETE file names too may write.
TEST_F(ZntWeb, WritesNeedTheDavPasswordFileToo)
{
    write_file(bp("/mnt/mmc/keep.txt"), "keep");
    start_with_both_files();
    EXPECT_EQ(http_body(digest_get(port_, "/sdcard/keep.txt", "phone", "cam", "pw")), "keep");
    EXPECT_EQ(http_status(digest_request(port_, "PUT", "/sdcard/new.txt", "abc", "phone", "cam", "pw")), 401);
    EXPECT_EQ(http_status(digest_request(port_, "DELETE", "/sdcard/keep.txt", "", "phone", "cam", "pw")), 401);
    EXPECT_NE(access(bp("/mnt/mmc/new.txt").c_str(), F_OK), 0);
    EXPECT_EQ(read_file(bp("/mnt/mmc/keep.txt")), "keep");
    int put = http_status(digest_request(port_, "PUT", "/sdcard/new.txt", "abc", "admin", "cam", "apw"));
    EXPECT_TRUE(put == 200 || put == 201) << put;
    EXPECT_EQ(read_file(bp("/mnt/mmc/new.txt")), "abc");
}

// Every login check, passed or refused, gives back what it took: a
// long-running server answering phones must not grow.
TEST_F(ZntWeb, LoginsLeaveTheHeapAsTheyFoundIt)
{
    write_file(bp("/mnt/mmc/a.txt"), "A");
    start_with_both_files();
    struct Login {
        const char *method, *user, *pass;
        int status; // 0: a write that passed (200 or 201)
    };
    const Login logins[] = {
        {"GET", "phone", "pw", 200},    {"GET", "phone", "bad", 401},  {"GET", "nobody", "pw", 401},
        {"PUT", "admin", "apw", 0},     {"PUT", "phone", "pw", 401},   {"DELETE", "phone", "pw", 401},
        {"DELETE", "nobody", "pw", 401},
    };
    auto round = [&] {
        for (const Login &l : logins) {
            const bool get = strcmp(l.method, "GET") == 0;
            const std::string uri = get ? "/sdcard/a.txt" : "/sdcard/new.txt";
            const int st = http_status(digest_request(port_, l.method, uri, get ? "" : "abc", l.user, "cam", l.pass));
            if (l.status ? st != l.status : st != 200 && st != 201)
                return testing::AssertionFailure() << l.method << " " << l.user << ":" << l.pass << " got " << st;
        }
        if (http_status(http_get(port_, "/sdcard/a.txt")) != 401)
            return testing::AssertionFailure() << "no credentials passed";
        // Right credentials, but a nonce the server never gave.
        if (http_status(digest_answer(port_, "GET", "/sdcard/a.txt", "", "phone", "cam", "pw", "12345")) != 401)
            return testing::AssertionFailure() << "a made-up nonce passed";
        return testing::AssertionSuccess();
    };
    // The first rounds fill the caches of malloc's arenas and thread caches.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(round());
    const size_t before = heap_in_use();
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(round()) << "round " << i;
    const size_t after = heap_in_use();
    // A lost user name is one small block (6 bytes, 32 in malloc's count); a
    // write that checks both files loses one to three, 5 a round.
    EXPECT_LT(after, before + kHeapSlack) << "the heap grew from " << before << " to " << after;
}

TEST_F(ZntWeb, UnreadablePasswordFileRefusesEverything)
{
    write_file(bp("/mnt/mmc/a.txt"), "A");
    start({{"global_auth_file", bp("/opt/ipnc/missing")}});
    EXPECT_EQ(http_status(http_get(port_, "/sdcard/a.txt")), 401);
    EXPECT_EQ(http_status(http_get(port_, "/start_vod.xml")), 401);
    EXPECT_TRUE(FakeSysMsg::calls().empty());
}

TEST_F(ZntWeb, OptionNamesAndPorts)
{
    server_ = web_create_server(nullptr, [](web_connection *, web_event) { return 0; });
    ASSERT_NE(server_, nullptr);
    EXPECT_STREQ(web_set_option(server_, "folder", "2"), "No such option");
    EXPECT_EQ(web_get_option(server_, "folder"), nullptr);
    EXPECT_STREQ(web_get_option(server_, "listening_port"), "8080");
    EXPECT_STREQ(web_get_option(server_, "cgi_pattern"), "");
    EXPECT_NE(web_set_option(server_, "listening_port", "nonsense"), nullptr);
    EXPECT_NE(web_set_option(server_, "listening_port", "127.0.0.1:70000"), nullptr);
    EXPECT_NE(web_set_option(server_, "enable_directory_listing", "maybe"), nullptr);
    // A port in use is refused when it is set, as the kit binds at once.
    EXPECT_EQ(web_set_option(server_, "listening_port", "127.0.0.1:0"), nullptr);
    ASSERT_EQ(web_start_server(server_), nullptr);
    std::string bound = web_get_option(server_, "listening_port");
    EXPECT_EQ(bound.rfind("127.0.0.1:", 0), 0u);
    web_server *other = web_create_server(nullptr, [](web_connection *, web_event) { return 0; });
    EXPECT_STREQ(web_set_option(other, "listening_port", bound.c_str()), "Cannot bind to port");
    web_destroy_server(&other);
    EXPECT_EQ(other, nullptr);
    EXPECT_STREQ(web_set_option(server_, "document_root", "/"), "Server is already running");
}

// A phone that walks out of range mid-download stops reading: the server's
// stop must not wait for it.
TEST_F(ZntWeb, StopDoesNotWaitForAClientThatStoppedReading)
{
    {
        int fd = open(bp("/mnt/mmc/big.avi").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 256 << 20), 0); // far more than the socket buffers hold
        close(fd);
    }
    start();
    OpenConnection stalled(port_, "GET /sdcard/big.avi HTTP/1.1\r\nHost: x\r\n\r\n", 4096);
    ASSERT_TRUE(stalled.ok());
    ASSERT_EQ(stalled.some().rfind("HTTP/1.1 200", 0), 0u) << "the download began";
    auto stopped = std::async(std::launch::async, [this] { stop(); });
    const bool at_once = stopped.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!at_once)
        stalled.drop(); // the send ends with the connection
    stopped.wait();
    EXPECT_TRUE(at_once) << "the stop waited for the stalled download";
}

// Clients still sending their bodies hold places as the waiting ones do; a
// claimed request beyond them is refused at once, and files are served.
TEST_F(ZntWeb, SlowBodiesCountAgainstTheWaitingRequests)
{
    write_file(bp("/mnt/mmc/clip.avi"), std::string(200000, 'c'));
    start();
    const std::string cut = "POST /save_config.xml HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nbasic_";
    std::vector<std::unique_ptr<OpenConnection>> slow;
    for (int i = 0; i < WEB_MAX_WAITING; ++i) {
        slow.push_back(std::make_unique<OpenConnection>(port_, cut));
        ASSERT_TRUE(slow.back()->ok());
    }
    int status = 0;
    for (int i = 0; i < 200 && (status = http_status(http_get(port_, "/start_vod.xml"))) != 503; ++i) {
        // A probe that held a place while a slow one came in had it refused:
        // that one comes again.
        for (auto &c : slow)
            if (c->answered())
                c = std::make_unique<OpenConnection>(port_, cut);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(status, 503) << "every place is held by a body still coming in";
    EXPECT_EQ(http_body(http_get(port_, "/sdcard/clip.avi")), std::string(200000, 'c'));
    slow.clear(); // the bodies break off: 400 each, and their places come back
    for (int i = 0; i < 200 && (status = http_status(http_get(port_, "/start_vod.xml"))) != 200; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(status, 200);
    for (const SysCall &c : FakeSysMsg::calls())
        EXPECT_NE(c.field, 0x3003u) << "nothing of a cut save is dispatched";
}

// No option (hidden names, index files, listings) lets a link on a card
// serve what lies outside it, nor a hidden name be served.
TEST_F(ZntWeb, NoLinkLeavesTheCardWhateverTheOptions)
{
    ASSERT_EQ(system(("mkdir -p '" + bp("/mnt/outside") + "' '" + bp("/mnt/mmc/in") + "' '" + bp("/mnt/mmc/in2") +
                      "'").c_str()),
              0);
    write_file(bp("/mnt/secret"), "secret");
    write_file(bp("/mnt/outside/index.html"), "secret");
    write_file(bp("/mnt/mmc/clip.avi"), "clip");
    write_file(bp("/mnt/mmc/in/index.html"), "inside index");
    write_file(bp("/mnt/mmc/notes.hide"), "secret");
    write_file(bp("/mnt/mmc/.htpasswd"), "secret");
    ASSERT_EQ(symlink(bp("/mnt/secret").c_str(), bp("/mnt/mmc/out.avi").c_str()), 0);
    ASSERT_EQ(symlink(bp("/mnt/outside").c_str(), bp("/mnt/mmc/outdir").c_str()), 0);
    ASSERT_EQ(symlink(bp("/mnt/secret").c_str(), bp("/mnt/mmc/in2/index.html").c_str()), 0);
    ASSERT_EQ(symlink("clip.avi", bp("/mnt/mmc/hidden-clip.hide").c_str()), 0);
    const std::vector<std::pair<std::string, std::string>> listing = {{"enable_directory_listing", "yes"}};
    const std::vector<std::pair<std::string, std::string>> index = {{"hide_files_patterns", "**.hide$"},
                                                                      {"index_files", "index.html"}};
    for (const auto &options : {index, listing}) {
        start(options);
        const std::string with = options[0].first;
        // An index file that lies outside is no index file.
        EXPECT_EQ(http_get(port_, "/sdcard/in2/").find("secret"), std::string::npos) << with;
        for (const char *uri : {"/sdcard/out.avi", "/sdcard/outdir/", "/sdcard/outdir/index.html", "/sdcard/.htpasswd"}) {
            std::string reply = http_get(port_, uri);
            EXPECT_EQ(reply.find("secret"), std::string::npos) << with << " " << uri;
            EXPECT_EQ(http_status(reply), 404) << with << " " << uri << reply;
        }
        EXPECT_EQ(http_body(http_get(port_, "/sdcard/clip.avi")), "clip") << with;
        std::string again = http_get(port_, "/sdcard/in");
        EXPECT_EQ(http_status(again), 301) << with;
        EXPECT_NE(again.find("Location: /sdcard/in/\r\n"), std::string::npos) << with << again;
        stop();
    }
    start(index);
    EXPECT_EQ(http_body(http_get(port_, "/sdcard/in/")), "inside index");
    EXPECT_EQ(http_status(http_get(port_, "/sdcard/notes.hide")), 404);
    EXPECT_EQ(http_status(http_get(port_, "/sdcard/hidden-clip.hide")), 404) << "a hidden name of a link";
    EXPECT_EQ(http_status(http_get(port_, "/sdcard/")), 403) << "no listing unless it is on";
    stop();
    start(listing);
    std::string list = http_get(port_, "/sdcard/in/");
    EXPECT_EQ(http_status(list), 200);
    EXPECT_NE(list.find("index.html"), std::string::npos) << list;
}

// The socket of a connection is found at any descriptor number, and never
// guessed when the same peer port reaches two local addresses.
TEST(WebFindConnection, AtAnyNumberAndNeverAGuess)
{
    auto listener = [](const char *addr, int port) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, addr, &sa.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || listen(fd, 4) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    };
    auto port_of = [](int fd) {
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
        return static_cast<int>(ntohs(sa.sin_port));
    };
    // A client from one fixed port of 127.0.0.1 to two server addresses.
    auto dial = [](const char *addr, int port, int from) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in me{}, to{};
        me.sin_family = to.sin_family = AF_INET;
        me.sin_port = htons(static_cast<uint16_t>(from));
        me.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, addr, &to.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr *>(&me), sizeof me) != 0 ||
            connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    };
    int l1 = listener("127.0.0.1", 0);
    ASSERT_GE(l1, 0);
    const int port = port_of(l1);
    int l2 = listener("127.0.0.2", port);
    ASSERT_GE(l2, 0);
    int c1 = dial("127.0.0.1", port, 0);
    ASSERT_GE(c1, 0);
    const int from = port_of(c1);
    int c2 = dial("127.0.0.2", port, from);
    ASSERT_GE(c2, 0);
    int a1 = accept(l1, nullptr, nullptr), a2 = accept(l2, nullptr, nullptr);
    ASSERT_GE(a1, 0);
    ASSERT_GE(a2, 0);
    EXPECT_EQ(web_find_connection("127.0.0.1", from, port), -1) << "two local addresses: no guess";
    close(a2);
    EXPECT_EQ(web_find_connection("127.0.0.1", from, port), a1);
    EXPECT_EQ(web_find_connection("127.0.0.1", from + 1, port), -1);

    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    const int high = 5000;
    if (lim.rlim_max > static_cast<rlim_t>(high + 1)) {
        rlimit more = lim;
        more.rlim_cur = high + 1;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &more), 0);
        ASSERT_EQ(dup2(a1, high), high);
        close(a1);
        EXPECT_EQ(web_find_connection("127.0.0.1", from, port), high);
        close(high);
        setrlimit(RLIMIT_NOFILE, &lim);
    } else {
        close(a1);
        ADD_FAILURE() << "descriptors above 4096 cannot be had here";
    }
    for (int fd : {c1, c2, l1, l2})
        close(fd);
}
