// The real screens inside MainWindow: their signals reach its slots by name
// and end in the daemon's requests and mode changes.
#include "window_fixture.h"

#include "menuformat.h"
#include "previewlayout.h"

#include <gtest/gtest.h>

namespace {

class RealScreensTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        start();
        screenStandIn = nullptr;
        takeRequests();
    }
    void release(int x, int y) { win_->touchEvent(TOUCH_RELEASE, x, y); }
};

TEST_F(RealScreensTest, MenuToFormatAndBack)
{
    zvSysInit.Model_ID = 19;
    zvSysInit.Enable_OBD = 1; // ignition taken as on, format tile below the OBD tile
    zvSysInit.SD = 1;
    win_->setMode(Md_Menu);
    ASSERT_NE(MainMenuWindow, nullptr);
    takeRequests();
    release(400, 130);
    EXPECT_TRUE(requested(SEND_ZV_PLAY_TOUCH_SOUND));
    ASSERT_EQ(win_->curMode(), Md_MenuFormat);
    zvSetupConfig.AutoFormat = 0;
    zvSetupConfig_ORI.AutoFormat = 0;
    release(400, 150); // period 0 -> 1
    release(50, 150);  // SD, saving the period on the way
    EXPECT_TRUE(requested(SEND_ZV_GO_FORMAT, TYPR_Later));
    takeRequests();
    release(100, 220); // confirm
    EXPECT_TRUE(requested(SEND_ZV_GO_FORMAT, 5));
    win_->recvEvent(RECV_FORMAT_SUCCESS);
    EXPECT_EQ(static_cast<MenuFormatWindow *>(menuFormatWindow)->state(), MenuFormatWindow::FormatMd_SD_Success);
    release(200, 100);
    EXPECT_EQ(win_->curMode(), Md_Menu);
}

// The reversing view only shows the rear camera: a touch anywhere on it
// asks nothing (not even the touch sound) and leaves it shown.
TEST_F(RealScreensTest, RearViewTouchesAreSilent)
{
    win_->setMode(Md_Preview_Rrear);
    ASSERT_NE(previewrear, nullptr);
    takeRequests();
    const size_t asked = server_->count();
    for (QPoint at : {QPoint(100, 100), QPoint(30, 30), QPoint(450, 250), QPoint(240, 136)}) {
        win_->touchEvent(TOUCH_PRESS, at.x(), at.y());
        release(at.x(), at.y());
    }
    EXPECT_TRUE(takeRequests().empty());
    EXPECT_EQ(server_->count(), asked);
    EXPECT_EQ(win_->curMode(), Md_Preview_Rrear);
}

TEST_F(RealScreensTest, LowPowerBackToTheLiveView)
{
    gStatusRec = 0;
    win_->recvEvent(RECV_ZV_GO_LOW_POWER);
    ASSERT_EQ(win_->curMode(), Md_ZvLowPower);
    takeRequests();
    win_->recvEvent(RECV_ZV_EXIT_LOW_POWER);
    EXPECT_TRUE(requested(SEND_SET_RECMODE, REC_START));
    EXPECT_EQ(PopupWaitStatus, WMd_REC_START);
    gStatusRec = 1;
    win_->recvEvent(RECV_REC_STATUS);
    EXPECT_EQ(win_->curMode(), Md_Preview_On);
    EXPECT_NE(qobject_cast<PreviewLayout *>(previewLayout), nullptr);
}

} // namespace
