// The one thread that talks to recorderd's request channel once the window
// is up. Requests run in the order they were posted, each under its own reply
// bound, and each result comes back to the owner's thread by a queued call,
// so the GUI thread never waits for the daemon.
#pragma once

#include <QByteArray>
#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

// One request: built in the GUI thread from what it sends, exchanged in the
// worker (or in the caller), applied in the GUI thread.
struct MsgRequest {
    int field = -1;    // -1: nothing to send, `result` stands
    QByteArray buf;    // sent, and the answer
    int timeoutMs = 0; // 0: the client's own bound
    int result = -1;
    std::function<void(MsgRequest &)> apply; // GUI thread, after the exchange
};

// The exchange of one request in the calling thread.
void runMsgRequest(MsgRequest &req);

class RequestWorker {
public:
    using Done = std::function<void(MsgRequest &)>;
    // Results are handed to `owner`'s thread; owner outlives the worker.
    explicit RequestWorker(QObject *owner);
    ~RequestWorker();
    RequestWorker(const RequestWorker &) = delete;
    RequestWorker &operator=(const RequestWorker &) = delete;

    // Queues the request; `done` runs in the owner's thread with the result.
    void post(MsgRequest req, Done done);
    // Queues the request behind the others and waits for its exchange (the
    // screens that read an answer at once); the caller applies it.
    void call(MsgRequest &req);
    // Drops what waits and waits for the exchange under way (bounded by its
    // reply time-out); later posts are dropped.
    void stop();
    // Nothing queued or under way (results may still wait in the owner's
    // event queue).
    bool idle() const;

private:
    struct Job {
        MsgRequest req;
        Done done;
        std::shared_ptr<std::promise<void>> waiter;
    };
    void run();

    QObject *owner_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<Job>> jobs_;
    bool busy_ = false;
    bool quit_ = false;
    std::thread thread_;
};
