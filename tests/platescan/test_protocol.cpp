// The message thread's handling of requests, with an injected clock.
#include "plate_fixture.h"

#include "main.h"

#include <cstring>

namespace {

// The whole record is zeroed first, so a field a test leaves alone, such as a save count or the
// frame address, reaches the handler as 0. With src left at 0 the handler sends no reply.
ctrl_msg request(int cmd, int src = 0)
{
    ctrl_msg m;
    memset(&m, 0, sizeof(m));
    m.mtype = CTRL_MSG_REQUEST;
    m.body.cmd = cmd;
    m.body.src = src;
    m.body.width = 1920;
    m.body.height = 1080;
    return m;
}

class ProtocolTest : public PlateTest {};

struct HeightCase {
    int cmd, min_in, max_in, zoom_in;
    int min_out, max_out, zoom_out;
};

TEST_F(ProtocolTest, RequestsClampHeightsAndZoomButHeightCommandsTakeThemAsSent)
{
    // A value out of range is replaced by a default, not moved to the nearest limit: a minimum of
    // 12 becomes 24, not 13, and a maximum of 68 becomes 54, not 67. The rows sit on both sides of
    // each limit: 13 to 30 for the minimum, 30 to 67 for the maximum. Each field is judged alone,
    // so 20 survives beside a refused 68.
    const HeightCase cases[] = {
        {1, 12, 80, 2, 24, 54, 0}, {1, 13, 30, 1, 13, 30, 1}, {1, 30, 67, 0, 30, 67, 0},
        {1, 31, 29, -1, 24, 54, 0}, {5, 20, 68, 1, 20, 54, 1}, {3, 12, 80, 0, 12, 80, 0},
    };
    for (const HeightCase &c : cases) {
        // The heights and zoom are globals, so without the reset a value left by one row could
        // pass for the result of the next.
        ulmo_state_reset();
        ctrl_msg m = request(c.cmd);
        m.body.minNumHeight = c.min_in;
        m.body.maxNumHeight = c.max_in;
        m.body.zoom = c.zoom_in;
        ctrl_msg reply;
        Ulmo_handle(m, 100000, &reply);
        EXPECT_EQ(g_minNumHeight, c.min_out) << "cmd " << c.cmd << " min " << c.min_in;
        EXPECT_EQ(g_maxNumHeight, c.max_out) << "cmd " << c.cmd << " max " << c.max_in;
        if (c.cmd != 3) {
            EXPECT_EQ(g_zoom, c.zoom_out);
        }
    }
}

TEST_F(ProtocolTest, RepliesCarryTheStatusUnderTheRequestedType)
{
    struct Step {
        int cmd, src;
        bool replied;
        int status;
        int decoder_after;
    };
    // A pass pending refuses the next request; 2 reports the pending pass; 3,
    // 4 and 6 repeat the last status of 1, 2 or 5.
    const Step steps[] = {
        {3, 30, true, 0, 0}, {1, 30, true, 0, 3}, {1, 31, true, 1, 3}, {4, 30, true, 1, 3},
        {2, 30, true, 3, 3}, {6, 30, true, 3, 3}, {1, 0, false, 1, 3},
    };
    // The steps share one state and must stay in this order. The second one starts a pass (decoder
    // 3), so the same command gets status 1 in the third; command 2 then answers 3, which command
    // 6 repeats.
    for (const Step &s : steps) {
        ctrl_msg reply;
        memset(&reply, 0, sizeof(reply));
        bool sent = Ulmo_handle(request(s.cmd, s.src), 100000, &reply);
        ASSERT_EQ(sent, s.replied) << "cmd " << s.cmd;
        if (sent) {
            EXPECT_EQ(reply.mtype, s.src);
            EXPECT_EQ(reply.body.src, CTRL_MSG_REQUEST);
            EXPECT_EQ(reply.body.cmd, s.status) << "cmd " << s.cmd;
        }
        EXPECT_EQ(req_decoder.load(), s.decoder_after);
    }
}

TEST_F(ProtocolTest, RefusedRequestStillTakesSaveCountsAndCancelClearsThem)
{
    // Setting the decoder by hand stands for a pending pass, so the request is refused with status
    // 1 while its save counts are still taken.
    req_decoder = 3;
    ctrl_msg m = request(5);
    m.body.req_save_countF = 3;
    m.body.req_save_countR = 2;
    ctrl_msg reply;
    Ulmo_handle(m, 100000, &reply);
    EXPECT_EQ(ulmo_status, 1);
    EXPECT_EQ(g_req_save_countF, 3);
    EXPECT_EQ(g_req_save_countR, 2);
    EXPECT_EQ(g_event_saveF, 0);
    EXPECT_EQ(g_ignore_ref_Time, 5000);
    m.body.cmd = 1; // an event save keeps the short interval
    Ulmo_handle(m, 100000, &reply);
    EXPECT_EQ(g_event_saveF, 1);
    EXPECT_EQ(g_ignore_ref_Time, 2000);
    m.body.cmd = 5; // a plain save while an event save is pending: still short
    Ulmo_handle(m, 100000, &reply);
    EXPECT_EQ(g_ignore_ref_Time, 2000);
    Ulmo_handle(request(6), 100000, &reply);
    EXPECT_EQ(g_req_save_countF, 0);
    EXPECT_EQ(g_req_save_countR, 0);
}

TEST_F(ProtocolTest, SaveOnlyCopiesAFrontFrameAtMostEveryTwoSecondsDuringEventSaves)
{
    make_physmem(1920 * 1080);
    g_DetectOnly = 1;
    // The words are left, top, right and bottom edges; right 1864 and bottom 1072 fit a 1920x1080
    // frame, so the region does not get the request refused.
    int32_t region[PIC_WORDS] = {56, 360, 1864, 1072, 0};
    memcpy(picY, region, sizeof(region));
    ctrl_msg m = request(1);
    m.body.phyaddr = (uint32_t)phys(0);
    m.body.req_save_countF = 3;
    ctrl_msg reply;
    Ulmo_handle(m, 10000, &reply);
    EXPECT_EQ(ulmo_status, 0);
    EXPECT_EQ(req_decoder_F.load(), 1);
    EXPECT_EQ(req_decoder.load(), 0) << "save-only mode never starts a pass";
    // The test plays the saver here; with the flag still set, the last check could not tell a new
    // copy from the first.
    req_decoder_F = 0; // saved
    Ulmo_handle(m, 11500, &reply);
    EXPECT_EQ(ulmo_status, 1) << "1.5 s after the last copy";
    // The interval runs from the last copy, not from the refused try: 12000 - 10000 is 2000 ms,
    // while counting from 11500 would give only 500.
    Ulmo_handle(m, 12000, &reply);
    EXPECT_EQ(ulmo_status, 0) << "2.0 s after the last copy";
    EXPECT_EQ(req_decoder_F.load(), 1);
}

TEST_F(ProtocolTest, ForgedSaveOnlyRequestsCopyNothing)
{
    make_physmem(1920 * 1080);
    g_DetectOnly = 1;
    int32_t region[PIC_WORDS] = {56, 360, 1864, 1072, 0};
    memcpy(picY, region, sizeof(region));
    struct Forged {
        uint32_t phyaddr;
        int width, height;
    };
    const Forged cases[] = {
        {0x1000, 1920, 1080},                    // outside the frame memory
        {(uint32_t)phys(1920 * 400), 1920, 1080}, // runs past its end
        {(uint32_t)phys(0), 0, 1080},            // no width
        {(uint32_t)phys(0), 5000, 1080},         // too wide
        {(uint32_t)phys(0), 1920, 720},          // region below the frame
        {(uint32_t)phys(0), 1800, 1080},         // region right of the frame
    };
    int now = 100000;
    for (const Forged &f : cases) {
        req_decoder_F = 0;
        ctrl_msg m = request(1);
        m.body.phyaddr = f.phyaddr;
        m.body.width = f.width;
        m.body.height = f.height;
        m.body.req_save_countF = 1;
        ctrl_msg reply;
        // Ten seconds between requests is more than either save interval, so a refusal here comes
        // from the forged fields and not from the clock.
        Ulmo_handle(m, now += 10000, &reply);
        EXPECT_EQ(req_decoder_F.load(), 0) << std::hex << f.phyaddr << " " << std::dec << f.width << "x" << f.height;
    }
}

} // namespace
