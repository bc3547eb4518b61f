// Writer error codes on their way to the recording-mode machine, and the
// waits on writers that do not answer.
#include "recording_support.h"

#include "RecFileConstruct_interface.h"
#include "avrec.h"
#include "devices.h"
#include "msg_util.h"

#include <cerrno>
#include <cstring>
#include <sys/msg.h>
#include <thread>

namespace {

struct ErrorRow {
    int code;      // in the writer's notice
    int kind;      // MCR_ERR of the multi-channel recorder
    int noti_type; // recorded in g_rec_noti
    bool kept;     // travels with the channel's next notices
};

const ErrorRow kErrors[] = {
    {RFC_ERR_STREAM_WRITE_FAIL, MCR_ERR_STREAM_WRITE_FAIL, 4, false},
    {RFC_ERR_NO_STREAM, MCR_ERR_NO_STREAM, 2, true},
    {RFC_ERR_NO_CONFIG, MCR_ERR_NO_CONFIG, 1, true},
    {RFC_ERR_RECORDER_CREATE_FAIL, MCR_ERR_RECORDER_CREATE_FAIL, 6, true},
    {RFC_ERR_RECORD_START_FAIL, MCR_ERR_RECORD_START_FAIL, 7, true},
    {RFC_ERR_OVER_WRITE_TIME, MCR_ERR_OVER_WRITE_TIME, 5, false},
    {RFC_ERR_GENERAL, MCR_ERR_GENERAL, 10, true},
    {RFC_ERR_RET_OVERWRITE, MCR_ERR_RET_OVERWRITE, 9, false},
    {RFC_ERR_RET_DATAOVER, MCR_ERR_RET_DATAOVER, 8, false},
    {12, MCR_ERR_NONE, 0, false},
};

class WriterErrors : public RecorderRig {
protected:
    // The channel's next notice to CbbAppTask, {ch, tid, state, noti_type}.
    std::vector<int> next_notice()
    {
        EXPECT_TRUE(wait_app(1, 5000));
        for (const auto &m : take_app())
            if (m[0] == CBB_CMD_REC_STATE)
                return m;
        return {};
    }
};

} // namespace

TEST_F(WriterErrors, EachCodeReachesTheRecorderAsItsNoticeType)
{
    for (const ErrorRow &r : kErrors) {
        SCOPED_TRACE("writer error code " + std::to_string(r.code));
        EXPECT_EQ(mcr_err_from_code(r.code), r.kind);
        g_rec_noti[1] = 0;
        int errors = g_rec_err_count[1];
        // A new recording on the channel clears what it kept.
        writer_notice(1, RFC_NOTI_CMD_RECORD_STATE, RFC_RECORD_STATE_INIT);
        // An error notice carries a state too: it is an error only.
        writer_notice(1, RFC_NOTI_CMD_RECORD_STATE, RFC_RECORD_STATE_RUNNING, r.code);
        writer_notice(1, RFC_NOTI_CMD_RECORD_STATE, RFC_RECORD_STATE_RUNNING);
        std::vector<int> n = next_notice();
        ASSERT_EQ(n.size(), 5u); // the command and {ch, tid, state, noti_type}
        EXPECT_EQ(n[1], 1);
        EXPECT_EQ(n[3], AVR_STATE_RUNNING);
        EXPECT_EQ(n[4], r.kept ? r.noti_type : 0);
        EXPECT_EQ(g_rec_noti[1], r.noti_type);
        EXPECT_EQ(g_rec_err_count[1] - errors, r.noti_type ? 1 : 0);
        take_avrec();
    }
}

TEST_F(WriterErrors, NoticeForAChannelOutOfRangeIsDropped)
{
    writer_notice(7, RFC_NOTI_CMD_RECORD_STATE, RFC_RECORD_STATE_RUNNING, RFC_ERR_GENERAL);
    writer_notice(0, RFC_NOTI_CMD_RECORD_STATE, RFC_RECORD_STATE_RUNNING);
    std::vector<int> n = next_notice();
    ASSERT_EQ(n.size(), 5u); // the command and {ch, tid, state, noti_type}
    EXPECT_EQ(n[1], 0);
    EXPECT_EQ(n[4], 0);
}

// A notice longer than the record at the head of the writers' queue is taken
// off and dropped; the notification thread goes on with the next.
TEST_F(WriterErrors, OversizeNoticeIsDroppedAndTheNextServed)
{
    struct {
        long type;
        char body[sizeof(RfcNotiMsg::body) + 64];
    } big{};
    big.type = RFC_MSG_TYPE_NOTI;
    ASSERT_EQ(msgsnd(Msg_Init(RFC_NOTI_QUEUE_KEY), &big, sizeof big.body, 0), 0);
    writer_notice(0, RFC_NOTI_CMD_RECORD_STATE, RFC_RECORD_STATE_RUNNING);
    std::vector<int> n = next_notice();
    ASSERT_EQ(n.size(), 5u) << "the notification thread is stuck on the oversize notice";
    EXPECT_EQ(n[1], 0);
}

// A writer that never answers a metadata request holds the feeding thread
// only for the bound, and is reported on its channel's error path; its late
// reply is not taken for the answer to the next request.
TEST_F(WriterErrors, UnansweredMetadataRequestIsBoundedAndReported)
{
    gsensor_mux_started = 1;
    g_rec_noti[0] = 0;
    GSensorSample s = {};
    EXPECT_EQ(avrec_send_sensor_meta(0, &s), 0); // returns: the wait is bounded
    EXPECT_EQ(g_rec_noti[0], AVR_NOTI_ERR_GENERAL);

    int q = Msg_Init(RFC_SENSOR_QUEUE_KEY);
    RfcMetaMsg req;
    ASSERT_GE(msg_recv_rec(q, req, rfc_meta_type(0), MSG_NOW), 0);
    EXPECT_EQ(req.body.request, RFC_META_GSENSOR);
    int32_t code;
    memcpy(&code, req.body.data, 4);
    EXPECT_EQ(code, RFC_META_GSENSOR_TYPE);
    RfcMetaMsg late = req;
    late.mtype = RFC_MSG_TYPE_META_REPLY;
    ASSERT_EQ(msg_send_rec(q, late), 0);

    // The writer wakes up: it answers the next request.
    std::thread writer([q] {
        RfcMetaMsg m;
        if (msg_recv_rec(q, m, rfc_meta_type(0)) >= 0) {
            m.mtype = RFC_MSG_TYPE_META_REPLY;
            msg_send_rec(q, m);
        }
    });
    g_rec_noti[0] = 0;
    EXPECT_EQ(avrec_send_sensor_meta(0, &s), 0);
    writer.join();
    EXPECT_EQ(g_rec_noti[0], 0);
    RfcMetaMsg left;
    EXPECT_LT(msg_recv_rec(q, left, RFC_MSG_TYPE_META_REPLY, MSG_NOW), 0) << "a reply was left behind";
    gsensor_mux_started = 0;
}

TEST_F(WriterErrors, MetadataFeedsDropSamplesUntilTheFirstRecordingAndRefuseBadChannels)
{
    GSensorSample s = {};
    gsensor_mux_started = 0;
    EXPECT_EQ(avrec_send_sensor_meta(0, &s), 0);
    gsensor_mux_started = 1;
    EXPECT_EQ(avrec_send_sensor_meta(4, &s), -1);
    int q = Msg_Init(RFC_SENSOR_QUEUE_KEY);
    RfcMetaMsg m;
    EXPECT_LT(msg_recv_rec(q, m, 0, MSG_NOW), 0) << "nothing was sent";
    gsensor_mux_started = 0;
}
