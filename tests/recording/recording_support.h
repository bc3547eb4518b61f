// Helpers of the recording tests: reading stand-in clips back, and running
// the recording tasks on a board tree.
#pragma once
#include "board_fixture.h"
#include "cbb_context.h"
#include "cbb_env.h"
#include "cbbapp.h"
#include "rfc_msg.h"
#include "slowdown.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct ClipInfo {
    std::string path;
    long size = 0;
    std::vector<int> serials; // of every frame, from the frames' comments
    int channel = -1;
};

// Reads the frame serials of a clip through its idx1 index. False when the
// clip is not a complete AVI.
bool read_clip(const std::string &path, ClipInfo *out);
// Complete clips of a folder whose names start with prefix, by first serial.
std::vector<ClipInfo> clips_in(const std::string &dir, const std::string &prefix, char camera);
// True when the clip's stored digest is the one computed over it.
bool clip_digest_ok(const std::string &path, unsigned serial);

inline bool wait_until(const std::function<bool()> &pred, int timeout_ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaled_ms(timeout_ms));
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The daemon context with the given task entries (others stay out of the
// start barrier; a storage manager without an entry is attached without its
// thread), started; the caller is the barrier's last participant.
// With paused, the tasks stop at the pause object after their set-up, so
// their rings keep what is posted to them for the test to read.
struct TaskRig {
    std::unique_ptr<CbbContext> ctx;
    // The environment record with the daemon's start-up video values, so the
    // recorder's frame-rate, bit-rate and brightness lookups see real ones.
    CbbEnv env{};
    // before runs on the new context before any task starts.
    void start(const TaskTableEntry *table, bool paused = false,
               const std::function<void(CbbContext *)> &before = nullptr);
    void stop();
};

// The recorder opened on four channels whose writers the test plays: it
// sends the writers' notices itself, and reads what the daemon posts to the
// paused avrec_task and to CbbAppTask (whose working record it owns).
class RecorderRig : public BoardTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A writer's notice on the notification queue.
    void writer_notice(int ch, int cmd, int state, int err = 0);
    // Takes the messages posted to avrec_task / CbbAppTask so far. Each
    // entry is the command and the first words of its record.
    std::vector<std::vector<int>> take_avrec();
    std::vector<std::vector<int>> take_app();
    // Waits until CbbAppTask has been posted n messages.
    bool wait_app(int n, int ms);

    TaskRig rig_;
    CbbAppData *data_ = nullptr;
    AvrCtx *avr_ = nullptr;
    int noti_q_ = -1;
    char cwd_[4096];
};
