// The renderer's scene truth for what is not a plate: the digits it draws on
// road signs, which the cascade trainer must not take for non-digits.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "ANPRKor.h"
#include "PlateRender.h"

using namespace platerender;

TEST(PlateRender, SignDigitsAreInTheTruthWhereTheInkIs)
{
    int boxes = 0;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        Renderer r(FontSet::Train, seed);
        RenderOptions o;
        o.plates = 0;
        SceneTruth t;
        const cv::Mat img = r.Render(o, &t);
        EXPECT_TRUE(t.plates.empty());
        for (const cv::Rect &b : t.signDigits) {
            ASSERT_EQ(b & cv::Rect(0, 0, img.cols, img.rows), b) << "seed " << seed;
            cv::Scalar mean, sdv;
            cv::meanStdDev(img(b), mean, sdv);
            EXPECT_GT(sdv[0], 8.0) << "seed " << seed << " box " << b;  // ink on a ground, not an empty patch
            ++boxes;
        }
    }
    EXPECT_GT(boxes, 8);
}

TEST(PlateRender, NoSignsNoSignDigits)
{
    Renderer r(FontSet::Train, 5);
    RenderOptions o;
    o.clutter = 0;
    SceneTruth t;
    r.Render(o, &t);
    EXPECT_TRUE(t.signDigits.empty());
    ASSERT_EQ(t.plates.size(), 1u);
}

// Glyph variety is for training only: it must leave the scene's own draws
// (text, format, where the plate lies) as they are, so turning it on changes
// the glyphs and nothing else; the wide font set draws too.
TEST(PlateRender, GlyphVarietyKeepsTheSceneDraws)
{
    for (unsigned seed : {11u, 12u, 13u}) {
        SceneTruth plain, varied, wide, every;
        Renderer a(FontSet::Train, seed), b(FontSet::Train, seed), c(FontSet::TrainWide, seed),
            d(FontSet::TrainEvery, seed);
        b.SetGlyphVariety(true);
        c.SetGlyphVariety(true);
        d.SetGlyphVariety(true);
        d.SetSceneVariety(true);
        RenderOptions o;
        const cv::Mat ia = a.Render(o, &plain), ib = b.Render(o, &varied);
        c.Render(o, &wide);
        d.Render(o, &every);
        ASSERT_EQ(plain.plates.size(), 1u);
        ASSERT_EQ(varied.plates.size(), 1u);
        ASSERT_EQ(wide.plates.size(), 1u);
        ASSERT_EQ(every.plates.size(), 1u);
        EXPECT_EQ(plain.plates[0].text, varied.plates[0].text);
        EXPECT_EQ(plain.plates[0].text, every.plates[0].text) << "the scene variety draws from its own generator";
        EXPECT_EQ(plain.plates[0].format, every.plates[0].format);
        EXPECT_EQ(plain.plates[0].corners[0], varied.plates[0].corners[0]);
        EXPECT_EQ(plain.plates[0].chars.size(), varied.plates[0].chars.size());
        EXPECT_GT(cv::norm(ia, ib, cv::NORM_L1), 0.0) << "seed " << seed;
    }
}

// The trainers' --fonts / --vary options: the held-out family reaches a
// trainer only where it measures, and a refused option leaves the choice as
// it was.
TEST(PlateRender, GlyphOptionsKeepTheHeldOutFontForMeasuring)
{
    struct Case {
        const char *key, *value;
        bool allowHeldOut, taken;
        FontSet fonts;
        bool vary, scenes;
    };
    const Case cases[] = {
        {"--fonts", "wide", false, true, FontSet::TrainWide, false, false},
        {"--fonts", "train", false, true, FontSet::Train, false, false},
        {"--vary", "1", false, true, FontSet::Train, true, false},
        {"--vary", "2", false, true, FontSet::Train, true, true},
        {"--vary", "3", false, true, FontSet::Train, false, true},
        {"--vary", "4", false, false, FontSet::Train, false, false},
        {"--fonts", "every", false, true, FontSet::TrainEvery, false, false},
        {"--fonts", "independent", true, false, FontSet::Train, false, false},
        {"--fonts", "heldout", false, false, FontSet::Train, false, false},
        {"--fonts", "heldout", true, true, FontSet::HeldOut, false, false},
        {"--fonts", "all", true, false, FontSet::Train, false, false},
        {"--fonts", "wider", false, false, FontSet::Train, false, false},
        {"--vary", "yes", false, false, FontSet::Train, false, false},
        {"--seed", "1", false, false, FontSet::Train, false, false},
    };
    for (const Case &c : cases) {
        GlyphChoice g;
        EXPECT_EQ(ParseGlyphOption(c.key, c.value, c.allowHeldOut, &g), c.taken) << c.key << ' ' << c.value;
        EXPECT_EQ(g.fonts, c.fonts) << c.key << ' ' << c.value;
        EXPECT_EQ(g.vary, c.vary) << c.key << ' ' << c.value;
        EXPECT_EQ(g.scenes, c.scenes) << c.key << ' ' << c.value;
    }
}

