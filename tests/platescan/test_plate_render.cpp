// The renderer's scene truth for what is not a plate: the digits it draws on
// road signs, which the cascade trainer must not take for non-digits.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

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
        SceneTruth plain, varied, wide;
        Renderer a(FontSet::Train, seed), b(FontSet::Train, seed), c(FontSet::TrainWide, seed);
        b.SetGlyphVariety(true);
        c.SetGlyphVariety(true);
        RenderOptions o;
        const cv::Mat ia = a.Render(o, &plain), ib = b.Render(o, &varied);
        c.Render(o, &wide);
        ASSERT_EQ(plain.plates.size(), 1u);
        ASSERT_EQ(varied.plates.size(), 1u);
        ASSERT_EQ(wide.plates.size(), 1u);
        EXPECT_EQ(plain.plates[0].text, varied.plates[0].text);
        EXPECT_EQ(plain.plates[0].corners[0], varied.plates[0].corners[0]);
        EXPECT_EQ(plain.plates[0].chars.size(), varied.plates[0].chars.size());
        EXPECT_GT(cv::norm(ia, ib, cv::NORM_L1), 0.0) << "seed " << seed;
    }
}
