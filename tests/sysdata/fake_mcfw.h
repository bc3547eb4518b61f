// An in-process stand-in for the media framework: a thread that serves the
// request queue of key 0x12345 and records every request. Tests script its
// answers.
#pragma once
#include "marlo_msg.h"
#include "msg_util.h"

#include <cerrno>
#include <functional>
#include <mutex>
#include <sys/msg.h>
#include <thread>
#include <vector>

// A background thread takes request messages off the queue, stores a copy under the mutex, lets
// the test's answer function edit the message in place and sends the same message back to the
// process id it carries. The constructor opens the queue before it starts the thread. The
// destructor queues a stop message behind the requests already waiting, so those are still served
// before the join.
class FakeMcfw {
public:
    // Returns false to send no reply.
    using Answer = std::function<bool(MarloDrvMsg &)>;

    explicit FakeMcfw(Answer answer = nullptr) : answer_(std::move(answer))
    {
        qid_ = Msg_Init(MARLO_MSG_KEY);
        thread_ = std::thread([this] { serve(); });
    }

    ~FakeMcfw()
    {
        MarloDrvMsg stop{};
        stop.mtype = MARLO_MSG_TYPE_REQUEST;
        stop.body.cmd = kStop;
        msg_send_rec(qid_, stop);
        thread_.join();
    }

    std::vector<MarloDrvMsg> seen()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return seen_;
    }

    std::vector<int> cmds()
    {
        std::vector<int> out;
        // seen() takes the lock itself and its copy lives for the whole loop; locking mu_ here as
        // well would deadlock.
        for (const MarloDrvMsg &m : seen())
            out.push_back(m.body.cmd);
        return out;
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(mu_);
        seen_.clear();
    }

    int qid() const { return qid_; }

private:
    static constexpr int kStop = -999;

    void serve()
    {
        for (;;) {
            MarloDrvMsg m{};
            if (msg_recv_rec(qid_, m, MARLO_MSG_TYPE_REQUEST) < 0)
                return;
            if (m.body.cmd == kStop)
                return;
            {
                std::lock_guard<std::mutex> lock(mu_);
                seen_.push_back(m);
            }
            bool reply = m.body.cmd != 2 && m.body.cmd != 7;
            // The answer function is called first, so it also sees commands 2 and 7, but returning
            // true cannot make those two reply.
            if (answer_)
                reply = answer_(m) && reply;
            // A reply is addressed by message type, which must be positive, so a request with pid
            // 0 gets none.
            if (reply && m.body.pid > 0) {
                m.mtype = m.body.pid;
                msg_send_rec(qid_, m);
            }
        }
    }

    Answer answer_;
    int qid_ = -1;
    std::mutex mu_;
    std::vector<MarloDrvMsg> seen_;
    std::thread thread_;
};
