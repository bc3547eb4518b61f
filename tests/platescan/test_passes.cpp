// Recognition passes and save steps on simulated physical memory, with a
// scripted reader and a peer that acknowledges the reports.
#include "plate_fixture.h"

#include "ANPRLib.h"
#include "main.h"

#include <chrono>
#include <cstring>
#include <opencv2/imgcodecs.hpp>
#include <thread>

namespace {

// Left, top, right and bottom in frame pixels: a 1280 x 450 region, the image size the first test
// expects the reader to get.
const int32_t kRegion[PIC_WORDS] = {320, 360, 1600, 810, 0};

// Gives each test one simulated 1920 x 1080 frame, a search region, fresh file lists and a running
// peer. The reader is not started here, because some tests need it to fail or to be made by the
// pass itself.
class PassTest : public PlateTest {
protected:
    void SetUp() override
    {
        PlateTest::SetUp();
        make_physmem(1920 * 1080);
        memcpy(picY, kRegion, sizeof(kRegion));
        InitZvList();
        start_peer();
    }
    // One pass over the frame at the start of the simulated memory.
    void pass(int height = 1080, int phyaddr = -1)
    {
        // -1 stands for the start of the simulated memory; the forged-frame test passes its own
        // addresses instead.
        WriteYData(phyaddr == -1 ? phys(0) : phyaddr, 1920, height, 0);
    }
    // The reports once n have come (the peer runs on its own thread).
    std::vector<ctrl_msg> wait_reports(size_t n)
    {
        // Polls for at most about 5 seconds and then returns what has come, so callers must check
        // the size before they index the result.
        for (int i = 0; i < 500 && reports().size() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return reports();
    }
};

// The window is relative to the region. With 1080 lines it starts at 520 - 360 = 160 and keeps 450
// - 160 = 290 rows; with 720 lines it covers the whole region, 700 - 360 = 340 rows.
TEST_F(PassTest, WindowStartsAtFrameLine520OnlyWhenTheFrameIsTallEnough)
{
    ASSERT_EQ(ULMO_ANPR_KOR_Init(), 1);
    pass(1080);
    EXPECT_EQ(script_.last_image, cv::Size(1280, 450));
    EXPECT_EQ(script_.last_window, cv::Rect(0, 160, 1280, 290));
    picY[PIC_BOTTOM] = 700; // a region that a 720-line frame holds
    pass(720);
    EXPECT_EQ(script_.last_window, cv::Rect(0, 0, 1280, 340));
    EXPECT_EQ(wait_reports(2).size(), 2u);
}

// A height command stores what it is sent; the pass searches only heights a
// request may ask for, so a minimum of 1 px cannot blow the search up.
TEST_F(PassTest, PassSearchesOnlyTheHeightsARequestMayAskFor)
{
    ASSERT_EQ(ULMO_ANPR_KOR_Init(), 1);
    // The expected values fit a maximum held to 30..67 and then a minimum held to 13..maximum. For
    // {40, 20} the maximum rises to 30 and the minimum comes down to it, giving 30, 30.
    const int cases[][4] = {
        // stored min, max -> searched min, max
        {24, 54, 24, 54}, {1, 54, 13, 54}, {0, 0, 13, 30}, {-5, 200, 13, 67}, {40, 20, 30, 30}, {13, 67, 13, 67},
    };
    size_t n = 0;
    for (const auto &c : cases) {
        g_minNumHeight = c[0];
        g_maxNumHeight = c[1];
        pass();
        ++n;
        EXPECT_EQ(script_.last_min_height, c[2]) << c[0] << ".." << c[1];
        EXPECT_EQ(script_.last_max_height, c[3]) << c[0] << ".." << c[1];
        EXPECT_EQ(g_minNumHeight, c[0]) << "the stored heights stay as sent";
    }
    EXPECT_EQ(wait_reports(n).size(), n);
}

TEST_F(PassTest, ReportCarriesTheFirstTwoPlatesScoredAtLeast0_9)
{
    ASSERT_EQ(ULMO_ANPR_KOR_Init(), 1);
    // Order decides, not score: the fourth plate has the highest score, 0.97, but two earlier ones
    // already pass 0.9 and fill the report.
    script_.answer = {plate_result("11A1111", 0.95f), plate_result("22B2222", 0.5f),
                      plate_result("33C3333", 0.93f), plate_result("44D4444", 0.97f)};
    pass();
    script_.answer = {plate_result("55E5555", 0.89f)};
    pass();
    std::vector<ctrl_msg> r = wait_reports(2);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].body.cmd, 3);
    EXPECT_STREQ(r[0].body.plate1, "11A1111");
    EXPECT_STREQ(r[0].body.plate2, "33C3333");
    EXPECT_EQ(r[0].body.src, CTRL_MSG_ACK);
    EXPECT_EQ(r[1].body.cmd, 3) << "plates below 0.9 are reported as none";
    EXPECT_STREQ(r[1].body.plate1, "");
}

