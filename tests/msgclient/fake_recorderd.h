// A stand-in for recorderd's system-message task, run as a thread of the test
// program: it takes each request of type 1 from the queue of key 0x36F9,
// keeps a copy (with the sender's window as it was then), lets the test's
// handler shape the reply and answers the sender, as recorderd does.
#pragma once
#include "msgq.h"
#include "sim_ns.h"
#include "sys_msg.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/shm.h>
#include <thread>
#include <vector>

class FakeRecorderd {
public:
    static constexpr int kAreaSize = 0x1B000;
    static constexpr int kWindowSize = 0x3000;
    static constexpr int kStopCmd = -1;

    struct Seen {
        SYSTEM_MSG_BUF msg;
        std::string window;  // the sender's whole window when the request came
    };
    // Shapes the reply in place (the request as it came); false: no reply.
    using Handler = std::function<bool(SYSTEM_MSG_BUF &)>;

    // A server made paused holds the queue and area but answers nothing
    // until start().
    explicit FakeRecorderd(bool serving = true) : serving_(serving)
    {
        queue_ = msgget(SYS_MSG_KEY, IPC_CREAT | 0660);
        area_ = shmget(SYS_MSG_KEY, kAreaSize, IPC_CREAT | 0660);
        base_ = area_ >= 0 ? static_cast<char *>(shmat(area_, nullptr, 0)) : nullptr;
        thread_ = std::thread([this] { serve(); });
    }
    void start()
    {
        std::lock_guard<std::mutex> lock(mu_);
        serving_ = true;
        started_.notify_all();
    }
    ~FakeRecorderd()
    {
        start();
        SYSTEM_MSG_BUF stop{};
        stop.des = SYS_MSG_TYPE_SERVER;
        stop.body.cmd = kStopCmd;
        stop.body.src = -1;
        msgsnd(queue_, &stop, sizeof stop.body, 0);
        thread_.join();
        if (base_)
            shmdt(base_);
    }

    void set_handler(Handler h)
    {
        std::lock_guard<std::mutex> lock(mu_);
        handler_ = std::move(h);
    }
    std::vector<Seen> seen() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return seen_;
    }
    size_t count() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return seen_.size();
    }
    Seen last() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        EXPECT_FALSE(seen_.empty());
        return seen_.empty() ? Seen{} : seen_.back();
    }
    int queue() const { return queue_; }
    int area() const { return area_; }
    char *area_base() const { return base_; }

    static int window_of(int pid) { return pid * kWindowSize - 0x6000; }

    // Reply data in the sender's window (with its offset) or inline.
    enum Where { WINDOW, INLINE };
    void put_reply(SYSTEM_MSG_BUF &m, const std::string &bytes, Where where) const
    {
        if (where == WINDOW) {
            int off = window_of(m.body.src);
            memcpy(base_ + off, bytes.data(), bytes.size());
            m.body.offset = off;
        } else {
            memcpy(m.body.data, bytes.data(), std::min(bytes.size(), sizeof m.body.data));
        }
        m.body.length = (int)bytes.size();
    }

private:
    void serve()
    {
        {
            std::unique_lock<std::mutex> lock(mu_);
            started_.wait(lock, [this] { return serving_; });
        }
        for (;;) {
            SYSTEM_MSG_BUF m{};
            if (msgrcv(queue_, &m, sizeof m.body, SYS_MSG_TYPE_SERVER, 0) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (m.body.cmd == kStopCmd)
                return;
            if (!record_and_shape(m))
                continue;
            m.des = m.body.src;
            m.body.src = 1;
            msgsnd(queue_, &m, sizeof m.body, 0);
        }
    }

    bool record_and_shape(SYSTEM_MSG_BUF &m)
    {
        Seen s{m, {}};
        int src = m.body.src;
        if (src >= 2 && src <= 10)
            s.window.assign(base_ + window_of(src), kWindowSize);
        std::lock_guard<std::mutex> lock(mu_);
        seen_.push_back(s);
        if (m.body.src <= 1 || m.body.cmd == SYS_MSG_QUIT)
            return false;
        m.body.shmid = area_;
        return handler_ ? handler_(m) : true;
    }

    int queue_ = -1;
    int area_ = -1;
    char *base_ = nullptr;
    mutable std::mutex mu_;
    std::condition_variable started_;
    bool serving_;
    Handler handler_;
    std::vector<Seen> seen_;
    std::thread thread_;
};

// Handlers for the common answers.
inline FakeRecorderd::Handler acknowledge()
{
    return [](SYSTEM_MSG_BUF &) { return true; };
}
inline FakeRecorderd::Handler refuse()
{
    return [](SYSTEM_MSG_BUF &m) {
        m.body.length = -1;
        return true;
    };
}
// Reply data through the window only, or inline only, so that a request
// reading the wrong place shows.
inline FakeRecorderd::Handler answer(FakeRecorderd &server, const std::string &bytes,
                                     FakeRecorderd::Where where = FakeRecorderd::WINDOW)
{
    return [&server, bytes, where](SYSTEM_MSG_BUF &m) {
        server.put_reply(m, bytes, where);
        return true;
    };
}

// Each test opens the client as process 7 against a fresh queue and area.
class MsgqClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SysDrvInit(7), 0);
        server_ = std::make_unique<FakeRecorderd>();
    }
    void TearDown() override
    {
        server_.reset();
        SysDrvClose();
        sim_remove_all_ipc();
    }
    FakeRecorderd &server() { return *server_; }

    std::unique_ptr<FakeRecorderd> server_;
};
