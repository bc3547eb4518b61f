// The simulated media framework, run as its own process on a board tree and
// driven through the daemon's channel, AV reader and plate relay.
#include "board_fixture.h"

#include "av_region.h"
#include "avi_clip.h"
#include "board_tree.h"
#include "ctrl_msg.h"
#include "marlo_drv.h"
#include "msg_util.h"

#include "platform/board_path.h"
#include "platform/physmem.h"
#include "platform/sim_files.h"
#include "test_pattern.h"

#include <opencv2/imgcodecs.hpp>

#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class McfwStandin : public BoardTest {
protected:
    void TearDown() override
    {
        MarloDrv_UnmapAVRegion();
        // The test matters because kill() with -1 signals every process the caller may reach, and
        // pid_ is -1 until start() has forked. waitpid then collects the child, so it is gone
        // before the board is taken down.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        BoardTest::TearDown();
    }

    // Starts bin/ipnc_rdk_mcfw.out from the board's working folder and waits
    // until it has registered itself.
    void start(std::vector<std::string> args)
    {
        std::string work = sim_work_dir(root_);
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            // execv needs a null-terminated array of writable pointers. They point into the
            // strings of args, which stay alive until the program is replaced.
            std::vector<char *> argv;
            for (std::string &a : args)
                argv.push_back(&a[0]);
            argv.push_back(nullptr);
            // The program path is relative, so it resolves only after the change to the working
            // folder.
            if (chdir(work.c_str()) == 0)
                execv(argv[0], argv.data());
            // Reached only if chdir or execv failed. _exit ends the copy of the test program
            // without running its exit handlers or flushing its buffered output a second time.
            _exit(127);
        }
        std::string record = root_ + "/sim/pids/" + std::to_string(pid_);
        std::string name;
        // Waiting for the newline makes sure that the whole name has been written, not just the
        // start of it. With 5000 tries of 1 ms, the limit is at least five seconds.
        for (int i = 0; i < 5000 && name.find('\n') == std::string::npos; ++i) {
            name = read_file(record);
            usleep(1000);
        }
        // The name has 17 characters; the newline makes 18.
        ASSERT_EQ(name.substr(0, 18), "ipnc_rdk_mcfw.out\n");
        ASSERT_EQ(MarloDrvInit(MARLO_DAEMON_ID), 0);
        int ready = -1;
        // A poll returns -1 until a reply is there, and 0 is this framework's answer when it is
        // up. The region is mapped only after that.
        for (int i = 0; i < 5000 && ready < 0; ++i)
            if ((ready = MarloDrv_PollReady()) < 0)
                usleep(1000);
        ASSERT_EQ(ready, 0);
        ASSERT_EQ(MarloDrv_MapAVRegion(), 0);
    }

    // The stream's newest frame, asked for until it exists.
    int current_serial(unsigned type)
    {
        AVFrameInfo info{};
        // The -1 asked for below stands for the newest frame, whatever its number. A stream
        // without frames is tried 100 times at 10 ms, about a second, before -1 is returned.
        info.word[AVF_SERIAL] = -1;
        for (int i = 0; i < 100; ++i) {
            if (MarloDrv_GetAVData(type, -1, &info) == 0)
                return info.word[AVF_SERIAL];
            usleep(10000);
        }
        return -1;
    }

    // Stays -1 while there is no child; TearDown relies on that.
    pid_t pid_ = -1;
};

