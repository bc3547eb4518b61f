// dashgui on the running board: what a finger or the simulator's tools do to
// it from its first moment, and settings made on its screens that must reach
// the daemon, the panel and the files, and hold across a restart.
#include "http_client.h"
#include "sim_board.h"

#include "config_data.h"
#include "slowdown.h"

#include <QImage>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace {

// Model 19's 480x272 screens.
enum {
    kLiveView = 1,
    kSaver = 4,
    kMenu = 9,
    kMenuFormat = 14,
    kSetupMain = 18,
    kSetupVideo = 19,
    kSetupAudio = 28,
    kSetupLcd = 30,
    kCalibration = 31,
};

class GuiBoard : public SimBoardTest {
protected:
    // A settings field in one stored copy of the record; ~0 when unreadable.
    uint32_t stored(const char *board_file, size_t offset) const
    {
        std::string raw = read_file(bp(board_file));
        uint32_t v = ~0u;
        if (raw.size() == sizeof(CONFIG_DATA))
            memcpy(&v, raw.data() + offset, sizeof(v));
        return v;
    }
    // Both copies (NAND and SD) hold the value; the daemon writes them within a round.
    bool both_copies_hold(size_t offset, uint32_t want, const char *what) const
    {
        auto holds = [&](const char *file) { return stored(file, offset) == want; };
        return wait_until([&] { return holds("/mnt/nand/config.bin") && holds("/mnt/mmc/config.bin"); }, what, 15000);
    }
    QImage screen() const
    {
        const std::string file = root_ + "/sim/shot.png";
        cbbsim({"screenshot", file});
        return QImage(QString::fromStdString(file));
    }
    // The picture a skin key names in the tree's skin file.
    QImage skin_picture(const std::string &section, const std::string &key) const
    {
        std::ifstream in(bp("/opt/cbb/config.ini"));
        std::string line, at;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '[')
                at = line;
            else if (at == "[" + section + "]" && line.compare(0, key.size() + 1, key + "=") == 0)
                return QImage(QString::fromStdString(bp(line.substr(key.size() + 1))));
        }
        return QImage();
    }
    // How far a screenshot is from a picture, over a grid of points.
    static long distance(const QImage &shot, const QImage &picture)
    {
        long d = 0;
        for (int y = 5; y < picture.height(); y += 20)
            for (int x = 5; x < picture.width(); x += 20) {
                const QRgb a = shot.pixel(x, y), b = picture.pixel(x, y);
                d += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            }
        return d;
    }
    // From the live view through the menu into one setup screen.
    bool open_setup(int x, int y, int md) const
    {
        return touch_to(50, 40, kMenu) && touch_to(260, 195, kSetupMain) && touch_to(x, y, md);
    }
    // Touch releases dashgui took on a screen since its last start.
    int releases_on(int md) const
    {
        std::string log = read_file(root_ + "/sim/dashgui.log");
        size_t start = log.rfind("=== board start");
        return count_of(start == std::string::npos ? log : log.substr(start),
                        "] md = " + std::to_string(md) + ", type = 0,");
    }
};

// dashgui starts before recorderd serves it, so its first seconds are spent
// waiting for the start-up answers; a screenshot asked for then must wait for
// the window, not end the program. recorderd is held (SIGSTOP) from its first
// moment, so the request surely comes while dashgui is still in its
// constructor, as its log shows.
TEST_F(GuiBoard, ScreenshotRightAfterStartNeverKillsTheGui)
{
    lay_out_model(12);
    boot_offscreen();
    int daemon = -1;
    ASSERT_TRUE(wait_until([&] { return (daemon = pid_of("recorderd")) > 0; }, "recorderd started", 30000));
    ASSERT_EQ(kill(daemon, SIGSTOP), 0);
    struct Resume {
        int pid;
        ~Resume() { kill(pid, SIGCONT); }
    } resume{daemon};
    int pid = -1;
    ASSERT_TRUE(wait_until([&] { return (pid = pid_of("dashgui")) > 0; }, "dashgui started", 30000));
    ASSERT_TRUE(wait_until(
        [&] { return read_file(root_ + "/sim/dashgui.log").find("not answered (attempt 1)") != std::string::npos; },
        "dashgui waiting in its constructor", 30000));

    const std::string shot = root_ + "/sim/early.png";
    int status = 1;
    cbbsim({"screenshot", shot}, &status);
    EXPECT_EQ(pid_of("dashgui"), pid) << "dashgui ended on a screenshot asked before its window";
    EXPECT_EQ(read_file(root_ + "/sim/dashgui.log").find("Main Window Constructor"),
              read_file(root_ + "/sim/dashgui.log").rfind("Main Window Constructor"));

    kill(daemon, SIGCONT);
    ASSERT_TRUE(wait_until(
        [&] {
            cbbsim({"screenshot", shot}, &status);
            return status == 0 || pid_of("dashgui") != pid;
        },
        "a picture from dashgui", 60000));
    EXPECT_EQ(pid_of("dashgui"), pid);
    EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull());
    EXPECT_EQ(quit(), 0);
}

