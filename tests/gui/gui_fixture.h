// Shared by dashgui's tests: one offscreen application per test program, a
// board tree of its own per test, a fake recorderd on the system-message
// channel and a fake sender of GUI notices.
#pragma once
#include "board_fixture.h"
#include "fake_recorderd.h"
#include "runtime.h"
#include "sim_ns.h"
#include "slowdown.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <sys/msg.h>
#include <sys/shm.h>
#include <unistd.h>

inline QApplication &guiApp()
{
    static int argc = 1;
    static char name[] = "dashgui-test";
    static char *argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    return app;
}

// Runs the event loop until pred holds or ms pass; the result of pred.
inline bool pumpUntil(const std::function<bool()> &pred, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < scaled_ms(ms))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return pred();
}

inline void pumpFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A sender of GUI notices as recorderd sends them: client 3, payload in its
// window of the channel's shared area.
class FakeNoticeSender {
public:
    FakeNoticeSender()
    {
        queue_ = msgget(GUI_MSG_KEY, IPC_CREAT | 0660);
        area_ = shmget(GUI_MSG_KEY, 0x1B000, IPC_CREAT | 0660);
        base_ = static_cast<char *>(shmat(area_, nullptr, 0));
    }
    ~FakeNoticeSender() { shmdt(base_); }

    void send(int cmd, const void *payload, int length, int ack = GUI_ACK_NO, int ret = GUI_RET_ERR, int src = 3,
              int offset = 0x3000)
    {
        if (payload && length > 0 && offset >= 0 && offset + length <= 0x1B000)
            memcpy(base_ + offset, payload, length);
        sendRaw(cmd, length, ack, ret, src, offset);
    }
    // A notice whose payload is already in place (or nowhere).
    void sendRaw(int cmd, int length, int ack, int ret, int src, int offset)
    {
        GUI_MSG_BUF m{};
        m.des = GUI_MSG_TYPE_NOTICE;
        m.body = {cmd, src, area_, length, offset, ack, ret};
        msgsnd(queue_, &m, sizeof m.body, 0);
    }
    void sendInt(int cmd, int v, int ack = GUI_ACK_NO, int offset = 0x3000)
    {
        send(cmd, &v, 4, ack, GUI_RET_ERR, 3, offset);
    }
    // The answer addressed to client src, waiting at most ms.
    bool reply(GUI_MSG_BUF *out, long src = 3, int ms = 2000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (msgrcv(queue_, out, sizeof out->body, src, IPC_NOWAIT) >= 0)
                return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            usleep(5000);
        }
        return false;
    }
    int queue() const { return queue_; }
    char *base() const { return base_; }

private:
    int queue_ = -1;
    int area_ = -1;
    char *base_ = nullptr;
};

// A board tree and the application for each test.
class GuiTest : public BoardTest {
protected:
    void SetUp() override
    {
        guiApp();
        BoardTest::SetUp();
    }
    void TearDown() override
    {
        BoardTest::TearDown();
        sim_remove_all_ipc();
    }
};

// A daemon that holds each request until the test lets it answer (8 s at
// most), then answers it with `then`; `arrived` counts the requests it got
// and `answered` those it let go, since the last hold(). (The fake's own
// count waits while a request is held.)
class HeldDaemon {
public:
    explicit HeldDaemon(FakeRecorderd &srv, FakeRecorderd::Handler then = {}) : srv_(srv)
    {
        srv_.set_handler([this, then](SYSTEM_MSG_BUF &m) {
            {
                std::unique_lock<std::mutex> lock(mu_);
                arrived_++;
                cv_.wait_for(lock, std::chrono::seconds(8), [this] { return open_; });
                answered_++;
            }
            return then ? then(m) : true;
        });
    }
    ~HeldDaemon()
    {
        answer();
        srv_.set_handler({});
    }
    HeldDaemon(const HeldDaemon &) = delete;
    HeldDaemon &operator=(const HeldDaemon &) = delete;
    void hold()
    {
        std::lock_guard<std::mutex> lock(mu_);
        open_ = false;
        arrived_ = answered_ = 0;
    }
    void answer()
    {
        std::lock_guard<std::mutex> lock(mu_);
        open_ = true;
        cv_.notify_all();
    }
    int arrived()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return arrived_;
    }
    int answered()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return answered_;
    }

private:
    FakeRecorderd &srv_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool open_ = false;
    int arrived_ = 0;
    int answered_ = 0;
};
