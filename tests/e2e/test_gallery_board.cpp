// The gallery on the running board (model 19, 480x272): every screen and
// the main popups in the default skin, none of them a single flat colour and
// none showing the key colour where the video belongs.
// (The language skins' pictures are checked on their own in the GUI tests.)
#include "sim_board.h"

#include <QDir>
#include <QHash>
#include <QImage>

#include <cstdlib>

namespace {

TEST_F(SimBoardTest, TheGalleryShowsEveryScreen)
{
    ASSERT_TRUE(boot_to_live_view(19));
    set_sim("rfc_clip_ms", "20000");
    const std::string out = root_ + "/gallery";
    const std::string cmd = "CBBSIM='" + bin_dir() + "/cbbsim' '" + CBB_SOURCE_DIR +
                            "/scripts/gallery.sh' --board '" + root_ + "' --langs kor '" + out + "' > '" + root_ +
                            "/sim/gallery.out' 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0) << read_file(root_ + "/sim/gallery.out");
    EXPECT_NE(read_file(out + "/index.html").find("44-clip-list.png"), std::string::npos);

    {
        const QDir dir(QString::fromStdString(out + "/480x272/kor"));
        const QStringList shots = dir.entryList({"*.png"}, QDir::Files, QDir::Name);
        // The 31 screens (the live view also as its popups and warnings, the
        // menu with its popups, the power-down page for three causes), the
        // popups that take a touch, the list and the player.
        const QStringList expected = {
            "01-live-view", "02-rear-view", "03-forced-format", "04-screen-saver", "05-update", "06-update-done",
            "07-voltage-correction", "08-low-power", "09-power-down-sd-removed", "10-power-down-high-temperature",
            "11-power-down-rear-camera", "12-main-menu", "13-main-menu-recording-stops",
            "14-main-menu-recording-starts", "15-ks-c-5078", "16-date-and-time", "17-format-menu", "18-manual",
            "19-obd", "20-tpms", "21-setup", "22-setup-video", "23-setup-functions", "24-setup-g-sensor",
            "25-setup-card-space", "26-setup-motion", "27-setup-more", "28-setup-power-cut-off", "29-setup-obd",
            "30-setup-eco-driving", "31-setup-sound", "32-setup-driver-assistance", "33-setup-screen",
            "34-setup-touch-calibration", "35-live-format-alarm", "36-live-obd-error", "37-live-no-microsd",
            "38-live-parking-summary", "39-live-auto-format", "40-date-and-time-save", "41-setup-factory-reset",
            "42-format-sd-card", "43-live-collision-warning", "44-clip-list", "45-player", "46-player-last-clip"};
        QStringList names;
        for (const QString &f : shots)
            names << f.chopped(4);
        EXPECT_EQ(names, expected) << names.join(' ').toStdString();
        for (const QString &name : shots) {
            SCOPED_TRACE(name.toStdString());
            const QImage img = QImage(dir.filePath(name)).convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(img.size(), QSize(480, 272));
            QHash<QRgb, int> colours;
            int key = 0;
            for (int y = 0; y < img.height(); y += 2)
                for (int x = 0; x < img.width(); x += 2) {
                    ++colours[img.pixel(x, y)];
                    key += (img.pixel(x, y) & 0xffffff) == 0xff0008;
                }
            int most = 0;
            for (int n : colours)
                most = std::max(most, n);
            EXPECT_GT(colours.size(), 16) << "a single flat colour";
            EXPECT_LT(most, 480 * 272 / 4 * 95 / 100) << "almost all one colour";
            // Where the screen leaves the key colour, the camera or the clip shows.
            EXPECT_EQ(key, 0) << "the key colour shows with no picture under it";
        }
    }
    EXPECT_EQ(quit(), 0);
}

} // namespace
