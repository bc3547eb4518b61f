// A phone saving its settings over and over while the test runs: each save
// replaces the live record on a thread of its own (as the message task
// does), with every word of it changed, so a read of any setting without the
// settings lock meets a write and ThreadSanitizer reports it.
#pragma once
#include "zv_config.h"

#include <atomic>
#include <thread>

class PhoneSaves {
public:
    explicit PhoneSaves(CONFIG_DATA *live);
    ~PhoneSaves();
    PhoneSaves(const PhoneSaves &) = delete;
    PhoneSaves &operator=(const PhoneSaves &) = delete;

private:
    std::atomic<bool> done_{false};
    std::thread saver_;
};