// A renderer made from a glyph choice draws what the font set and the
// variety switch draw: the default choice gives the training fonts' bytes.
TEST(PlateRender, GlyphChoiceDrawsAsItsParts)
{
    RenderOptions o;
    SceneTruth t;
    const cv::Mat plain = Renderer(FontSet::Train, 21).Render(o, &t);
    EXPECT_EQ(cv::norm(plain, Renderer(GlyphChoice{}, 21).Render(o, &t), cv::NORM_L1), 0.0);
    Renderer varied(FontSet::TrainWide, 21);
    varied.SetGlyphVariety(true);
    const cv::Mat v = varied.Render(o, &t);
    EXPECT_EQ(cv::norm(v, Renderer(GlyphChoice{FontSet::TrainWide, true}, 21).Render(o, &t), cv::NORM_L1), 0.0);
    EXPECT_GT(cv::norm(plain, v, cv::NORM_L1), 0.0);
}

namespace {

// Mean stroke width of the ink in a grey patch (light or dark ink).
double StrokeWidth(const cv::Mat &grey, bool darkInk)
{
    cv::Mat ink;
    cv::threshold(grey, ink, 0, 255, (darkInk ? cv::THRESH_BINARY_INV : cv::THRESH_BINARY) | cv::THRESH_OTSU);
    return platerender::StrokeWidth(ink);
}

} // namespace

// Plate characters are bold whatever face draws them: the held-out family's
// text faces have strokes of about 0.07 of a digit's height, which at small
// sizes blur away where a plate's lettering stays legible.
TEST(PlateRender, PlateCharactersHaveAPlatesStrokeWeight)
{
    for (Format f : {Format::New, Format::OldGreen}) {
        double sum = 0;
        int n = 0;
        for (unsigned seed = 1; seed <= 4; ++seed) {
            Renderer r(FontSet::HeldOut, seed);
            PlateTruth t;
            const cv::Mat img = r.RenderPlate(f, "", 90, &t);
            for (const CharTruth &c : t.chars) {
                if (!c.large || c.text == "1") continue;
                sum += StrokeWidth(img(c.box), f == Format::New) / c.box.height;
                ++n;
            }
        }
        ASSERT_GT(n, 0);
        EXPECT_GT(sum / n, 0.095) << FormatName(f);
    }
}

// The one-row plate's syllable stands clear of the digits beside it, so that
// blur does not join them into one blob.
TEST(PlateRender, OneRowSyllableStandsClearOfItsDigits)
{
    Renderer r(FontSet::HeldOut, 3);
    PlateTruth t;
    r.RenderPlate(Format::New, "12가3456", 60, &t);
    ASSERT_EQ(t.chars.size(), 7u);
    const cv::Rect &left = t.chars[1].box, &syllable = t.chars[2].box, &right = t.chars[3].box;
    EXPECT_GE(syllable.x - left.br().x, 0.05 * left.height);
    EXPECT_GE(right.x - syllable.br().x, 0.05 * left.height);
}

// The small characters stand inside the areas the reader reads them from,
// clear of the edge they once stood flush with: there the least turn or slant
// of the plate put part of a character outside (an 8 then read as 3, a
// syllable cut at its foot was refused).
TEST(PlateRender, SmallCharactersStandInsideTheReadersAreas)
{
    const struct {
        Format format;
        const char *text;
        size_t small;   // which small character, in text order
        int type;       // the reader's plate type for the area
        bool syllable;  // the syllable's area (top and bottom margins), else the class number's (left and right)
    } cases[] = {{Format::OldGreenNoRegion, "85구4019", 0, PLATE_OLD, false},
                 {Format::OldGreenNoRegion, "85구4019", 1, PLATE_OLD, false},
                 {Format::OldWhite, "서울34나5678", 4, PLATE_OLD_WHITE, true},
                 {Format::OldGreen, "부산12고3456", 4, PLATE_OLD_REGION, true}};
    for (const auto &c : cases) {
        Renderer r(FontSet::HeldOut, 5);
        PlateTruth t;
        const cv::Mat img = r.RenderPlate(c.format, c.text, 90, &t);
        const double sx = double(CANPRKor::kWorkW) / img.cols, sy = double(CANPRKor::kWorkH) / img.rows;
        std::vector<cv::Rect> large, small;
        for (const CharTruth &ch : t.chars) {
            const cv::Rect b(int(ch.box.x * sx), int(ch.box.y * sy), int(ch.box.width * sx), int(ch.box.height * sy));
            (ch.large ? large : small).push_back(b);
        }
        ASSERT_EQ(large.size(), 4u);
        ASSERT_GT(small.size(), c.small);
        const cv::Mat plate(CANPRKor::kWorkH, CANPRKor::kWorkW, CV_8U, cv::Scalar(0));
        cv::Rect area;
        if (c.syllable) {
            cv::Mat cut;
            double s = 0;
            ASSERT_TRUE(CANPRKor::SmallCharArea(plate, large.data(), c.type, 0, &cut, &s, &area));
        } else {
            CANPRKor::SmallNumberPlace pl;
            ASSERT_TRUE(CANPRKor::SmallNumberArea(plate, large.data(), c.type, &pl));
            area = pl.where;
        }
        const cv::Rect &b = small[c.small];
        const double margin = c.syllable ? 0.04 * large[0].height : 0.02 * (large[3].x - large[0].x);
        const int lo = c.syllable ? b.y - area.y : b.x - area.x;
        const int hi = c.syllable ? area.br().y - b.br().y : area.br().x - b.br().x;
        EXPECT_GE(lo, margin) << c.text << " character " << c.small;
        EXPECT_GE(hi, margin) << c.text << " character " << c.small;
    }
}
