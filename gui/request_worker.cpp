// RequestWorker: the request thread of dashgui.
#include "request_worker.h"

#include "msgq.h"

#include <QMetaObject>

void runMsgRequest(MsgRequest &req)
{
    if (req.field < 0)
        return;
    const int old = req.timeoutMs > 0 ? SysDrvSetReplyTimeout(req.timeoutMs) : 0;
    req.result = ControlSystemData((unsigned)req.field, req.buf.data(), req.buf.size());
    if (req.timeoutMs > 0)
        SysDrvSetReplyTimeout(old);
}

RequestWorker::RequestWorker(QObject *owner) : owner_(owner), thread_([this] { run(); }) {}

RequestWorker::~RequestWorker() { stop(); }

void RequestWorker::post(MsgRequest req, Done done)
{
    auto job = std::make_shared<Job>();
    job->req = std::move(req);
    job->done = std::move(done);
    std::lock_guard<std::mutex> lock(mu_);
    if (quit_)
        return;
    jobs_.push_back(std::move(job));
    cv_.notify_all();
}

void RequestWorker::call(MsgRequest &req)
{
    auto job = std::make_shared<Job>();
    job->req = std::move(req);
    job->waiter = std::make_shared<std::promise<void>>();
    std::future<void> served = job->waiter->get_future();
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (quit_) {
            req = std::move(job->req);
            return;
        }
        jobs_.push_back(job);
        cv_.notify_all();
    }
    served.wait();
    req = std::move(job->req);
}

void RequestWorker::stop()
{
    std::deque<std::shared_ptr<Job>> dropped;
    {
        std::lock_guard<std::mutex> lock(mu_);
        quit_ = true;
        dropped.swap(jobs_);
        cv_.notify_all();
    }
    for (auto &job : dropped)
        if (job->waiter)
            job->waiter->set_value();
    if (thread_.joinable())
        thread_.join();
}

bool RequestWorker::idle() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return jobs_.empty() && !busy_;
}

void RequestWorker::run()
{
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mu_);
            busy_ = false;
            cv_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
            if (quit_)
                return;
            job = jobs_.front();
            jobs_.pop_front();
            busy_ = true;
        }
        runMsgRequest(job->req);
        if (job->waiter) {
            job->waiter->set_value();
            continue;
        }
        QMetaObject::invokeMethod(
            owner_,
            [job] {
                if (job->done)
                    job->done(job->req);
            },
            Qt::QueuedConnection);
    }
}
