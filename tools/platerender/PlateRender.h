// Synthetic Korean licence plates on road-like scenes, with their truth.
#pragma once

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace platerender {

enum class Format { New, OldWhite, OldGreen, OldGreenNoRegion };

const char *FormatName(Format f);
bool ParseFormat(const std::string &s, Format *out);

// One character of a plate as drawn: its UTF-8 text and its box (axis-aligned
// bounds of the warped character) in the output image.
struct CharTruth {
    std::string text;
    cv::Rect box;
    bool large;  // one of the large digits the detector looks for
};

struct PlateTruth {
    Format format;
    std::string text;  // reading order: upper row first
    int type;          // plate type number of the recogniser's result record
    cv::Point2f corners[4];  // tl, tr, br, bl
    std::vector<CharTruth> chars;
    int digitHeight;  // height of the large digits in pixels
};

struct SceneTruth {
    std::vector<PlateTruth> plates;
    std::vector<cv::Rect> signDigits;  // digits drawn on road signs: digits, but no plate
};

// Font families: "train" holds every family but the held-out one; "wide"
// adds further families (other Nanum and Un faces, Noto Sans CJK) that only
// the trainers draw (on request), for more varied glyph shapes.
// "every" (TrainEvery) adds every other Korean face Debian ships but the
// held-out family and the independent face. Independent is the face of the
// second held-out way of drawing (its own layout jitter too); it has no
// command-line name in the trainers.
enum class FontSet { Train, HeldOut, All, TrainWide, TrainEvery, Independent };

// Font set by its command-line name: train, heldout, all, wide or every.
bool ParseFontSet(const std::string &s, FontSet *out);

// Glyphs a training run draws (`--fonts train|wide`, `--vary 0|1`): the
// training fonts or the wide choice, each glyph as the font has it or varied
// (see Renderer::SetGlyphVariety). The default is the training fonts as they
// are.
struct GlyphChoice {
    FontSet fonts = FontSet::Train;
    bool vary = false;
    bool scenes = false;  // --vary 2: the plates' and scenes' variety too; 3: those alone
};

// Takes one option of a training tool's command line into c: true when key
// is --fonts or --vary with a value it allows (--fonts heldout only with
// allowHeldOut, for tools that also measure); false, c unchanged, otherwise.
bool ParseGlyphOption(const std::string &key, const std::string &value, bool allowHeldOut, GlyphChoice *c);

// Mean stroke width of an ink mask (non-zero on the strokes): twice the
// mean distance-transform value on the strokes' ridges.
double StrokeWidth(const cv::Mat &inkMask);

class Fonts;

struct RenderOptions {
    cv::Size frame{1920, 1080};
    int digitMin = 18;
    int digitMax = 54;
    int plates = 1;           // 0 gives an empty road scene
    bool randomFormat = true;
    Format format = Format::New;
    std::string text;         // fixed plate text (UTF-8), else random
    cv::Rect placeIn;         // where plate centres may fall; empty: anywhere
    double clutter = 1.0;     // amount of distractors (signs, grilles, cars)
};

class Renderer {
public:
    Renderer(FontSet set, unsigned seed);
    Renderer(const GlyphChoice &glyphs, unsigned seed);
    ~Renderer();
    // Whole frame, 8-bit grey (the camera's luma plane).
    cv::Mat Render(const RenderOptions &opt, SceneTruth *truth);
    // A plate alone, upright, on its own ground (for classifier training).
    cv::Mat RenderPlate(Format f, const std::string &text, int digitHeight, PlateTruth *truth);
    std::mt19937 &rng() { return m_rng; }
    std::string RandomText(Format f);
    // Training only: each glyph drawn a little thicker or thinner, stretched,
    // turned and (small characters) shifted, from a generator of its own so
    // the scene's draws stay what they are without it.
    void SetGlyphVariety(bool on) { m_vary = on; }
    // Training only (--vary 2): plates with jittered layout and proportions,
    // bolt heads, dirt and shadows, and scenes with more turn and slant,
    // focus and motion blur, harder light, more noise and JPEG loss, all
    // from a generator of their own.
    void SetSceneVariety(bool on) { m_scenes = on; }

private:
    cv::Mat VaryGlyph(const cv::Mat &g, cv::Rect *box, bool shift, const cv::Size &plate);
    cv::Mat DrawPlate(Format f, const std::string &text, double scale, std::vector<CharTruth> &chars, int fontIdx);
    void DrawRoad(cv::Mat &img, double clutter, std::vector<cv::Rect> *signDigits);
    void DrawCarBack(cv::Mat &img, cv::Rect around);
    void DrawSign(cv::Mat &img, std::vector<cv::Rect> *digitBoxes);
    void DrawGrille(cv::Mat &img, cv::Rect r);
    void Photometric(cv::Mat &img);
    void MotionBlur(cv::Mat &f);
    void Wear(cv::Mat &plate, double scale);
    double U(double a, double b);
    int I(int a, int b);
    double V(double a, double b);  // from the variety's own generator

    std::unique_ptr<Fonts> m_fonts;
    std::mt19937 m_rng;
    bool m_vary = false;
    std::mt19937 m_varyRng;
    std::mt19937 m_sceneRng;    // plate and scene variety, and the independent drawing's jitter
    bool m_scenes = false;
    bool m_independent = false;
};

// Truth as one text line per plate (see README.md); an empty scene gives one
// line with "-" for the plate.
std::string TruthLine(const std::string &file, const PlateTruth *p);
bool ParseTruthLine(const std::string &line, std::string *file, PlateTruth *p, bool *hasPlate);

// Frame geometry of a recognition pass on a 1920 x 1080 camera: the region
// copy (columns 320..1599, lines 360..809) and the window inside it.
cv::Rect RegionOfFrame();
cv::Rect WindowInRegion();

std::vector<std::string> SplitUtf8(const std::string &s);

}  // namespace platerender