// The setup tree saves a video setting when it is left and the daemon
// applies it to the camera on the way home.
TEST_F(GuiBoard, AVideoSettingIsSavedAndAppliedOnTheWayHome)
{
    ASSERT_TRUE(boot_to_live_view(19));
    const size_t off = offsetof(CONFIG_DATA, vid_brightness);
    const uint32_t before = stored("/mnt/nand/config.bin", off);
    ASSERT_LE(before, 4u);
    ASSERT_TRUE(open_setup(100, 115, kSetupVideo));
    // The format-free card's notice covers the screen first: a tap answers it,
    // the next one steps the front brightness.
    for (int tap = 0; tap < 2; tap++) {
        const int taken = releases_on(kSetupVideo);
        touch(240, 150);
        ASSERT_TRUE(wait_until([&] { return releases_on(kSetupVideo) > taken; }, "the tap taken", 10000)) << tap;
    }
    const uint32_t want = before >= 4 ? 0 : before + 1;
    EXPECT_EQ(stored("/mnt/nand/config.bin", off), before) << "nothing saved inside the tree";
    ASSERT_TRUE(touch_to(30, 30, kMenu));
    EXPECT_TRUE(both_copies_hold(off, want, "the front brightness in both copies"));
    const std::string applied = "vid_brightness(" + std::to_string(want) + ")";
    EXPECT_TRUE(wait_until([&] { return log_of_this_boot().find("[Front] vid_enc_bitrate(") != std::string::npos &&
                                        log_of_this_boot().find(applied) != std::string::npos; },
                           "the front camera given the new brightness", 10000));
    EXPECT_EQ(quit(), 0);
}

// The format menu's confirm asks the daemon whether the accessory power is
// on (without waiting in the GUI thread) and starts the format with its
// answer.
TEST_F(GuiBoard, TheFormatMenuStartsTheFormatWithTheAccessoryPowersAnswer)
{
    ASSERT_TRUE(boot_to_live_view(19));
    ASSERT_TRUE(touch_to(50, 40, kMenu));
    ASSERT_TRUE(touch_to(400, 130, kMenuFormat));
    const std::pair<int, int> taps[] = {{50, 150}, {100, 200}}; // the SD card, confirm
    for (auto [x, y] : taps) {
        const int taken = releases_on(kMenuFormat);
        touch(x, y);
        ASSERT_TRUE(wait_until([&] { return releases_on(kMenuFormat) > taken; }, "the tap taken", 10000)) << x;
    }
    EXPECT_TRUE(wait_until([&] { return log_of_this_boot().find("doTestFormat sd_type=0x1 ") != std::string::npos; },
                           "the SD card's format started", 30000));
    EXPECT_TRUE(wait_until([&] { return daemon_log().find("SDCARD format SUCCESS") != std::string::npos; },
                           "the format done", 90000));
    // The device restarts, lays its pools out on the new card, restarts
    // again and records.
    EXPECT_TRUE(wait_until([&] { return boots() >= 4 && (gui_mode() == kLiveView || gui_mode() == kSaver); },
                           "the live view after the format", 120000));
    EXPECT_EQ(quit(), 0);
}

// The LCD brightness goes to the panel with the tap, before the screen is left.
TEST_F(GuiBoard, TheLcdBrightnessAppliesAtOnce)
{
    ASSERT_TRUE(boot_to_live_view(19));
    const uint32_t level = stored("/mnt/nand/config.bin", offsetof(CONFIG_DATA, lcd_brightness));
    ASSERT_LE(level, 2u);
    ASSERT_TRUE(open_setup(380, 115, kSetupLcd));
    auto panel = [&] { return read_file(root_ + "/sim/status/lcd"); };
    const uint32_t want = level >= 2 ? 0 : level + 1;
    const std::string lit = "on level " + std::to_string(want + 1) + " ";
    touch(240, 150);
    EXPECT_TRUE(wait_until([&] { return panel().find(lit) == 0; }, "the panel at the new level", 10000)) << panel();
    EXPECT_EQ(gui_mode(), kSetupLcd);
    ASSERT_TRUE(touch_to(30, 30, kMenu));
    EXPECT_TRUE(both_copies_hold(offsetof(CONFIG_DATA, lcd_brightness), want, "the LCD brightness saved"));
    EXPECT_EQ(quit(), 0);
}

