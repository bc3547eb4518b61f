// Cascade detector: census codes, pyramid, merging, preprocessing split and
// refusal of malformed cascade files.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "MctAdaBoostDetection.h"

namespace {

struct CascadeSpec {
    uint32_t w = 12, h = 20, stages = 1, table = 512, features = 1;
    std::vector<uint32_t> lengths{1};
    std::vector<int32_t> xs{0}, ys{0};
    std::vector<uint32_t> thresholds{0};
    int trailing = 0;
};

std::vector<uint8_t> Bytes(const CascadeSpec &s)
{
    std::vector<uint8_t> b;
    const auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    for (uint32_t v : {s.w, s.h, s.stages, s.table, s.features}) u32(v);
    for (uint32_t v : s.lengths) u32(v);
    b.insert(b.end(), size_t(s.features) * s.table, 0);
    for (int32_t v : s.xs) u32(uint32_t(v));
    for (int32_t v : s.ys) u32(uint32_t(v));
    for (uint32_t v : s.thresholds) u32(v);
    b.insert(b.end(), size_t(s.trailing), 0);
    return b;
}

std::string WriteTemp(const std::vector<uint8_t> &b)
{
    char path[] = "/tmp/mcttest-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), long(b.size()));
    return path;
}

int Load(CMctAdaBoostDetection &d, const std::vector<uint8_t> &b)
{
    const std::string p = WriteTemp(b);
    const int r = d.init(p.c_str());
    std::remove(p.c_str());
    return r;
}

tag_RectScore R(int l, int t, int w, int h, double score)
{
    return tag_RectScore{l, t, l + w, t + h, score, 0};
}

}  // namespace

TEST(MctCode, BlocksGiveTheirCensusCode)
{
    struct Case {
        std::vector<uchar> block;
        int code;
    } cases[] = {
        {{50, 50, 50, 50, 50, 50, 50, 50, 50}, 0},            // uniform
        {{50, 50, 50, 50, 200, 50, 50, 50, 50}, 16},          // bright centre alone
        {{200, 50, 50, 50, 50, 50, 50, 50, 50}, 1},           // upper-left alone
        {{10, 10, 10, 10, 10, 10, 200, 200, 200}, 64 | 128 | 256},
        {{0, 90, 90, 90, 90, 90, 90, 90, 90}, 0},             // upper-left neighbour zero
        {{90, 90, 90, 90, 90, 90, 90, 90, 0}, 0},             // lower-right neighbour zero
    };
    for (const auto &c : cases) {
        cv::Mat img(3, 3, CV_8UC1);
        std::copy(c.block.begin(), c.block.end(), img.data);
        cv::Mat codes;
        CMctAdaBoostDetection::Ipl2MCT(img, codes);
        EXPECT_EQ(codes.at<uint16_t>(1, 1), c.code);
        EXPECT_EQ(codes.at<uint16_t>(0, 0), 0);  // the border has no code
    }
}

TEST(MctPyramid, LevelHeightsFollowTheBounds)
{
    // Open bounds: full size first, 0.9 steps, stop below the window.
    auto lv = CMctAdaBoostDetection::PyramidSizes(100, 40, 12, 20, 0, 0);
    ASSERT_GE(lv.size(), 2u);
    EXPECT_EQ(lv[0], cv::Size(100, 40));
    EXPECT_EQ(lv[1].height, 36);
    EXPECT_EQ(lv[1].width, 90);
    for (const auto &s : lv) EXPECT_GE(s.height, 20);
    EXPECT_LT(int(lv.back().height * 0.9 + 0.5), 20 + 3);
    // A shrink of less than 3 rows is made exactly 3.
    lv = CMctAdaBoostDetection::PyramidSizes(60, 25, 12, 20, 0, 0);
    ASSERT_EQ(lv.size(), 2u);
    EXPECT_EQ(lv[1].height, 22);
    // minH scales level 0 so a minH object fills the window; maxH ends it.
    lv = CMctAdaBoostDetection::PyramidSizes(1280, 290, 12, 20, 16, 60);
    EXPECT_EQ(lv[0].height, 362);
    EXPECT_EQ(lv[0].width, int(362 * (1280.0 / 290) + 0.5));
    EXPECT_GE(lv.back().height, 290 * 20 / 60);
    EXPECT_LT(int(lv.back().height * 0.9 + 0.5), 290 * 20 / 60);
    // Never more than 100 levels, never a negative height.
    lv = CMctAdaBoostDetection::PyramidSizes(1000000, 1000000, 3, 3, 0, 0);
    EXPECT_EQ(lv.size(), 100u);
    EXPECT_TRUE(CMctAdaBoostDetection::PyramidSizes(0, 0, 12, 20, 0, 0).empty());
}

