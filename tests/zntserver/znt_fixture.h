// zntserver's dispatcher on a real web server on 127.0.0.1 (any free port),
// polled by a thread that stands for the main thread, with a recording
// stand-in of ControlSystemData, on a fresh board tree.
#pragma once
#include "board_fixture.h"
#include "http_client.h"
#include "platform/web_server.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// One ControlSystemData call as the stand-in saw it.
struct SysCall {
    unsigned field;
    std::string payload; // the buffer when the call came
    int length;
};

// The stand-in of the client library: records every call; answers with the
// configured result and data of the field (default 0, buffer untouched).
struct FakeSysMsg {
    struct Answer {
        int result = 0;
        std::string data; // copied into the buffer when not empty
    };
    static void reset();
    static void answer(unsigned field, int result, const std::string &data = "");
    // Calls of the field block (at most 30 s) until release(), as recorderd
    // does while it formats before it answers.
    static void hold(unsigned field);
    static void release();
    // Waits (generous limit: a hang, not speed) until the field was called.
    static bool wait_call(unsigned field, int limit_ms = 30000);
    static std::vector<SysCall> calls();
    static int as_int(const SysCall &c);
};


class ZntServerTest : public BoardTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the server with extra kit options (name, value).
    void start(const std::vector<std::pair<std::string, std::string>> &extra = {},
               web_handler_t handler = nullptr);
    void stop();

    web_server *server_ = nullptr;
    int port_ = 0;
    std::atomic<bool> polling_{false};
    std::thread poller_;
};