TEST_F(McfwStandin, ServesTheStartUpExchangeAndEncodedFrames)
{
    // A reply of another client waits on the queue; the framework must not
    // take it.
    MarloDrvMsg other{};
    // Type 9 is not the type under which the daemon's channel receives its replies, so the message
    // must survive the whole exchange; it is collected further down.
    other.mtype = 9;
    other.body.cmd = 15;
    ASSERT_EQ(msg_send_rec(Msg_Init(MARLO_MSG_KEY), other), 0);
    start({"./bin/ipnc_rdk_mcfw.out", "VA", "1080P_D1", "H264"});
    int rec[5] = {};
    EXPECT_EQ(GetMcfwInitDone(rec), 0);
    EXPECT_EQ(rec[0], 1);
    EXPECT_EQ(rec[1], 1);
    EXPECT_EQ(rec[2], 1);

    int serial = current_serial(12);
    ASSERT_GT(serial, 0);
    AVFrameInfo info{};
    // The serial found on stream 12 is used to fetch types 8 and 10 as well, so the three must
    // number their frames alike.
    ASSERT_EQ(MarloDrv_GetAVData(8, serial, &info), 0);
    int len = info.word[AVF_LENGTH];
    // This must hold before the bytes are looked at, because the last two are indexed from the
    // length.
    ASSERT_GT(len, 100);
    EXPECT_EQ(info.addr[0], 0xFF); // a whole JPEG picture, in place
    EXPECT_EQ(info.addr[1], 0xD8);
    // FF D9 is JPEG's end marker. Finding it in the last two bytes shows that the reported length
    // fits the picture exactly.
    EXPECT_EQ(info.addr[len - 2], 0xFF);
    EXPECT_EQ(info.addr[len - 1], 0xD9);
    EXPECT_EQ(MarloDrv_GetAVData(10, serial, &info), 0);
    EXPECT_GT(current_serial(21), 0);
    EXPECT_EQ(MarloDrv_GetAVData(8, serial + 100000, &info), -104); // not yet: wrong operation

    MarloDrvMsg left{};
    // MSG_NOW does not wait, so success means that the message was still on the queue.
    EXPECT_GE(msg_recv_rec(Msg_Init(MARLO_MSG_KEY), left, 9, MSG_NOW), 0);

    std::string log = read_file(root_ + "/sim/mcfw.log");
    EXPECT_EQ(log.substr(0, log.find('\n')), "start: ./bin/ipnc_rdk_mcfw.out VA 1080P_D1 H264");
    EXPECT_NE(log.find("cmd=74 pid=7"), std::string::npos);
    EXPECT_NE(log.find("cmd=89 pid=7"), std::string::npos);
    // A request with pid 0 is logged but gets no reply, unlike the daemon's own, which carry pid
    // 7.
    EXPECT_NE(log.find("cmd=7 pid=0 result=0 (no reply)"), std::string::npos);
}

TEST_F(McfwStandin, RelaysPlateRequestsWithADoubleBufferedLumaPlane)
{
    start({"./bin/ipnc_rdk_mcfw.out"});
    int adas = Msg_Init(ADAS_MSG_KEY);
    ctrl_msg req{};
    req.body.cmd = 3;
    req.body.maxNumHeight = 54;
    req.body.minNumHeight = 24;
    unsigned long addr[2];
    // Two rounds are needed to see the buffers change: each request must name another luma address
    // than the one before.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(MarloDrv_SetPlateInfo(&req), 0);
        ctrl_msg got{};
        // The receive does not wait, so the relayed message must already be queued when
        // SetPlateInfo returns.
        ASSERT_GE(msg_recv_rec(adas, got, CTRL_MSG_REQUEST, MSG_NOW), 0);
        EXPECT_EQ(got.body.cmd, 3);
        EXPECT_EQ(got.body.maxNumHeight, 54);
        // The request left width, height, time and address at zero, so these values were filled in
        // on the way.
        EXPECT_EQ(got.body.width, 1920);
        EXPECT_EQ(got.body.height, 1080);
        EXPECT_GT(got.body.time, 0);
        addr[i] = got.body.phyaddr;
    }
    EXPECT_NE(addr[0], addr[1]);
    // One byte for each pixel: 1920 x 1080 gives 2073600 bytes.
    size_t plane = 1920 * 1080;
    uint8_t *luma = static_cast<uint8_t *>(plat_phys_map(addr[1], plane));
    ASSERT_NE(luma, nullptr);
    int bright = 0;
    // Steps of 997 take 2080 samples and, as 997 does not divide the row length, they fall in
    // changing columns. One sample above 100 is enough to tell a picture from an empty plane.
    for (size_t i = 0; i < plane; i += 997)
        bright += luma[i] > 100;
    EXPECT_GT(bright, 0);
    plat_phys_unmap(luma, plane);
}

