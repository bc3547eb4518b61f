// dashgui on the running board: what a finger or the simulator's tools do to
// it from its first moment, and settings made on its screens that must reach
// the daemon, the panel and the files, and hold across a restart.
#include "sim_board.h"

#include <QImage>

#include <unistd.h>

namespace {

class GuiBoard : public SimBoardTest {};

// dashgui starts before recorderd serves it, so its first seconds are spent
// waiting for the start-up answers; a screenshot asked for then must wait for
// the window, not end the program.
TEST_F(GuiBoard, ScreenshotRightAfterStartNeverKillsTheGui)
{
    lay_out_model(12);
    boot_offscreen();
    int pid = -1;
    ASSERT_TRUE(wait_until([&] { return (pid = pid_of("dashgui")) > 0; }, "dashgui started", 30000));
    const std::string shot = root_ + "/sim/early.png";
    int status = 1;
    int asked = 0;
    ASSERT_TRUE(wait_until(
        [&] {
            asked++;
            cbbsim({"screenshot", shot}, &status);
            return status == 0 || pid_of("dashgui") != pid;
        },
        "a picture from dashgui", 60000));
    EXPECT_EQ(pid_of("dashgui"), pid) << "dashgui ended after " << asked << " screenshot request(s)";
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull());
    EXPECT_EQ(quit(), 0);
}

} // namespace
