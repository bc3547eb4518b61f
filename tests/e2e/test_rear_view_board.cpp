// The rear camera on the running board (model 19): the reverse gear's
// notice brings the rear view with the rear camera's picture under it, and
// a picture-in-picture layout shows both cameras at once.
#include "sim_board.h"

#include <QImage>

namespace {

enum { kLiveView = 1, kRearView = 2, kScreenSaver = 4 };

// The cameras' test pictures differ in the red of their dark bars: 40 for
// the front camera, 120 for the rear one; the other bars and the grey plate
// belong to neither.
struct Cameras {
    int front = 0, rear = 0;
    double rearShare() const { return front + rear ? double(rear) / (front + rear) : 0.0; }
};

Cameras cameras_in(const QImage &img, const QRect &r)
{
    Cameras c;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = img.pixel(x, y);
            const int red = qRed(p);
            if (abs(red - qGreen(p)) < 16 && abs(red - qBlue(p)) < 16)
                continue; // grey: the plate or the stamp
            c.front += red >= 22 && red <= 62;
            c.rear += red >= 100 && red <= 140;
        }
    return c;
}

class RearViewBoard : public SimBoardTest {
protected:
    QImage screen() const
    {
        const std::string file = root_ + "/sim/rear.png";
        remove(file.c_str());
        cbbsim({"screenshot", file});
        return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
    }
    // Waits until the rectangle shows mostly the camera asked for; the last
    // share of the rear camera's pixels.
    double wait_camera(const QRect &r, bool rear, const char *what) const
    {
        double share = -1;
        wait_until(
            [&] {
                share = cameras_in(screen(), r).rearShare();
                return rear ? share > 0.8 : share < 0.2;
            },
            what, 8000);
        return share;
    }
};

TEST_F(RearViewBoard, TheReverseGearShowsTheRearCameraAndAPipLayoutShowsBoth)
{
    ASSERT_TRUE(boot_to_live_view(19));
    if (gui_mode() == kScreenSaver) {
        ASSERT_TRUE(touch_to(240, 136, kLiveView));
    }
    const QRect middle(100, 90, 280, 110);
    EXPECT_LT(wait_camera(middle, false, "the front camera under the live view"), 0.2);

    // Reverse gear, as the daemon tells the GUI, straight after the start:
    // the rear camera may still be coming up. The layout asked for then is
    // taken once the camera answers.
    cbbsim({"gui-notice", "26", "13"});
    ASSERT_TRUE(at_screen(kRearView, "the rear view"));
    EXPECT_GT(wait_camera(middle, true, "the rear camera under the rear view"), 0.8);

    // Out of reverse: the live view and the front camera again.
    cbbsim({"gui-notice", "26", "14"});
    ASSERT_TRUE(at_screen(kLiveView, "the live view after reverse"));
    EXPECT_LT(wait_camera(middle, false, "the front camera after reverse"), 0.2);

    // Picture in picture: the front camera whole, the rear one in the top
    // right corner (below the overlay's icons).
    cbbsim({"gui-show", "send 12 5"});
    EXPECT_GT(wait_camera(QRect(330, 72, 130, 20), true, "the rear camera in the corner"), 0.8);
    EXPECT_LT(cameras_in(screen(), QRect(60, 120, 200, 100)).rearShare(), 0.2) << "the front camera around it";
    EXPECT_EQ(quit(), 0);
}

} // namespace
