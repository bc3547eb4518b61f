/*
 * Puts the globals and context that device tests share into a known state, and reads results back
 * from the voice ring and the simulated GPIO files.
 */
#include "devices_fixture.h"

#include "cbb_globals.h"
#include "cbbapp.h"
#include "key_actions.h"
#include "segment_display.h"
#include "zv_config.h"
#include "jx_indicate_thr.h"

#include <cstring>
#include <fstream>

void no_sleep(int) {}

void DevicesTest::SetUp()
{
    BoardTest::SetUp();
    ctx_ = context_init();
    ASSERT_NE(ctx_, nullptr);
    load_default_data2(ctx_->p_sys_config);
    g_p_tarnel_cntxt = ctx_;
    top_ctrl_reset_state();
    rec_led_reset();
    seg_reset();
    g_HWLcdFunc = 0;
    g_HWWifiFunc = 0;
    g_rearcam_det = 0;
    set_sim("gpio/115", "1"); // no rear camera
    gRecordMode = 1;
    gRecordDisp[0] = gRecordDisp[1] = 0;
    rec_mode = 0;
    memset(ctx_->p_gps_data, 0, sizeof(*ctx_->p_gps_data));
    g_ledoff = 0;
    set_model(16);
    // Control passes run without real waiting.
    thr_.sleep_ms = no_sleep;
    thr_.loc = TopCtrlLocals{};
}

void DevicesTest::TearDown()
{
    // Cleared before the free, so the global never points at a released context.
    g_p_tarnel_cntxt = nullptr;
    top_ctrl_context_free(ctx_);
    BoardTest::TearDown();
}

void DevicesTest::set_model(int model) { g_ModelName = model; }

std::vector<int> DevicesTest::take_voices()
{
    std::vector<int> ids;
    AudioPlayMsg m;
    // Empties the ring, so a second call returns only voices queued since.
    while (JxQueuePop(ctx_->p_q_audioplay_cmd, &m, sizeof(m)) == 0)
        ids.push_back(m.voice_id);
    return ids;
}

int DevicesTest::pin(int n) const
{
    std::ifstream f(root_ + "/sim/gpio/" + std::to_string(n));
    // Stays -1 if the file is absent or empty, since extraction then stores nothing.
    int v = -1;
    f >> v;
    return v;
}
