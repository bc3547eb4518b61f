// The gallery on the running board (model 19, 480x272): every screen and
// the main popups in the default skin, none of them a single flat colour and
// none showing the key colour where the video belongs; the live view's
// warnings (lane departure, the speed camera with a GPS fix fed to the
// board, the eco and safe-driving icons), the player's first- and last-clip
// popups, the voltage correction's outcomes and the format screens' results
// show their skin pictures.
// (The language skins' pictures are checked on their own in the GUI tests.)
#include "sim_board.h"

#include <QColor>
#include <QDir>
#include <QHash>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// An image of the skin as the manifest lists it: its file, its mark and
// where the file holds the mark.
struct Marked {
    QImage file;
    QRgb mark = 0;
    QPoint at;
};

Marked marked(const std::string &skinDir, const std::string &key)
{
    Marked m;
    std::ifstream in(skinDir + "/skin-manifest.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string k, file, size, mark, rule, at;
        row >> k >> file >> size >> mark >> rule >> at;
        int x = 0, y = 0;
        if (k != key || sscanf(at.c_str(), "%d,%d", &x, &y) != 2)
            continue;
        m.file = QImage(QString::fromStdString(skinDir + "/" + file)).convertToFormat(QImage::Format_RGB32);
        m.mark = QColor(QString::fromStdString(mark)).rgb() & 0xffffff;
        m.at = QPoint(x, y);
    }
    return m;
}

// Whether the shot shows the image: its mark, with the drawn pixels around
// it as the file has them (the file's key pixels show the video instead).
bool shows(const QImage &shot, const Marked &m)
{
    if (m.file.isNull())
        return false;
    for (int y = 1; y + 1 < shot.height(); ++y)
        for (int x = 1; x + 1 < shot.width(); ++x) {
            if ((shot.pixel(x, y) & 0xffffff) != m.mark)
                continue;
            bool same = true;
            for (int dy = -1; dy <= 1 && same; ++dy)
                for (int dx = -1; dx <= 1 && same; ++dx) {
                    const QPoint f = m.at + QPoint(dx, dy);
                    if (!m.file.rect().contains(f) || (m.file.pixel(f) & 0xffffff) == 0xff0008)
                        continue;
                    same = (shot.pixel(x + dx, y + dy) & 0xffffff) == (m.file.pixel(f) & 0xffffff);
                }
            if (same)
                return true;
        }
    return false;
}

