// RequestWorker: the request thread of dashgui.
#include "request_worker.h"

#include "msgq.h"

#include <QMetaObject>
#include <QThread>

// Runs message requests one at a time on a thread of its own. post() and call() queue a job under
// mu_ and wake run(), which exchanges it with the mutex released, then either hands it back to the
// blocked caller or parks it in exchanged_ for deliver(). stop() sets quit_, which ends run() once
// any exchange under way has finished.
void runMsgRequest(MsgRequest &req)
{
    if (req.field < 0)
        return;
    // The returned bound is put back after the exchange, so one request's time-out does not carry
    // over to the next.
    const int old = req.timeoutMs > 0 ? SysDrvSetReplyTimeout(req.timeoutMs) : 0;
    req.result = ControlSystemData((unsigned)req.field, req.buf.data(), req.buf.size());
    if (req.timeoutMs > 0)
        SysDrvSetReplyTimeout(old);
}

RequestWorker::RequestWorker(QObject *owner)
{
    // Queued calls run in the thread an object lives in; this is what brings deliver() to the
    // owner's thread.
    moveToThread(owner->thread());
    thread_ = std::thread([this] { run(); });
}

RequestWorker::~RequestWorker() { stop(); }

void RequestWorker::post(MsgRequest req, Done done)
{
    std::lock_guard<std::mutex> lock(mu_);
    if (quit_)
        return;
    jobs_.push_back(Job{std::move(req), std::move(done), nullptr});
    cv_.notify_all();
}

void RequestWorker::call(MsgRequest &req)
{
    Caller caller;
    std::unique_lock<std::mutex> lock(mu_);
    if (quit_)
        return;
    jobs_.push_back(Job{std::move(req), Done(), &caller});
    cv_.notify_all();
    // notify_all() wakes every caller, so each checks its own flag. `caller` is on this stack and
    // stays valid because the wait ends only after handBack().
    answered_.wait(lock, [&caller] { return caller.back; });
    req = std::move(caller.req);
}

void RequestWorker::handBack(Job &job)
{
    job.caller->req = std::move(job.req);
    job.caller->back = true;
    answered_.notify_all();
}

void RequestWorker::stop()
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        quit_ = true;
        // Callers of what waits get their request back unsent.
        for (Job &job : jobs_)
            if (job.caller)
                handBack(job);
        jobs_.clear();
        cv_.notify_all();
    }
    if (thread_.joinable())
        thread_.join();
}

bool RequestWorker::idle() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return jobs_.empty() && !busy_;
}

void RequestWorker::deliver()
{
    std::deque<Job> ready;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Swapped out so the callbacks run without mu_ and may themselves post().
        ready.swap(exchanged_);
    }
    for (Job &job : ready)
        if (job.done)
            job.done(job.req);
}

void RequestWorker::run()
{
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
        busy_ = false;
        cv_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
        if (quit_)
            return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // Set under the same lock as the pop, so idle() cannot miss a job between queue and
        // exchange.
        busy_ = true;
        lock.unlock();
        runMsgRequest(job.req);
        lock.lock();
        if (job.caller) {
            handBack(job);
            continue;
        }
        exchanged_.push_back(std::move(job));
        // By name: the wake-up carries nothing of ours, so everything the
        // owner's thread reads of the job it takes under mu_.
        if (exchanged_.size() == 1)
            QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
    }
}