// A zoom report sets g_disable to 6, and the next six passes return without calling the reader.
// The seventh runs again and, with zoom off, reports command 1 instead of 2.
TEST_F(PassTest, ZoomReportSkipsTheNextSixPasses)
{
    ASSERT_EQ(ULMO_ANPR_KOR_Init(), 1);
    script_.answer = {plate_result("12A3456", 0.95f)};
    g_manual = 1;
    g_zoom = 1;
    pass();
    ASSERT_EQ(wait_reports(1).size(), 1u);
    EXPECT_EQ(reports()[0].body.cmd, 2);
    EXPECT_EQ(g_disable, 6);
    for (int i = 0; i < 6; ++i)
        pass();
    EXPECT_EQ(script_.calls, 1);
    g_zoom = 0;
    pass();
    // A report from a skipped pass would take the second place, so command 1 there also shows that
    // those passes sent nothing.
    std::vector<ctrl_msg> r = wait_reports(2);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].body.cmd, 1);
    EXPECT_EQ(script_.calls, 2);
}

TEST_F(PassTest, ForgedFramesAreNotReadAndReportNothing)
{
    ASSERT_EQ(ULMO_ANPR_KOR_Init(), 1);
    script_.answer = {plate_result("12A3456", 0.95f)};
    // The good pass comes first to prove that the reader answers; the count staying at 1
    // afterwards then means the frames were stopped before it.
    pass(1080, phys(0));
    ASSERT_EQ(script_.calls, 1);
    const int forged[][2] = {{0x1000, 1080}, {phys(1920 * 600), 1080}, {phys(0), 700}, {phys(0), 0}};
    for (const auto &f : forged)
        pass(f[1], f[0]);
    EXPECT_EQ(script_.calls, 1) << "no forged frame reached the reader";
    // One good and four refused frames make five reports: a refused frame still sends command 3,
    // with an empty plate.
    std::vector<ctrl_msg> r = wait_reports(5);
    ASSERT_EQ(r.size(), 5u);
    for (size_t i = 1; i < r.size(); ++i) {
        EXPECT_EQ(r[i].body.cmd, 3);
        EXPECT_STREQ(r[i].body.plate1, "");
    }
}

TEST_F(PassTest, WithoutAReaderPassesFindNothing)
{
    script_.init_ok = false;
    EXPECT_EQ(ULMO_ANPR_KOR_Init(), 0);
    EXPECT_EQ(ulmo_anpr_has_recognizer(), 0);
    // 130 is the state of a pass that found a plate. It must be back at 0 after this pass, and
    // g_manual being set must not turn the report into a manual one.
    g_detected = 130; // a previous pass's plate must not be reported again
    g_manual = 1;
    pass();
    std::vector<ctrl_msg> r = wait_reports(1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].body.cmd, 3);
    EXPECT_EQ(g_detected, 0);
    EXPECT_EQ(g_disable, 0);
}

// No reader is started beforehand. Two passes make two readers, and none is left afterwards,
// although ulmo_init still reads 1.
TEST_F(PassTest, TrackingMakesAFreshReaderForEveryPass)
{
    g_tracking = 1;
    pass();
    pass();
    EXPECT_EQ(script_.inits, 2);
    EXPECT_EQ(ulmo_anpr_has_recognizer(), 0);
    EXPECT_EQ(ulmo_init, 1);
}

TEST_F(PassTest, TestPassesReadTheTestImagesInTurnAndWrapAround)
{
    ASSERT_EQ(ULMO_ANPR_KOR_Init(), 1);
    mkdir(bp("/mnt/mmc/DB").c_str(), 0755);
    for (int w : {100, 200, 300})
        cv::imwrite(bp("/mnt/mmc/DB/img" + std::to_string(w) + ".png"), cv::Mat(50, w, CV_8UC1, cv::Scalar(9)));
    // SetUp listed the files before these images existed, so the lists must be built again. The
    // differing widths then tell which image a pass read.
    InitZvList();
    std::vector<int> widths;
    for (int i = 0; i < 5; ++i) {
        WriteYData(0, 0, 1080, 1);
        widths.push_back(script_.last_image.width);
    }
    EXPECT_EQ(widths, (std::vector<int>{100, 200, 300, 100, 200}));
}

