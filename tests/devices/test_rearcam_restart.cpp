// The restart wait on the top thread against a UART camera that never
// answers: it is bounded, and the rear threads still end at quit.
#include "rear_fixture.h"

#include <unistd.h>

namespace {

class RearRestartTest : public RearTest {};

TEST_F(RearRestartTest, RestartWaitGivesUpOnAHungCamera)
{
    g_ModelName = 2;
    set_rear_kind(1, 0, 0);
    set_sim("model", "2");
    set_sim("rearcam_silent", "1");
    start_standin("serialsim", "/sim/serial/ttyO1");
    ASSERT_EQ(RearCam_thread_init(0), 0);
    for (int i = 0; i < 1000 && RearCamInitialComplete != 0; ++i)
        usleep(10000);
    ASSERT_EQ(RearCamInitialComplete, 0) << "the first bring-up failed";
    EXPECT_EQ(RearCamError, 1);
    g_rear_on_count = 0;
    RearCamRestartWait();
    EXPECT_EQ(rearcam_restart_req, 1) << "the wait ended while the camera was still being retried";
    EXPECT_EQ(g_rear_on_count, 280);
    EXPECT_EQ(RearCam_thread_deinit(), 0);
    rearcam_restart_req = 0;
}

} // namespace
