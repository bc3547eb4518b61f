// The record mode's synchronisation over the channels' notices and the
// follow-up recording that the last idle notice starts.
#include "recording_support.h"

#include "avrec.h"
#include "cbb_globals.h"
#include "devices.h"
#include "sys_mon.h"

namespace {

// Feeds cbbapp_msg_handler_rec_state one channel notice per table row and checks what it leaves
// behind. arrange() sets the recorder state, the globals and the event locks to the row's before
// part and empties both message queues. The test then calls the handler directly and compares the
// channel words, the posted start and stop commands, the event mask and a mode request with the
// row's after part. In the table NONE stands for an absent value and ANY for one that is not
// compared.
enum { NONE = -1, ANY = -2 };
// Locked before each row and used again to mask the result, so event bits outside it cannot affect
// the comparison.
const int kLocked = EVTMGR_ACCEL_COLLISION | EVTMGR_MOTION_DETECTION;

struct SyncRow {
    const char *name;
    // before
    bool dual, parking;
    // running and sync hold one bit per channel: 3 is channels 0 and 1, 8 is channel 3 alone.
    // ended is loaded as the current record type, so it names the clip that is finishing.
    int ended, running, sync, next_rec, stop_act, play, next_mode, next_entry;
    // the notice
    int ch, state, noti;
    // after
    int exp_running, exp_sync;
    // start_ccr_zero is 1 where the start must carry clock reference 0, as when continuous
    // recording resumes from the last frame, and 0 where it must be non-zero. Rows that start
    // nothing use ANY.
    int start_word, start_type, start_ccr_zero; // start_word 0: nothing started
    int stop_word;                              // 0: nothing stopped
    int unlocked;                               // events enabled again
    int set_mode, set_entry;                    // NONE: no mode requested
};

// Entries are positional, so a field inserted into SyncRow shifts the values after it in every
// row. In the second row channel 1 is the last one running (word 2); its idle notice brings the
// word to 0 and the waiting collision clip starts on word 3. In the writer error row channel 0
// stops while word 3 runs: channel 1 is sent stop word 2, and sync becomes 1 because only channel
// 0 has reported.
const SyncRow kRows[] = {
    {"first of two idle notices is skipped", false, false, REC_TYPE_SEAMLESS, 3, 0, REC_TYPE_COLLISION, 0, 0, NONE,
     NONE, 0, AVR_STATE_IDLE, 0, 2, 0, 0, 0, ANY, 0, 0, NONE, NONE},
    {"last idle starts the event clip after a continuous clip", false, false, REC_TYPE_SEAMLESS, 2, 0,
     REC_TYPE_COLLISION, 0, 0, NONE, NONE, 1, AVR_STATE_IDLE, 0, 0, 0, 3, REC_TYPE_COLLISION, 0, 0, 0, NONE, NONE},
    {"synchronised notice that is not idle does nothing", false, false, REC_TYPE_SEAMLESS, 3, 1, REC_TYPE_COLLISION,
     0, 0, NONE, NONE, 1, AVR_STATE_RUNNING, 0, 3, 0, 0, 0, ANY, 0, 0, NONE, NONE},
    {"notice of a channel that does not run completes nothing", false, false, REC_TYPE_SEAMLESS, 2, 0,
     REC_TYPE_COLLISION, 0, 0, NONE, NONE, 0, AVR_STATE_IDLE, 0, 2, 0, 0, 0, ANY, 0, 0, NONE, NONE},
    {"event clip ended: continuous resumes from the last frame", false, false, REC_TYPE_COLLISION, 1, 0, NONE, 0, 0,
     NONE, NONE, 0, AVR_STATE_IDLE, 0, 0, 0, 3, REC_TYPE_SEAMLESS, 1, 0, EVTMGR_ACCEL_COLLISION, NONE, NONE},
    {"event clip ended with the dual recorder: continuous from now", true, false, REC_TYPE_COLLISION, 8, 0, NONE, 0,
     0, NONE, NONE, 3, AVR_STATE_IDLE, 0, 0, 0, 3, REC_TYPE_SEAMLESS, 0, 0, EVTMGR_ACCEL_COLLISION, NONE, NONE},
    {"event clip ended during playback: no restart", false, false, REC_TYPE_COLLISION, 1, 0, NONE, 0, 1, NONE, NONE,
     0, AVR_STATE_IDLE, 0, 0, 0, 0, 0, ANY, 0, EVTMGR_ACCEL_COLLISION, NONE, NONE},
    {"event clip ended before a video configuration: no restart, live view", false, false, REC_TYPE_COLLISION, 1, 0,
     NONE, 0, 0, CBB_MODE_LIVEVIEW, ENTRY_TYPE_VIDEO_CONF, 0, AVR_STATE_IDLE, 0, 0, 0, 0, 0, ANY, 0,
     EVTMGR_ACCEL_COLLISION, CBB_MODE_LIVEVIEW, ENTRY_TYPE_VIDEO_CONF},
    {"event clip ended in parking: only the collision comes back", false, true, REC_TYPE_COLLISION, 1, 0, NONE, 0, 0,
     NONE, NONE, 0, AVR_STATE_IDLE, 0, 0, 0, 0, 0, ANY, 0, EVTMGR_ACCEL_COLLISION | EVTMGR_MOTION_FRONT, NONE, NONE},
    {"motion clip ended in parking: motion and collision come back", false, true, REC_TYPE_MOTION, 1, 0, NONE, 0, 0,
     NONE, NONE, 0, AVR_STATE_IDLE, 0, 0, 0, 0, 0, ANY, 0, EVTMGR_ACCEL_COLLISION | EVTMGR_MOTION_FRONT, NONE, NONE},
    {"motion clip ended in driving: continuous on channels 0 and 1", false, false, REC_TYPE_MOTION, 1, 0, NONE, 0, 0,
     NONE, NONE, 0, AVR_STATE_IDLE, 0, 0, 0, 3, REC_TYPE_SEAMLESS, 0, 0, 0, NONE, NONE},
    {"continuous clip ended in parking: no follow-up", false, true, REC_TYPE_SEAMLESS, 1, 0, REC_TYPE_SEAMLESS, 0, 0,
     NONE, NONE, 0, AVR_STATE_IDLE, 0, 0, 0, 0, 0, ANY, 0, EVTMGR_ACCEL_COLLISION | EVTMGR_MOTION_FRONT, NONE, NONE},
    {"continuous stopped without a next type: nothing starts", false, false, REC_TYPE_SEAMLESS, 1, 0, NONE, 0, 0, NONE,
     NONE, 0, AVR_STATE_IDLE, 0, 0, 0, 0, 0, ANY, 0, 0, NONE, NONE},
    {"playback exit: continuous from the last frame", false, false, REC_TYPE_SEAMLESS, 1, 0, NONE,
     STOP_ACT_PLAYBACK_EXIT, 0, NONE, NONE, 0, AVR_STATE_IDLE, 0, 0, 0, 3, REC_TYPE_SEAMLESS, 1, 0, 0, NONE, NONE},
    {"pending mode is requested once all channels are idle", false, false, REC_TYPE_SEAMLESS, 1, 0, NONE, 0, 0,
     CBB_MODE_LIVEVIEW, ENTRY_TYPE_FORMAT, 0, AVR_STATE_IDLE, 0, 0, 0, 0, 0, ANY, 0, 0, CBB_MODE_LIVEVIEW,
     ENTRY_TYPE_FORMAT},
    {"failed start leads to live view once idle", false, false, REC_TYPE_SEAMLESS, 1, 0, NONE, 0, 0, NONE, NONE, 0,
     AVR_STATE_IDLE, AVR_NOTI_ERR_RECORD_START_FAIL, 0, 0, 0, 0, ANY, 0, 0, CBB_MODE_LIVEVIEW, ENTRY_TYPE_REC_FAIL},
    {"writer error stops the other channel and continuous resumes", false, false, REC_TYPE_SEAMLESS, 3, 0, NONE, 0, 0,
     NONE, NONE, 0, AVR_STATE_STOPPED, AVR_NOTI_ERR_GENERAL, 3, 1, 0, 0, ANY, 2, 0, NONE, NONE},
    {"overwrite-time errors are cleared on arrival", false, false, REC_TYPE_SEAMLESS, 3, 0, NONE, 0, 0, NONE, NONE, 0,
     AVR_STATE_STOPPED, AVR_NOTI_ERR_OVER_WRITE_TIME, 3, 1, 0, 0, ANY, 0, 0, NONE, NONE},
};

class RecordSync : public RecorderRig, public ::testing::WithParamInterface<SyncRow> {
protected:
    void arrange(const SyncRow &r)
    {
        g_DualSaveFunc = r.dual;
        gPlayMode = r.play;
        // With front motion on, rear motion off and a block count of 0, the parking rows expect
        // EVTMGR_MOTION_FRONT back and not the whole motion mask.
        g_front_motion_enable = 1;
        g_rear_motion_enable = 0;
        front_motion_block_count = 0;
        // The dual recorder has four channels enabled, yet its row still expects continuous
        // recording on word 3 only.
        data_->avr_info.enabled_ch.word = r.dual ? 0xF : 0x3;
        data_->rec_mode = r.parking ? REC_MODE_PARKING : REC_MODE_DRIVING;
        data_->rec_type = r.ended;
        data_->avr_info.running_ch.word = r.running;
        data_->avr_info.sync_ch.word = r.sync;
        // The per-channel states have to agree with the running word, or the handler would start
        // from a contradictory picture.
        for (int ch = 0; ch < 4; ++ch)
            data_->avr_info.ch[ch].state = (r.running & (1 << ch)) ? AVR_STATE_RUNNING : AVR_STATE_IDLE;
        data_->next_rec_type = r.next_rec;
        data_->stop_act = r.stop_act;
        cbbapp_set_next_mode(data_, r.next_mode, r.next_entry);
        // Locking first means that a bit found set afterwards was enabled by the handler.
        sysmon_lock_event(kLocked, 1);
        // Drops what the set-up posted, so that the test counts only messages caused by the
        // notice.
        take_avrec();
        take_app();
    }
};

} // namespace

