// Plate photo names, the plate lists and the plate log.
#include "plate_fixture.h"

#include "ANPRLib.h"
#include "main.h"

#include <cstring>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <sys/stat.h>

namespace {

// The size test must come first: with a shorter s the subtraction would wrap round and compare
// would throw.
bool ends_with(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Starts the scripted reader before each test. If that fails, the fatal assertion in SetUp keeps
// the test body from running.
class PhotoTest : public PlateTest {
protected:
    void SetUp() override
    {
        PlateTest::SetUp();
        ASSERT_EQ(ULMO_ANPR_KOR_Init(), 1);
        memset(results_, 0, sizeof(results_));
    }
    // One recognition of a small grey copy; its return value.
    int recognize(int zoom = 0, int format = 0)
    {
        // 64 bytes per line times 32 lines. The buffer lives until both calls have returned, and
        // the second call gets null in place of a frame because the first has already taken it.
        std::vector<unsigned char> frame(64 * 32, 100);
        ULMO_ANPR_KOR_Recognize_Init(frame.data(), 0, 64, 64, 32);
        return ULMO_ANPR_KOR_Recognize(nullptr, 0, 0, results_, ULMO_RESULTS, 0, 0, 64, 32, 24, 54, 0, 0, 1, format,
                                       zoom, &detected_, 0, path_);
    }
    _ANPR_RESULT results_[ULMO_RESULTS];
    int detected_ = 0;
    char path_[ULMO_PATH_SIZE] = "";
};

TEST_F(PhotoTest, TwoPlatesNameThePhotoAndTheLogLine)
{
    // In the file name each Korean syllable becomes K, while the log keeps the original text. Both
    // end in 0.93, the lower of the two scores.
    script_.answer = {plate_result("12가3456", 0.97f), plate_result("34나5678", 0.93f)};
    EXPECT_EQ(recognize(), 1);
    EXPECT_EQ(detected_, 130);
    std::string name = path_;
    EXPECT_TRUE(ends_with(name, "__N_12K3456_N_34K5678_0.93.jpg")) << name;
    EXPECT_EQ(name.rfind("/mnt/mmc2/Photo/photo_", 0), 0u) << name;
    struct stat st;
    // path_ holds the device path; bp gives the place under the test's own root where the file
    // really lies.
    EXPECT_EQ(stat(bp(name).c_str(), &st), 0) << "photo written";
    std::string log = read_file(bp("/mnt/mmc2/Photo/plate.txt"));
    EXPECT_NE(log.find("] _N_12가3456_N_34나5678_0.93 =>0(10 20 100 30) =>1(10 20 100 30) \r\n"), std::string::npos)
        << log;
    EXPECT_EQ(results_[2].ltx, -1) << "entries after the found ones end the list";
}

// An empty text and a score of -1 both count as a region without a reading: state 1 and return
// value 0. The path is still filled in, with _Z or _N by zoom, but the photo folder stays empty.
TEST_F(PhotoTest, RegionsWithoutTextAreNamedButNotPhotographed)
{
    for (int zoom : {0, 1}) {
        script_.answer = {plate_result("", 0.0f), plate_result("99가9999", -1.0f)};
        EXPECT_EQ(recognize(zoom), 0);
        EXPECT_EQ(detected_, 1);
        EXPECT_TRUE(ends_with(path_, zoom ? "_Z.jpg" : "_N.jpg")) << path_;
    }
    EXPECT_EQ(files("/mnt/mmc2/Photo"), std::vector<std::string>{});
}

TEST_F(PhotoTest, NothingFoundLeavesNoNameAndStateZero)
{
    // An old name is put in first, to show that a call that finds nothing does not touch the path.
    strcpy(path_, "/mnt/mmc2/Photo/old.jpg");
    EXPECT_EQ(recognize(), 0);
    EXPECT_EQ(detected_, 0);
    EXPECT_STREQ(path_, "/mnt/mmc2/Photo/old.jpg");
}

TEST_F(PhotoTest, ThirtyResultsFillTheArrayWithoutTerminator)
{
    script_.answer.assign(30, plate_result("12가3456", 0.95f, 1));
    // Numbering the answers lets entry 23 prove that it holds its own result and not the -1 that
    // ends a shorter list.
    for (int i = 0; i < 30; ++i)
        script_.answer[i].ltx = i;
    recognize(0, 1);
    EXPECT_EQ(results_[23].ltx, 23);
    EXPECT_TRUE(ends_with(path_, ".bmp")) << path_;
}

// A run of characters that are not plain letters or digits becomes one K, so two leading syllables
// give a single K. A run at the end is dropped, as in "12". The slash and the control byte are
// replaced too, which keeps the result usable as a file name.
TEST_F(PhotoTest, FileNameFormOfPlateTexts)
{
    const std::pair<const char *, const char *> cases[] = {
        {"12가3456", "12K3456"}, {"서울12가3456", "K12K3456"}, {"12가", "12"},
        {"a/b", "aKb"},          {"\x01x", "Kx"},             {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(anpr_ascii_plate(c.first), c.second) << c.first;
}

TEST_F(PhotoTest, PlateListsAreCutAtAWholePlate)
{
    std::vector<_ANPR_RESULT> r(6, plate_result("12가3456", 0.95f));
    r[4].score = 0.91f;
    AnprPlateLists l = anpr_plate_lists(r.data(), 6, 0);
    // Five of the six plates fit: 5 * 10 characters plus 5 for the score make 55. The sixth is
    // left out whole.
    EXPECT_EQ(l.names, "_N_12K3456_N_12K3456_N_12K3456_N_12K3456_N_12K3456");
    // The score is that of the fifth plate, the lowest one listed.
    EXPECT_EQ(l.suffix, "_0.91");
    EXPECT_LT(l.names.size() + l.suffix.size(), (size_t)ANPR_NAME_LIST_SIZE);
    // The raw list stops at the same plate but takes 12 bytes for each, since the syllable is
    // three bytes in UTF-8.
    EXPECT_EQ(l.raw.size(), 5u * 12u);
}

TEST_F(PhotoTest, LogLineKeepsWholeRectanglesWithinItsLimits)
{
    std::vector<_ANPR_RESULT> r(ULMO_RESULTS, plate_result("12가3456", 0.95f, 1000, 1000, 1000, 1000));
    r[1].score = -1.0f; // no digit row: not logged
    std::string line = anpr_log_line("20240315_081502", "_N_12가3456_0.95", r.data());
    // The skipped entry leaves a gap in the numbers: 2 follows 0, so a number in the log is still
    // the index in the result array.
    EXPECT_EQ(line.rfind("[20240315_081502] _N_12가3456_0.95 =>0(1000 1000 1000 1000) =>2(", 0), 0u) << line;
    size_t rects = line.size() - line.find("=>");
    // One rectangle takes 25 characters, so five make 125 and a sixth would pass the limit.
    EXPECT_LE(rects, 127u);
    EXPECT_EQ(line.back(), ' ') << "no rectangle is cut";
}

TEST_F(PhotoTest, LogStartsAgainOnlyWhenLargerThanItsLimit)
{
    std::string log = bp("/mnt/mmc2/Photo/plate.txt");
    _ANPR_RESULT end[ULMO_RESULTS];
    // Filling with 0xff makes every ltx -1, so the list ends at once and the line has no
    // rectangles.
    memset(end, 0xff, sizeof(end));
    struct tm t = {};
    t.tm_year = 124;
    // At 240480 bytes the 25-byte line is appended, giving 240505; one byte more and the file
    // holds just the new line.
    for (long size : {240480L, 240481L}) {
        write_file(log, std::string((size_t)size, 'x'));
        EXPECT_EQ(Plate_Log_WriteFile(&t, "_N_1", end), 1);
        struct stat st;
        ASSERT_EQ(stat(log.c_str(), &st), 0);
        // The day reads 00 because tm_mday was left at zero.
        std::string line = "[20240100_000000] _N_1 \r\n";
        EXPECT_EQ(st.st_size, size == 240480 ? size + (long)line.size() : (long)line.size()) << size;
    }
}

TEST_F(PhotoTest, SaveOnlyPhotoIsNamedAfterItsCaptureTime)
{
    std::vector<unsigned char> frame(16 * 8, 50);
    ULMO_ANPR_KOR_Recognize_Init_ForDetect(1, frame.data(), 0, 16, 16, 8, 0);
    char out[ULMO_PATH_SIZE] = "";
    // A refused save must keep the copy, or the next call would have nothing to write.
    EXPECT_EQ(ULMO_ANPR_KOR_Recognize_Save(1, 0, 0, out), 0) << "a count of 0 saves nothing";
    EXPECT_EQ(ULMO_ANPR_KOR_Recognize_Save(1, 0, 1, out), 1);
    // The copy was given capture time 0, so the name is the epoch in local time.
    time_t zero = 0;
    struct tm lt;
    localtime_r(&zero, &lt);
    char want[64];
    strftime(want, sizeof(want), "/mnt/mmc2/Photo/photo_%Y%m%d_%H%M%S_S_R.jpg", &lt);
    EXPECT_STREQ(out, want);
    EXPECT_EQ(ULMO_ANPR_KOR_Recognize_Save(1, 0, 1, out), 0) << "the copy is gone once saved";
}

TEST_F(PhotoTest, TestImagesAreSavedOrVerified)
{
    mkdir(bp("/mnt/mmc/DB").c_str(), 0755);
    std::string image = "/mnt/mmc/DB/photo_20240315_081502__N_x.bmp";
    cv::imwrite(bp(image), cv::Mat(20, 40, CV_8UC1, cv::Scalar(7)));
    int state = 0;
    char path[ULMO_PATH_SIZE] = "";
    script_.answer = {plate_result("", 0.0f)};
    // The last argument chooses between saving and verifying. When saving, a plate without text is
    // enough for state 130 and a photo, unlike a live frame, where the same answer gives state 1
    // and no photo.
    EXPECT_EQ(ULMO_ANPR_KOR_RecognizeFile(image.c_str(), results_, ULMO_RESULTS, 0, 0, 40, 20, 24, 54, 0, 0, 0,
                                          &state, 0, path, 0),
              1);
    EXPECT_EQ(state, 130);
    EXPECT_TRUE(ends_with(path, "_N.bmp")) << path;
    script_.answer = {plate_result("12가3456", 0.95f)};
    EXPECT_EQ(ULMO_ANPR_KOR_RecognizeFile(image.c_str(), results_, ULMO_RESULTS, 0, 0, 40, 20, 24, 54, 0, 0, 0,
                                          &state, 0, path, 1),
              0);
    EXPECT_EQ(state, 130);
    struct stat st;
    // Verifying keeps the test image's own name for the copy, and the log line takes its time from
    // that name.
    EXPECT_EQ(stat(bp("/mnt/mmc2/Photo/photo_20240315_081502__N_x.bmp").c_str(), &st), 0) << "verification copy";
    EXPECT_NE(read_file(bp("/mnt/mmc2/Photo/plate.txt")).find("[20240315_081502] _N_12가3456_0.95 "),
              std::string::npos);
    EXPECT_EQ(ULMO_ANPR_KOR_RecognizeFile("/mnt/mmc/DB/missing.bmp", results_, ULMO_RESULTS, 0, 0, 40, 20, 24, 54, 0,
                                          0, 0, &state, 0, path, 0),
              0);
    // state still held 130 from the call before, so 0 shows that a file that cannot be read resets
    // it.
    EXPECT_EQ(state, 0);
}

// The reader takes 8-bit grey or BGR test images; anything else is refused
// before it reaches the reader (a 16-bit file used to end the process).
TEST_F(PhotoTest, TestImagesThatAreNotEightBitGreyOrColourAreRefused)
{
    mkdir(bp("/mnt/mmc/DB").c_str(), 0755);
    script_.answer = {plate_result("12가3456", 0.95f)};
    const struct {
        const char *name;
        int type;
        bool read;
    } kinds[] = {{"grey16.png", CV_16UC1, false}, {"bgra.png", CV_8UC4, false}, {"colour16.png", CV_16UC3, false},
                 {"grey.png", CV_8UC1, true},     {"bgr.png", CV_8UC3, true}};
    for (const auto &k : kinds) {
        const std::string image = std::string("/mnt/mmc/DB/") + k.name;
        // The write must be checked, since a missing file would also give state 0 and look like a
        // refusal.
        ASSERT_TRUE(cv::imwrite(bp(image), cv::Mat(60, 400, k.type, cv::Scalar::all(7))));
        const int calls = script_.calls;
        // Starts at -1 so that the 0 expected for a refused image must come from the call.
        int state = -1;
        char path[ULMO_PATH_SIZE] = "";
        ULMO_ANPR_KOR_RecognizeFile(image.c_str(), results_, ULMO_RESULTS, 0, 0, 400, 60, 24, 54, 0, 0, 0, &state, 0,
                                    path, 1);
        EXPECT_EQ(script_.calls - calls, k.read ? 1 : 0) << k.name;
        if (!k.read) {
            EXPECT_EQ(state, 0) << k.name;
            // The refused types come first in the table, while results_ still holds the zeros from
            // SetUp, so the first -1 must have been written by the refusal itself.
            EXPECT_EQ(results_[0].ltx, -1) << k.name << ": nothing found";
        }
    }
}

} // namespace