TEST_F(PassTest, CursorPositionsOutsideTheListStartAgain)
{
    PlateFileList *l = initList<PlateFileEntry>();
    for (const char *n : {"a", "b", "c"}) {
        PlateFileEntry e = {};
        snprintf(e.name, sizeof(e.name), "%s", n);
        push_back(l, e, &mutex_linkedlist_plate);
    }
    // Pairs of start position and expected entry. With three entries, 0 to 2 are valid; 3, one
    // past the end, and -1 both give the first entry.
    const int cases[][2] = {{0, 0}, {2, 2}, {3, 0}, {4, 0}, {-1, 0}};
    for (const auto &c : cases) {
        int pos = c[0];
        PlateFileEntry e;
        ASSERT_EQ(get_front_Next(l, &pos, &e), 1);
        EXPECT_EQ(std::string(e.name), std::string(1, (char)('a' + c[1]))) << "position " << c[0];
    }
    freeList(l);
    PlateFileList *empty = initList<PlateFileEntry>();
    int pos = 0;
    PlateFileEntry e;
    // An empty list has nothing to start again from, so the call returns 0 even at position 0.
    EXPECT_EQ(get_front_Next(empty, &pos, &e), 0);
    freeList(empty);
}

TEST_F(PassTest, SaveStepWritesTheCopiedFrontFrameAsAnEventPhoto)
{
    g_DetectOnly = 1;
    const int32_t region[PIC_WORDS] = {56, 360, 1864, 1072, 0};
    memcpy(picY, region, sizeof(region));
    ctrl_msg m;
    memset(&m, 0, sizeof(m));
    m.body.cmd = 1;
    m.body.phyaddr = (uint32_t)phys(0);
    m.body.width = 1920;
    m.body.height = 1080;
    m.body.req_save_countF = 3;
    m.body.time = 1700000000;
    ctrl_msg reply;
    // The command takes the frame copy and marks it as waiting in req_decoder_F; the save step
    // below writes that copy and clears the mark. One save takes the requested count from 3 to 2.
    Ulmo_handle(m, 100000, &reply);
    ASSERT_EQ(req_decoder_F.load(), 1);
    WriteYData_For_SaveOnly();
    EXPECT_EQ(req_decoder_F.load(), 0);
    EXPECT_EQ(g_req_save_countF, 2);
    time_t t = 1700000000;
    struct tm lt;
    localtime_r(&t, &lt);
    char want[64];
    // The name uses the time sent in the command, not the clock. It is built with local time so
    // the test holds in any time zone.
    strftime(want, sizeof(want), "photo_%Y%m%d_%H%M%S_E_F.jpg", &lt);
    std::vector<std::string> photos = files("/mnt/mmc2/Photo");
    ASSERT_EQ(photos, std::vector<std::string>{want});
    // The photo is the region cut from the frame: 1864 - 56 = 1808 wide and 1072 - 360 = 712 high.
    EXPECT_EQ(cv::imread(bp("/mnt/mmc2/Photo/") + want, cv::IMREAD_GRAYSCALE).size(), cv::Size(1808, 712));
    EXPECT_EQ(plate_file_list->count, 1);
    EXPECT_TRUE(reports().empty()) << "save-only mode reports nothing";
}

// A cancel drops the count but keeps the copy, so save steps must neither write it nor trim old
// photos to make room for it.
TEST_F(PassTest, CancelledCopyWaitsQuietlyForTheNextCount)
{
    g_DetectOnly = 1;
    const int32_t region[PIC_WORDS] = {56, 360, 1864, 1072, 0};
    memcpy(picY, region, sizeof(region));
    for (int i = 0; i < 3; ++i)
        write_file(bp("/mnt/mmc2/Photo/photo_000" + std::to_string(i) + ".jpg"), "");
    // Lists the three photos just written, so the count starts at 3, above the limit of 1 set
    // next.
    InitZvList();
    MAX_PLATE_FILE = 1;
    ctrl_msg m;
    memset(&m, 0, sizeof(m));
    m.body.cmd = 1;
    m.body.phyaddr = (uint32_t)phys(0);
    m.body.width = 1920;
    m.body.height = 1080;
    m.body.req_save_countF = 1;
    ctrl_msg reply;
    Ulmo_handle(m, 100000, &reply);
    ctrl_msg cancel;
    memset(&cancel, 0, sizeof(cancel));
    cancel.body.cmd = 6;
    Ulmo_handle(cancel, 100000, &reply);
    for (int i = 0; i < 3; ++i)
        WriteYData_For_SaveOnly();
    EXPECT_EQ(plate_file_list->count, 3) << "no photo trimmed while nothing can be saved";
    EXPECT_EQ(req_decoder_F.load(), 1);
    // The request is refused a new copy, yet its count lets the old one be saved in the next step.
    // The list then goes 3 - 1 + 1 = 3.
    Ulmo_handle(m, 200000, &reply);
    EXPECT_EQ(ulmo_status, 1) << "refused: the old copy still waits";
    WriteYData_For_SaveOnly();
    EXPECT_EQ(req_decoder_F.load(), 0);
    EXPECT_EQ(plate_file_list->count, 3) << "one trimmed, the old copy saved and listed";
}

} // namespace