// recorderd stopped (SIGSTOP) while the user works the screens: a step on the
// LCD screen and the way out of the setup tree keep dashgui answering at
// once; when recorderd runs again the save it was given applies.
TEST_F(GuiBoard, AStoppedDaemonNeverFreezesTheScreenAndTheSaveAppliesAfter)
{
    ASSERT_TRUE(boot_to_live_view(19));
    const size_t off = offsetof(CONFIG_DATA, lcd_brightness);
    const uint32_t level = stored("/mnt/nand/config.bin", off);
    ASSERT_LE(level, 2u);
    ASSERT_TRUE(open_setup(380, 115, kSetupLcd));
    const int daemon = pid_of("recorderd");
    ASSERT_GT(daemon, 0);
    ASSERT_EQ(kill(daemon, SIGSTOP), 0);
    struct Resume {
        int pid;
        ~Resume() { kill(pid, SIGCONT); }
    } resume{daemon};
    auto answers_quickly = [&](const char *after) {
        auto t0 = std::chrono::steady_clock::now();
        const bool shot = gui_answers();
        const long ms = (long)std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - t0).count();
        EXPECT_TRUE(shot) << after;
        EXPECT_LT(ms, scaled_ms(2000)) << after;
    };
    touch(240, 150);
    answers_quickly("a step on the LCD screen");
    ASSERT_TRUE(touch_to(30, 30, kMenu));
    answers_quickly("leaving the setup tree");
    EXPECT_EQ(stored("/mnt/nand/config.bin", off), level) << "saved while recorderd was stopped";

    kill(daemon, SIGCONT);
    const uint32_t want = level >= 2 ? 0 : level + 1;
    EXPECT_TRUE(both_copies_hold(off, want, "the LCD brightness saved once recorderd runs"));
    EXPECT_EQ(quit(), 0);
}

// A passphrase set from the phone, then a setting saved on the device's own
// screen (whose record dashgui read at its start), then a restart: the access
// point comes up with the new passphrase.
TEST_F(GuiBoard, APassphraseFromThePhoneSurvivesASaveOnTheScreenAndARestart)
{
    ASSERT_TRUE(boot_to_live_view(19));
    ASSERT_TRUE(wait_until([&] { return http_port() > 0; }, "the web server", 60000));
    const std::string passphrase = "Secret-NEW42";
    std::string set = http_post(http_port(), "/set_wifi_passport.xml",
                                "wifi_password=" + passphrase + "&password_length=" + std::to_string(passphrase.size()));
    ASSERT_NE(set.find("success='true'"), std::string::npos) << set;
    auto stored_passphrase = [&] {
        std::string raw = read_file(bp("/mnt/nand/config.bin"));
        if (raw.size() != sizeof(CONFIG_DATA))
            return std::string();
        const char *at = raw.c_str() + offsetof(CONFIG_DATA, wifi_password);
        return std::string(at, strnlen(at, 16));
    };
    ASSERT_TRUE(wait_until([&] { return stored_passphrase() == passphrase; }, "the passphrase stored", 15000));

    const size_t off = offsetof(CONFIG_DATA, lcd_brightness);
    const uint32_t level = stored("/mnt/nand/config.bin", off);
    ASSERT_LE(level, 2u);
    const uint32_t want = level >= 2 ? 0 : level + 1;
    ASSERT_TRUE(open_setup(380, 115, kSetupLcd));
    touch(240, 150);
    ASSERT_TRUE(touch_to(30, 30, kMenu));
    ASSERT_TRUE(both_copies_hold(off, want, "the LCD brightness saved from the screen"));
    EXPECT_EQ(stored_passphrase(), passphrase) << "the screen's save put the old passphrase back";
    ASSERT_EQ(quit(), 0);

    // Power-up writes the stored passphrase into the access point's file.
    const std::string conf = bp("/opt/ipnc/rtl_hostapd_2G.conf");
    std::string before = read_file(conf);
    const size_t at = before.find("wpa_passphrase=");
    ASSERT_NE(at, std::string::npos) << before;
    write_file(conf, before.substr(0, at) + "wpa_passphrase=unset\n" + before.substr(before.find('\n', at) + 1));
    const int starts = boots();
    boot_offscreen();
    ASSERT_TRUE(wait_until([&] { return boots() > starts && http_port() > 0; }, "the web server after the restart"));
    EXPECT_NE(read_file(conf).find("wpa_passphrase=" + passphrase + "\n"), std::string::npos) << read_file(conf);
    EXPECT_EQ(quit(), 0);
}

