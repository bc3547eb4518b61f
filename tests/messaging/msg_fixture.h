// A board tree with the system-message area, a daemon context and a settings
// record in place, and helpers to build requests and read the windows.
#pragma once
#include "board_fixture.h"

#include "cbb_context.h"
#include "cbb_msg_task.h"
#include "config_data.h"
#include "devices.h"
#include "msg_util.h"
#include "shm_util.h"

#include <cstring>
#include <string>
#include <vector>

// Lets a test call the dispatcher directly, without a round trip through the queue. SetUp opens
// the shared area and the queue and points g_cbb_ctx and g_p_tarnel_cntxt at this object's
// members; TearDown clears both before the members go. A test builds a message with req(), passes
// it to serve(), which turns it into the reply in place, and reads the result with word() or
// area().
class MsgFixture : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        start_standin("devmgr", "/tmp/devmgr_run");
        shmid_ = ShmInitGlobal(SYS_MSG_KEY);
        ASSERT_GE(shmid_, 0);
        ctx_.msg_shmid = shmid_;
        ctx_.msg_qid = Msg_Init(SYS_MSG_KEY);
        g_cbb_ctx = &ctx_;
        memset(&cfg_, 0, sizeof(cfg_));
        cfg_.cfg_ver = CONFIG_DATA_VERSION;
        cfg_.vid_enc_bitrate = 2;
        cfg_.lcd_brightness = 4;
        // Computed after the other fields are set; a test that changes a copy to send has to
        // compute it again.
        cfg_.checksum = config_checksum(&cfg_);
        dev_.p_sys_config = &cfg_;
        g_p_tarnel_cntxt = &dev_;
    }

    void TearDown() override
    {
        g_p_tarnel_cntxt = nullptr;
        g_cbb_ctx = nullptr;
        // The quit flag is process-wide, so a test that sent a quit would otherwise leave it set
        // for the next.
        IsSysQuit = 0;
        BoardTest::TearDown();
    }

    static SYSTEM_MSG_BUF req(int cmd, int src, int length, int32_t value = 0)
    {
        SYSTEM_MSG_BUF m{};
        m.des = SYS_MSG_TYPE_SERVER;
        m.body.cmd = cmd;
        m.body.src = src;
        m.body.length = length;
        // A sender without a window gets offset 0 instead of a negative one: 7 gives 0xF000, 11
        // gives 0.
        m.body.offset = ShmWindowOffset(src) < 0 ? 0 : ShmWindowOffset(src);
        memcpy(m.body.data, &value, sizeof(value));
        return m;
    }

    bool serve(SYSTEM_MSG_BUF &m) { return CbbMsgServe(&m, &ctx_) == 1; }

    static int32_t word(const SYSTEM_MSG_BUF &m)
    {
        int32_t v;
        memcpy(&v, m.body.data, sizeof(v));
        return v;
    }

    std::vector<char> area(int offset, int length) const
    {
        std::vector<char> out((size_t)length);
        ShareMemReadByMid(shmid_, offset, out.data(), length);
        return out;
    }

    void put_window(int src, const void *data, int length) const
    {
        // The offset is not checked here, so src must be a client that has a window.
        ShareMemWriteByMid(shmid_, ShmWindowOffset(src), data, length);
    }

    int shmid_ = -1;
    CbbContext ctx_{};
    CONFIG_DATA cfg_{};
    tarnel_t dev_{};
};