TEST_F(McfwStandin, KnobsShapeWhatItReports)
{
    set_sim("mcfw_rear_absent", "1");
    set_sim("mcfw_front_dead", "1");
    // Ten minutes is far longer than the test runs, so init-done stays 0 in the record below.
    set_sim("mcfw_init_delay_ms", "600000");
    start({"./bin/ipnc_rdk_mcfw.out"});
    int rec[5] = {};
    GetMcfwInitDone(rec);
    EXPECT_EQ(rec[0], 0);
    // A dead front camera still counts as present; it shows only in the missing frames below. The
    // absent rear camera is reported as 0.
    EXPECT_EQ(rec[1], 1);
    EXPECT_EQ(rec[2], 0);
    AVFrameInfo info{};
    EXPECT_EQ(MarloDrv_GetAVData(12, -1, &info), -1);
    EXPECT_EQ(MarloDrv_GetAVData(21, -1, &info), -1);
    EXPECT_EQ(MarloDrv_GetAVData(11, -1, &info), -1);
}

// What the framework shows on the LCD, as the board's panel would show it:
// the picture it published last, decoded (empty while there is none).
cv::Mat shown()
{
    const std::string jpeg = [] {
        FILE *f = fopen(sim_path(kSimVideoPlane).c_str(), "rb");
        std::string d;
        char buf[65536];
        size_t n;
        // A missing file skips the loop and leaves the string empty, which becomes an empty
        // picture. imdecode also returns an empty picture for data it cannot decode, so callers
        // have to test for that.
        while (f && (n = fread(buf, 1, sizeof(buf), f)) > 0)
            d.append(buf, n);
        if (f)
            fclose(f);
        return d;
    }();
    return jpeg.empty() ? cv::Mat() : cv::imdecode(std::vector<uint8_t>(jpeg.begin(), jpeg.end()), cv::IMREAD_COLOR);
}

// The mean red of a band of the picture: the cameras' patterns differ there
// (the rear one is redder).
double red(const cv::Mat &m, int x0, int x1)
{
    // OpenCV stores pixels as blue, green, red, hence index 2. The rows 40 to 149 must exist in
    // the picture, so the clip's frames, 120 rows high, cannot be measured here.
    double sum = 0;
    int n = 0;
    for (int y = 40; y < 150; ++y)
        for (int x = x0; x < x1; ++x, ++n)
            sum += m.at<cv::Vec3b>(y, x)[2];
    return n ? sum / n : 0;
}

std::string stamp()
{
    struct stat st;
    // Inode, time and size together tell a new file from the old one, even when two pictures have
    // the same size. Without a file the stamp is empty.
    return stat(sim_path(kSimVideoPlane).c_str(), &st) == 0
               ? std::to_string(st.st_ino) + "." + std::to_string(st.st_mtim.tv_nsec) + "." + std::to_string(st.st_size)
               : std::string();
}

// Whether the picture is replaced within a limit.
bool replaced(const std::string &from, int limit_ms = 3000)
{
    // Looks every 10 ms, so 3000 ms gives 300 looks. A file that has vanished also counts as a
    // change, because its stamp is empty.
    for (int i = 0; i < limit_ms / 10; ++i, usleep(10000))
        if (stamp() != from)
            return true;
    return false;
}