// Ten taps on the calibration screen (the card's marker opens it at start)
// write the same new calibration to /etc and to NAND, and it maps the panel's
// readings onto the screen.
TEST_F(GuiBoard, TouchCalibrationWritesBothFiles)
{
    ASSERT_TRUE(boot_to_live_view(19));
    ASSERT_EQ(quit(), 0);
    const std::string old = read_file(bp("/etc/pointercal"));
    write_file(bp("/mnt/mmc/zvtscal"), "");
    boot_offscreen();
    ASSERT_TRUE(at_screen(kCalibration, "the calibration screen", 60000));
    // A panel (11-bit readings) that reads 4 x + 100 and 6 y + 100.
    auto rawX = [](int x) { return 4 * x + 100; };
    auto rawY = [](int y) { return 6 * y + 100; };
    const int tx[5] = {30, 450, 450, 30, 240}, ty[5] = {30, 30, 242, 242, 136};
    for (int i = 0; i < 10; i++) {
        const int taken = releases_on(kCalibration);
        cbbsim({"touch", std::to_string(rawX(tx[i % 5])), std::to_string(rawY(ty[i % 5])), "--raw"});
        ASSERT_TRUE(wait_until([&] { return releases_on(kCalibration) > taken; }, "a calibration tap taken", 10000))
            << "tap " << i;
    }
    ASSERT_TRUE(at_screen(kSetupLcd, "the LCD setup after calibrating"));
    const std::string etc = read_file(bp("/etc/pointercal")), nand = read_file(bp("/mnt/nand/pointercal"));
    EXPECT_EQ(etc, nand);
    EXPECT_NE(etc, old);
    EXPECT_FALSE(etc.empty()) << "written";
    int a[7] = {0};
    ASSERT_EQ(sscanf(etc.c_str(), "%d %d %d %d %d %d %d", &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6]), 7) << etc;
    ASSERT_NE(a[6], 0);
    for (int i = 0; i < 5; i++) {
        const double x = (a[2] + a[0] * (double)rawX(tx[i]) + a[1] * (double)rawY(ty[i])) / a[6];
        const double y = (a[5] + a[3] * (double)rawX(tx[i]) + a[4] * (double)rawY(ty[i])) / a[6];
        EXPECT_NEAR(x, tx[i], 2) << "target " << i;
        EXPECT_NEAR(y, ty[i], 2) << "target " << i;
    }
    // The panel's own touches now go where they are meant: home to the menu.
    ASSERT_TRUE(touch_to(30, 30, kMenu));
    EXPECT_EQ(quit(), 0);
}

// A language chosen on the audio setup screen is saved, shown at once, and
// is still the screens' language after the board starts again.
TEST_F(GuiBoard, TheLanguageSwitchHoldsAfterARestart)
{
    ASSERT_TRUE(boot_to_live_view(19));
    ASSERT_EQ(quit(), 0);
    // A board whose boot loader has a voice language, so the choice is offered.
    write_file(bp("/dev/mtd2"), "console=ttyO0,115200n8 lang=2 slot=0 lcd=0 ");
    boot_offscreen();
    ASSERT_TRUE(wait_until([&] { int m = gui_mode(); return m == kLiveView || m == kSaver; }, "the live view", 60000));
    const size_t off = offsetof(CONFIG_DATA, Brightness1);
    ASSERT_EQ(stored("/mnt/nand/config.bin", off), 0u) << "the default language";
    ASSERT_TRUE(open_setup(240, 115, kSetupAudio));
    touch(400, 150);
    ASSERT_TRUE(wait_until([&] { return gui_line("setup").find("language=1") != std::string::npos; },
                           "English chosen", 10000))
        << gui_line("setup");
    ASSERT_TRUE(touch_to(30, 30, kMenu));
    ASSERT_TRUE(both_copies_hold(off, 1, "the language saved"));
    const QImage english = skin_picture("homemenu_eng", "Bg.img"), korean = skin_picture("homemenu", "Bg.img");
    ASSERT_FALSE(english.isNull() || korean.isNull());
    QImage shot = screen();
    ASSERT_FALSE(shot.isNull());
    EXPECT_LT(distance(shot, english), distance(shot, korean)) << "the English menu at once";
    ASSERT_EQ(quit(), 0);

    boot_offscreen();
    ASSERT_TRUE(
        wait_until([&] { int m = gui_mode(); return m == kLiveView || m == kSaver; }, "the live view again", 60000));
    ASSERT_TRUE(touch_to(50, 40, kMenu));
    shot = screen();
    ASSERT_FALSE(shot.isNull());
    EXPECT_LT(distance(shot, english), distance(shot, korean)) << "the English menu after the restart";
    EXPECT_EQ(quit(), 0);
}

} // namespace