TEST_P(RecordSync, FollowsTheTable)
{
    const SyncRow &r = GetParam();
    arrange(r);
    CbbRecStatePrm noti = {r.ch, 0, r.state, r.noti};
    // The handler runs in the test's own thread, so its effects can be checked on return without
    // waiting.
    cbbapp_msg_handler_rec_state(rig_.ctx.get(), &noti, data_);

    // A follow-up start sets its channels running again, so they are masked out to show what the
    // notice itself left. In the second row 3 & ~3 gives the expected 0.
    EXPECT_EQ(data_->avr_info.running_ch.word & ~r.start_word, r.exp_running);
    EXPECT_EQ(data_->avr_info.sync_ch.word, r.exp_sync);
    int started = 0, stopped = 0;
    for (const auto &m : take_avrec()) {
        if (m[0] == AVR_CMD_REC_START) {
            // The words are ORed, so one start for both channels and one start for each give the
            // same result.
            started |= m[1];
            if (r.start_ccr_zero != ANY) { // the start record: word, pre, post, ccr
                EXPECT_EQ(m[4] == 0, r.start_ccr_zero == 1) << "clock reference " << m[4];
            }
        } else if (m[0] == AVR_CMD_REC_STOP) {
            stopped |= m[1];
        }
    }
    EXPECT_EQ(started, r.start_word);
    EXPECT_EQ(stopped, r.stop_word);
    if (r.start_word) {
        EXPECT_EQ(data_->rec_type, r.start_type);
        EXPECT_EQ(data_->avr_info.running_ch.word & r.start_word, r.start_word);
    }
    // The two overwrite codes must not stay on the channel, while other codes, such as a failed
    // start, remain readable after the handler returns.
    int kept = (r.noti == AVR_NOTI_ERR_OVER_WRITE_TIME || r.noti == AVR_NOTI_ERR_RET_OVERWRITE) ? 0 : r.noti;
    EXPECT_EQ(data_->avr_info.ch[r.ch].noti_type, kept);
    // The row sets no next type, so the handler itself must have chosen continuous recording to
    // follow the error.
    if (r.noti == AVR_NOTI_ERR_GENERAL) {
        EXPECT_EQ(data_->next_rec_type, REC_TYPE_SEAMLESS);
    }
    EXPECT_EQ(sysmon_get_event_mask() & kLocked, r.unlocked);
    // Stays NONE when no mode request was posted, which is what most rows expect; other commands
    // in the queue are ignored.
    int mode = NONE, entry = NONE;
    for (const auto &m : take_app())
        if (m[0] == CBB_CMD_SET_MODE)
            mode = m[1], entry = m[2];
    EXPECT_EQ(mode, r.set_mode);
    EXPECT_EQ(entry, r.set_entry);
}

// Cases are named by index because gtest accepts only letters, digits and underscores, which the
// row texts break. A row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Rows, RecordSync, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<SyncRow> &i) { return "row" + std::to_string(i.index); });
