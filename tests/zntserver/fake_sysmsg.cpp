#include "znt_fixture.h"

#include "msgq.h"
#include "zntserver.h"
#include "znt_dispatch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
std::mutex g_mu;
std::vector<SysCall> g_calls;
std::map<unsigned, FakeSysMsg::Answer> g_answers;
} // namespace

void FakeSysMsg::reset()
{
    std::lock_guard<std::mutex> lk(g_mu);
    g_calls.clear();
    g_answers.clear();
}

void FakeSysMsg::answer(unsigned field, int result, const std::string &data)
{
    std::lock_guard<std::mutex> lk(g_mu);
    g_answers[field] = Answer{result, data};
}

std::vector<SysCall> FakeSysMsg::calls()
{
    std::lock_guard<std::mutex> lk(g_mu);
    return g_calls;
}

int FakeSysMsg::as_int(const SysCall &c)
{
    int v = 0;
    memcpy(&v, c.payload.data(), std::min(c.payload.size(), sizeof v));
    return v;
}

extern "C" int SysDrvInit(unsigned int)
{
    return 0;
}

extern "C" int ControlSystemData(unsigned int field_id, void *data, int length)
{
    std::lock_guard<std::mutex> lk(g_mu);
    g_calls.push_back(SysCall{field_id, std::string(static_cast<char *>(data), static_cast<size_t>(length)), length});
    FakeSysMsg::Answer a = g_answers[field_id];
    if (!a.data.empty())
        memcpy(data, a.data.data(), std::min(a.data.size(), static_cast<size_t>(length)));
    return a.result;
}

std::string http_raw(int port, const std::string &request)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return "";
    timeval tv{20, 0}; // a hang, not speed
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string out;
    if (connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buf[65536];
        ssize_t n;
        // A child's end (SIGCHLD) may interrupt the wait.
        while ((n = recv(fd, buf, sizeof buf, 0)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return out;
}

std::string http_get(int port, const std::string &uri)
{
    return http_raw(port, "GET " + uri + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

std::string http_post(int port, const std::string &uri, const std::string &body)
{
    return http_raw(port, "POST " + uri + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body);
}

std::string http_unchunk(const std::string &reply)
{
    size_t pos = reply.find("\r\n\r\n");
    if (pos == std::string::npos)
        return "";
    pos += 4;
    std::string body;
    for (;;) {
        size_t eol = reply.find("\r\n", pos);
        if (eol == std::string::npos)
            return body;
        size_t len = std::stoul(reply.substr(pos, eol - pos), nullptr, 16);
        if (len == 0)
            return body;
        body += reply.substr(eol + 2, len);
        pos = eol + 2 + len + 2;
    }
}

void ZntServerTest::SetUp()
{
    BoardTest::SetUp();
    FakeSysMsg::reset();
    znt_init_state();
    for (const char *d : {"/mnt/mmc", "/mnt/mmc2", "/opt/ipnc"})
        ASSERT_EQ(system(("mkdir -p '" + bp(d) + "'").c_str()), 0);
}

void ZntServerTest::start(const std::vector<std::pair<std::string, std::string>> &extra, web_handler_t handler)
{
    server_ = web_create_server(nullptr, handler ? handler : znt_http_event_handler);
    ASSERT_NE(server_, nullptr);
    std::vector<std::pair<std::string, std::string>> opts = {
        {"listening_port", "127.0.0.1:0"},
        {"document_root", bp("/opt/ipnc")},
        {"url_rewrites", "/sdcard/=" + bp("/mnt/mmc/") + ",/microsd/=" + bp("/mnt/mmc2/")},
    };
    opts.insert(opts.end(), extra.begin(), extra.end());
    for (auto &o : opts)
        ASSERT_EQ(web_set_option(server_, o.first.c_str(), o.second.c_str()), nullptr) << o.first;
    web_set_uri_filter(server_, znt_claims_uri);
    ASSERT_EQ(web_start_server(server_), nullptr);
    std::string port = web_get_option(server_, "listening_port");
    port_ = std::stoi(port.substr(port.rfind(':') + 1));
    ASSERT_GT(port_, 0);
    polling_ = true;
    poller_ = std::thread([this] {
        while (polling_)
            web_poll_server(server_, 50);
    });
}

void ZntServerTest::stop()
{
    if (!server_)
        return;
    polling_ = false;
    if (poller_.joinable())
        poller_.join();
    web_destroy_server(&server_);
}

void ZntServerTest::TearDown()
{
    stop();
    BoardTest::TearDown();
}
