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

// The worker lives in the owner's thread; its thread only exchanges. A job
// changes hands whole, moved under the worker's mutex: the request thread
// and the owner's thread never share one.
class RequestWorker : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(MsgRequest &)>;
    // Results are handed to `owner`'s thread; owner outlives the worker.
    explicit RequestWorker(QObject *owner);
    ~RequestWorker() override;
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

private slots:
    // Owner's thread: runs `done` of every exchanged post, in order.
    void deliver();

private:
    // A caller of call() waiting for its request to come back.
    struct Caller {
        MsgRequest req;
        bool back = false;
    };
    struct Job {
        MsgRequest req;
        Done done;
        Caller *caller = nullptr; // call(): hand the request back here
    };
    void run();
    void handBack(Job &job); // under mu_

    mutable std::mutex mu_;
    std::condition_variable cv_;       // the request thread: work or quit
    std::condition_variable answered_; // callers: a request came back
    std::deque<Job> jobs_;
    std::deque<Job> exchanged_; // posts waiting for deliver()
    bool busy_ = false;
    bool quit_ = false;
    std::thread thread_;
};
