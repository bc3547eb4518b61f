/*
 * Answers the system-data calls of the code under test from a table set by the test, logs them,
 * and runs a web server for the page tests. A test sets its answers, calls start(), sends requests
 * and then reads the log. The server is polled on its own thread, so one mutex guards the log, the
 * answers and the held field, and one condition variable signals their changes. Holding a field
 * keeps a call waiting inside the server while the test looks on.
 */
#include "znt_fixture.h"

#include "msgq.h"
#include "zntserver.h"
#include "znt_dispatch.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <chrono>
#include <condition_variable>

namespace {
std::mutex g_mu;
std::condition_variable g_changed;
std::vector<SysCall> g_calls;
std::map<unsigned, FakeSysMsg::Answer> g_answers;
unsigned g_held = 0; // 0: none
} // namespace

void FakeSysMsg::reset()
{
    std::lock_guard<std::mutex> lk(g_mu);
    g_calls.clear();
    g_answers.clear();
    g_held = 0;
    g_changed.notify_all();
}

void FakeSysMsg::hold(unsigned field)
{
    std::lock_guard<std::mutex> lk(g_mu);
    g_held = field;
}

void FakeSysMsg::release()
{
    std::lock_guard<std::mutex> lk(g_mu);
    g_held = 0;
    g_changed.notify_all();
}

bool FakeSysMsg::wait_call(unsigned field, int limit_ms)
{
    std::unique_lock<std::mutex> lk(g_mu);
    // Calls logged since the last reset count too, so a call made before this wait is not missed.
    return g_changed.wait_for(lk, std::chrono::milliseconds(limit_ms), [field] {
        for (const SysCall &c : g_calls)
            if (c.field == field)
                return true;
        return false;
    });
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
    std::unique_lock<std::mutex> lk(g_mu);
    g_calls.push_back(SysCall{field_id, std::string(static_cast<char *>(data), static_cast<size_t>(length)), length});
    g_changed.notify_all();
    // The call is logged before this wait, so wait_call() sees it while it is held. Waiting gives
    // up the mutex, which lets release() in; after 30 seconds the call is answered anyway.
    g_changed.wait_for(lk, std::chrono::seconds(30), [field_id] { return g_held != field_id; });
    FakeSysMsg::Answer a = g_answers[field_id];
    if (!a.data.empty())
        memcpy(data, a.data.data(), std::min(a.data.size(), static_cast<size_t>(length)));
    return a.result;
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
    // The poller uses server_ until its loop ends, so it must be joined before the server is
    // destroyed.
    if (poller_.joinable())
        poller_.join();
    web_destroy_server(&server_);
}

void ZntServerTest::TearDown()
{
    stop();
    BoardTest::TearDown();
}