TEST(MctNms, NeighboursOverlapAndScores)
{
    std::vector<tag_RectScore> out;
    // Two windows offset by a quarter width count each other; a lone one goes.
    CMctAdaBoostDetection::NMS({R(0, 0, 20, 20, 5), R(5, 0, 20, 20, 6), R(300, 300, 20, 20, 1)}, out, 1);
    ASSERT_EQ(out.size(), 1u);  // the overlapping pair also merges into its best
    EXPECT_EQ(out[0].left, 0);
    // Overlap above 0.6 of the worse window: the higher score goes.
    CMctAdaBoostDetection::NMS({R(0, 0, 20, 20, 120), R(2, 0, 20, 20, 100)}, out, 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].score, 100);
    // Same-sized neighbours side by side with little overlap both stay.
    CMctAdaBoostDetection::NMS({R(0, 0, 20, 20, 1), R(12, 0, 20, 20, 2)}, out, 1);
    EXPECT_EQ(out.size(), 2u);
    // A weak window next to a similar one with no overlap is kept by the
    // companion rule.
    CMctAdaBoostDetection::NMS({R(0, 0, 20, 20, 1), R(25, 0, 20, 20, 2)}, out, 1);
    EXPECT_EQ(out.size(), 2u);
    EXPECT_TRUE(CMctAdaBoostDetection::CompareScoreAscend(R(0, 0, 1, 1, 1), R(0, 0, 1, 1, 2)));
}

TEST(MctPrepare, FiveHundredPixelsEqualiseWiderOnesScale)
{
    for (int w : {500, 501}) {
        cv::Mat img(30, w, CV_8UC1, cv::Scalar(100));
        img(cv::Rect(0, 0, w / 2, 30)).setTo(60);
        cv::Mat grey;
        CMctAdaBoostDetection::PrepareGrey(img, grey);
        const int v = grey.at<uchar>(15, w - 5);
        if (w == 500)
            EXPECT_EQ(v, 255) << "equalised";
        else
            EXPECT_EQ(v, 90) << "1.1 p - 20";
    }
}

TEST(MctCascadeFile, MalformedFilesAreRefused)
{
    const auto with = [](auto change) {
        CascadeSpec s;
        change(s);
        return Bytes(s);
    };
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"short header", std::vector<uint8_t>(12, 0)},
        {"empty", {}},
        {"truncated", [&] { auto b = Bytes(CascadeSpec{}); b.pop_back(); return b; }()},
        {"trailing bytes", with([](CascadeSpec &s) { s.trailing = 4; })},
        {"small table", with([](CascadeSpec &s) { s.table = 256; })},
        {"no stages", with([](CascadeSpec &s) { s.stages = 0; s.lengths.clear(); s.thresholds.clear(); })},
        {"lengths do not add up", with([](CascadeSpec &s) { s.lengths = {2}; })},
        {"x offset outside", with([](CascadeSpec &s) { s.xs = {12}; })},
        {"negative y offset", with([](CascadeSpec &s) { s.ys = {-1}; })},
        {"huge window", with([](CascadeSpec &s) { s.w = 100000; })},
        {"huge counts", [] {
             std::vector<uint8_t> b(28, 0);
             const uint32_t head[7] = {12, 20, 1, 512, 0xFFFFFFFFu, 0xFFFFFFFFu, 0};
             std::memcpy(b.data(), head, sizeof head);
             return b;
         }()},
    };
    for (const auto &c : cases) {
        CMctAdaBoostDetection d;
        EXPECT_EQ(Load(d, c.bytes), 0) << c.what;
        EXPECT_FALSE(d.loaded()) << c.what;
        cv::Mat img(60, 200, CV_8UC1, cv::Scalar(128));
        std::vector<tag_RectScore> out;
        d.detect(&img, out, 0, 0, 1, 1);
        EXPECT_TRUE(out.empty()) << c.what;
    }
    CMctAdaBoostDetection missing;
    EXPECT_EQ(missing.init("/nonexistent/cascade.DAT"), 0);
    EXPECT_FALSE(missing.loaded());
}

TEST(MctCascadeFile, AcceptAllCascadeFindsStrokeWindows)
{
    CMctAdaBoostDetection d;
    ASSERT_EQ(Load(d, Bytes(CascadeSpec{})), 1);
    EXPECT_EQ(d.windowWidth(), 12u);
    // Bright ground with dark vertical bars: stroke pairs open the mask.
    cv::Mat img(60, 200, CV_8UC1, cv::Scalar(200));
    for (int x = 40; x < 160; x += 16) img(cv::Rect(x, 10, 5, 40)).setTo(30);
    std::vector<tag_RectScore> out;
    d.detect(&img, out, 0, 0, 1, 3);
    EXPECT_FALSE(out.empty());
    for (const auto &r : out) {
        EXPECT_GE(r.left, 40 - 6 - 12);
        EXPECT_LE(r.right, 160 + 6 + 12);
    }
    // A flat image has no strokes: nothing is scanned.
    cv::Mat flat(60, 200, CV_8UC1, cv::Scalar(200));
    out.clear();
    d.detect(&flat, out, 0, 0, 1, 3);
    EXPECT_TRUE(out.empty());
    // A null or empty image leaves the output alone.
    out.assign(1, R(1, 2, 3, 4, 5));
    d.detect(nullptr, out, 0, 0, 1, 1);
    cv::Mat none;
    d.detect(&none, out, 0, 0, 1, 1);
    EXPECT_EQ(out.size(), 1u);
}