TEST_F(SimBoardTest, TheGalleryShowsEveryScreen)
{
    ASSERT_TRUE(boot_to_live_view(19));
    set_sim("rfc_clip_ms", "20000");
    const std::string out = root_ + "/gallery";
    const std::string cmd = "CBBSIM='" + bin_dir() + "/cbbsim' '" + CBB_SOURCE_DIR +
                            "/scripts/gallery.sh' --board '" + root_ + "' --langs kor --no-return '" + out + "' > '" + root_ +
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
            "42-format-sd-card", "43-live-collision-warning", "44-clip-list", "45-player", "46-player-last-clip",
            "47-live-lane-departure", "48-live-speed-camera", "49-live-eco-and-safe-driving",
            "50-player-error", "51-player-first-clip", "52-voltage-correction-saved",
            "53-voltage-correction-refused", "54-format-done", "55-format-failed", "56-forced-format-done",
            "57-forced-format-failed"};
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
        // The warnings and popups show the skin's own pictures, found by their marks.
        const std::string skin = bin_dir() + "/../skin";
        const struct {
            const char *shot;
            std::vector<std::vector<const char *>> images; // each one of a set
        } warnings[] = {
            {"47-live-lane-departure", {{"preview/ADAS_BG.img"}}},
            {"48-live-speed-camera", {{"preview/ONGPS_R_1.img"}, {"preview/ONGPS_1_0.img"}, {"preview/ONGPS_L_60.img"}}},
            {"49-live-eco-and-safe-driving",
             {{"preview/EcoOff.img", "preview/EcoLow.img", "preview/EcoMid.img", "preview/EcoHigh.img"},
              {"preview/SafeOff.img", "preview/SafeMd.img", "preview/SafeOn.img"}}},
            // The popups at either end of the clips, and the saved and the
            // refused voltage correction.
            {"51-player-first-clip", {{"popup/PlayFirst.img"}}},
            {"46-player-last-clip", {{"popup/PlayLast.img"}}},
            {"52-voltage-correction-saved", {{"test/VoltCorrSuccess.img"}}},
            {"53-voltage-correction-refused", {{"test/VoltCorrError.img"}}},
            // The format menu's results for the SD card.
            {"54-format-done", {{"menuformat/success.img"}}},
            {"55-format-failed", {{"menuformat/failed.img"}}},
        };
        for (const auto &w : warnings) {
            SCOPED_TRACE(w.shot);
            const QImage shot = QImage(dir.filePath(QString(w.shot) + ".png")).convertToFormat(QImage::Format_RGB32);
            for (const auto &set : w.images) {
                bool seen = false;
                for (const char *key : set)
                    seen = seen || shows(shot, marked(skin, key));
                EXPECT_TRUE(seen) << set.front() << " not on the screen";
            }
        }
        // The page of a clip that cannot be played: the error picture over the
        // whole screen (the player's bars drawn over its top and foot).
        const Marked err = marked(skin, "player/ErrBg.img");
        const QImage errShot = QImage(dir.filePath("50-player-error.png")).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(err.file.isNull());
        int same = 0;
        for (int y = 0; y < err.file.height(); ++y)
            for (int x = 0; x < err.file.width(); ++x)
                same += (errShot.pixel(x, y) & 0xffffff) == (err.file.pixel(x, y) & 0xffffff);
        EXPECT_GT(same, err.file.width() * err.file.height() / 4) << "the error page is not on the screen";
        // The start-up format's results: whole-screen pictures, for whichever
        // card the board asked to format; the mark in its corner says which.
        const struct {
            const char *shot;
            const char *sd, *micro;
        } pages[] = {{"56-forced-format-done", "forcedformat/SdFormat_End.img", "forcedformat/mSdFormat_End.img"},
                     {"57-forced-format-failed", "forcedformat/SdFormat_Failed.img",
                      "forcedformat/mSdFormat_Failed.img"}};
        for (const auto &pg : pages) {
            SCOPED_TRACE(pg.shot);
            const QImage shot = QImage(dir.filePath(QString(pg.shot) + ".png")).convertToFormat(QImage::Format_RGB32);
            bool seen = false;
            for (const char *key : {pg.sd, pg.micro}) {
                const Marked m = marked(skin, key);
                ASSERT_FALSE(m.file.isNull()) << key;
                if ((shot.pixel(m.at) & 0xffffff) != m.mark)
                    continue;
                int same = 0, drawn = 0;
                for (int y = 0; y < m.file.height(); ++y)
                    for (int x = 0; x < m.file.width(); ++x) {
                        const QRgb f = m.file.pixel(x, y) & 0xffffff;
                        drawn += f != 0xff0008;
                        same += f != 0xff0008 && (shot.pixel(x, y) & 0xffffff) == f;
                    }
                seen = seen || same > drawn * 9 / 10;
            }
            EXPECT_TRUE(seen) << pg.sd << " (or the microSD card's) not on the screen";
        }
        // The crossed lane in red.
        const QImage lanes =
            QImage(dir.filePath("47-live-lane-departure.png")).convertToFormat(QImage::Format_RGB32);
        int red = 0;
        for (int y = 0; y < lanes.height(); ++y)
            for (int x = 0; x < lanes.width(); ++x)
                red += (lanes.pixel(x, y) & 0xffffff) == 0xff0000;
        EXPECT_GT(red, 200) << "no departure line";
    }
    // The format results were shown on a format the menu really started:
    // the daemon had it (and went down to format the card).
    EXPECT_TRUE(wait_until([&] { return daemon_log().find("doTestFormat sd_type=0x1 ") != std::string::npos; },
                           "the SD card's format started", 10000));
}

} // namespace
