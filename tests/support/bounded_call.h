// A call that may hang, made so that a hang fails the test instead of
// holding it: the call runs on a thread of its own, which is left behind
// when it does not return within the limit.
#pragma once
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

template <typename T> std::optional<T> call_within(int limit_ms, std::function<T()> fn)
{
    auto result = std::make_shared<std::promise<T>>();
    std::future<T> done = result->get_future();
    std::thread([result, fn] { result->set_value(fn()); }).detach();
    if (done.wait_for(std::chrono::milliseconds(limit_ms)) != std::future_status::ready)
        return std::nullopt;
    return done.get();
}