TEST_F(McfwStandin, ShowsTheCamerasInTheirLayoutAndAPlayedClipAtItsPace)
{
    set_sim("panel", "480x272");
    start({"./bin/ipnc_rdk_mcfw.out"});
    cv::Mat m;
    for (int i = 0; i < 300 && (m = shown()).empty(); ++i)
        usleep(10000);
    ASSERT_FALSE(m.empty()) << "no picture on the LCD";
    const int w = m.cols;
    // Front pictures stay below 140 and rear ones above 150; the gap between the limits keeps the
    // two apart.
    EXPECT_LT(red(m, 0, w), 140) << "the front camera";

    // The rear camera full screen (reverse gear), then both side by side.
    ASSERT_EQ(MarloDrv_SetViewMode(3), 0);
    // The reply to the view change can come before the new picture does, so the picture is read
    // again for up to about three seconds.
    EXPECT_TRUE([&] {
        for (int i = 0; i < 300; ++i, usleep(10000))
            if (!(m = shown()).empty() && red(m, 0, w) > 150)
                return true;
        return false;
    }()) << red(m, 0, w);
    ASSERT_EQ(MarloDrv_SetViewMode(0), 0);
    usleep(300 * 1000);
    m = shown();
    EXPECT_LT(red(m, 0, w / 2), 140);
    EXPECT_GT(red(m, w / 2, w), 150);

    // A clip of 40 frames at 10 a second: its own frames, one after the other.
    const std::string clip = "/mnt/mmc/AlwaysMovie/alwa_20240315_081502_F.avi";
    AviClip avi;
    ASSERT_EQ(avi_open(&avi, board_path(clip), 160, 120, 10, 0), 0);
    PatternFrame pattern;
    pattern_init(&pattern, 160, 120);
    std::vector<uint8_t> jpeg;
    // Forty frames, 100 ms apart, make a clip of four seconds.
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(pattern_encode(&pattern, 0, i + 1, i * 100, "2024/03/15 08:15:02", &jpeg), 0);
        ASSERT_EQ(avi_add_frame(&avi, jpeg), 0);
    }
    ASSERT_EQ(avi_close(&avi, false, 0), 0);
    VideoCtrlRec play{2, {}};
    snprintf(play.path, sizeof(play.path), "%s", clip.c_str());
    ASSERT_EQ(MarloDrv_VideoCtrl(&play), 0);
    usleep(400 * 1000);
    // The width tells the sources apart: the clip is 160 wide, while the camera layout checked at
    // the end is 640.
    EXPECT_EQ(shown().cols, 160) << "the clip's own frames";
    EXPECT_TRUE(replaced(stamp())) << "the next frames while it plays";

    const VideoCtrlRec pause{3, {}}, resume{4, {}};
    ASSERT_EQ(MarloDrv_VideoCtrl(&pause), 0);
    // Gives a frame already under way time to appear, so that the stamp is that of the picture
    // that stays.
    usleep(150 * 1000);
    const std::string paused = stamp();
    // At ten frames a second this covers four frame times, so a clip still running would have
    // changed the picture.
    usleep(400 * 1000);
    EXPECT_EQ(stamp(), paused) << "the picture stays while paused";
    ASSERT_EQ(MarloDrv_VideoCtrl(&resume), 0);
    EXPECT_TRUE(replaced(paused)) << "and moves on when resumed";

    // At its end the last frame stays, until the next layout brings the
    // cameras back.
    usleep(4000 * 1000);
    const std::string last = stamp();
    usleep(300 * 1000);
    EXPECT_EQ(stamp(), last);
    ASSERT_EQ(MarloDrv_SetViewMode(1), 0);
    usleep(400 * 1000);
    EXPECT_EQ(shown().cols, 640);
}

} // namespace

namespace {

TEST_F(McfwStandin, TheZoomCamerasStatusWordsComeFromItsKnobs)
{
    start({"./bin/ipnc_rdk_mcfw.out"});
    EXPECT_EQ(MarloDrv_GetStatus84(), 0);
    EXPECT_EQ(MarloDrv_GetStatus83(), 0);
    // The knobs are set while the framework is running and the next replies already follow them,
    // so no restart is needed.
    set_sim("mcfw_zoom", "100");
    set_sim("mcfw_night", "1");
    EXPECT_EQ(MarloDrv_GetStatus84(), 100);
    EXPECT_EQ(MarloDrv_GetStatus83(), 1);
}

} // namespace
