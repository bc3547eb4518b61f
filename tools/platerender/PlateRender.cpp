/*
 * Draws synthetic Korean number plates, in a road scene or alone on a plain margin, and records
 * where each drawn character ended up. A Renderer loads its FreeType faces once, then each call
 * picks a text, draws a flat plate in millimetre-based slots, places it in the picture and moves
 * the character boxes along with it. Photometric runs last, turning the colour picture into a lit,
 * blurred, noisy grey JPEG without moving anything, so the boxes stay valid. Base choices come
 * from m_rng, while glyph variation and scene effects use generators of their own. TruthLine and
 * ParseTruthLine carry the recorded truth to and from tab-separated text.
 */
#include "PlateRender.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <utility>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace platerender {

namespace {

// Each name is two syllables and so fills the two region slots of the layout. RandomText draws the
// index from 0 to 16, a bound that has to follow the size of this table.
const char *const kRegions[17] = {"서울", "부산", "대구", "인천", "광주", "대전", "울산", "경기", "강원",
                                  "충북", "충남", "전북", "전남", "경북", "경남", "제주", "세종"};
// Syllables of one-row plates (the six-digit syllable table) and of the
// older four-digit plates.
const char *const kSyllables6[41] = {"가", "거", "고", "구", "나", "너", "노", "누", "다", "더", "도", "두", "라", "러",
                                     "로", "루", "마", "머", "모", "무", "바", "배", "버", "보", "부", "사", "서", "소",
                                     "수", "아", "어", "오", "우", "육", "자", "저", "조", "주", "하", "허", "호"};
// The table above without 하 and 호, which leaves 39 entries; RandomText draws the index from 0 to
// 38.
const char *const kSyllables4[39] = {"가", "거", "고", "구", "나", "너", "노", "누", "다", "더", "도", "두", "라",
                                     "러", "로", "루", "마", "머", "모", "무", "바", "배", "버", "보", "부", "사",
                                     "서", "소", "수", "아", "어", "오", "우", "육", "자", "저", "조", "주", "허"};

// Families of Debian's Korean fonts; the last one is held out of training.
struct Family {
    const char *name;
    std::vector<const char *> files;
};
// Position decides the split: Fonts holds out whichever family stands last, so one appended here
// would take that role and push baekmuk into training. Paths are relative to FontDir().
const std::vector<Family> kFamilies = {
    {"nanum-gothic", {"nanum/NanumGothic.ttf", "nanum/NanumGothicBold.ttf"}},
    {"nanum-barun", {"nanum/NanumBarunGothic.ttf", "nanum/NanumBarunGothicBold.ttf"}},
    {"nanum-square", {"nanum/NanumSquareR.ttf", "nanum/NanumSquareB.ttf"}},
    {"un-dotum", {"unfonts-core/UnDotum.ttf", "unfonts-core/UnDotumBold.ttf"}},
    {"un-graphic", {"unfonts-core/UnGraphic.ttf", "unfonts-core/UnGraphicBold.ttf"}},
    {"baekmuk", {"baekmuk/dotum.ttf", "baekmuk/gulim.ttf"}},
};
// Drawn only for the reader's training ("wide"); a ":N" suffix picks face N
// of a collection (1: the Korean face of Noto CJK).
const std::vector<Family> kExtraFamilies = {
    {"nanum-square-round", {"nanum/NanumSquareRoundR.ttf", "nanum/NanumSquareRoundB.ttf"}},
    {"nanum-gothic-coding", {"nanum/NanumGothicCoding.ttf", "nanum/NanumGothicCodingBold.ttf"}},
    {"un-dinaru", {"unfonts-core/UnDinaru.ttf", "unfonts-core/UnDinaruBold.ttf", "unfonts-core/UnDinaruLight.ttf"}},
    {"noto-sans-cjk", {"../opentype/noto/NotoSansCJK-Regular.ttc:1", "../opentype/noto/NotoSansCJK-Bold.ttc:1"}},
};
// Every other Korean face Debian ships, for the trainers' widest choice
// ("every"): handwriting, brush, serif and display faces among them. A face
// that lacks a plate character is left out (Guseul draws its digits as empty
// boxes, so it is not listed; outlined display faces neither).
const std::vector<Family> kEveryFamilies = {
    {"alee", {"alee/Bandal.ttf", "alee/Bangwool.ttf", "alee/Eunjin.ttf", "alee/EunjinNakseo.ttf"}},
    {"lexi-saebom", {"lexi/LexiSaebomR.ttf"}},
    {"nanum-extra",
     {"nanum/NanumBarunGothicLight.ttf", "nanum/NanumBarunGothicUltraLight.ttf", "nanum/NanumBarunpenB.ttf",
      "nanum/NanumBarunpenR.ttf", "nanum/NanumBrush.ttf", "nanum/NanumGothicExtraBold.ttf", "nanum/NanumGothicLight.ttf",
      "nanum/NanumMyeongjoExtraBold.ttf", "nanum/NanumPen.ttf", "nanum/NanumSquareEB.ttf", "nanum/NanumSquareL.ttf",
      "nanum/NanumSquareRoundEB.ttf", "nanum/NanumSquareRoundL.ttf", "nanum/NanumSquare_acB.ttf",
      "nanum/NanumSquare_acEB.ttf", "nanum/NanumSquare_acL.ttf", "nanum/NanumSquare_acR.ttf"}},
    {"nanum-eco",
     {"nanum/NanumGothicEco.ttf", "nanum/NanumGothicEcoBold.ttf", "nanum/NanumGothicEcoExtraBold.ttf",
      "nanum/NanumMyeongjoEco.ttf", "nanum/NanumMyeongjoEcoBold.ttf"}},
    {"d2coding", {"naver-d2coding/D2Coding-Ver1.3.2-20180524-all.ttc:0", "naver-d2coding/D2Coding-Ver1.3.2-20180524-all.ttc:1"}},
    {"noto-cjk-extra",
     {"../opentype/noto/NotoSansCJK-Black.ttc:1", "../opentype/noto/NotoSansCJK-DemiLight.ttc:1",
      "../opentype/noto/NotoSansCJK-Light.ttc:1", "../opentype/noto/NotoSansCJK-Medium.ttc:1",
      "../opentype/noto/NotoSerifCJK-Black.ttc:1", "../opentype/noto/NotoSerifCJK-Medium.ttc:1",
      "../opentype/noto/NotoSerifCJK-SemiBold.ttc:1"}},
    {"un-extra",
     {"unfonts-extra/UnJamoDotum.ttf", "unfonts-extra/UnJamoSora.ttf", "unfonts-extra/UnPen.ttf",
      "unfonts-extra/UnPenheulim.ttf", "unfonts-extra/UnPilgia.ttf", "unfonts-extra/UnShinmun.ttf",
      "unfonts-extra/UnTaza.ttf", "unfonts-extra/UnVada.ttf", "unfonts-extra/UnYetgul.ttf"}},
    {"woowa-bm",
     {"woowa-bm/BMDOHYEON_ttf.ttf", "woowa-bm/BMHANNAAir_ttf.ttf", "woowa-bm/BMHANNAPro.ttf",
      "woowa-bm/BMHANNA_11yrs_ttf.ttf", "woowa-bm/BMJUA_ttf.ttf", "woowa-bm/BMYEONSUNG_ttf.ttf"}},
};
// The face of the independent way of drawing: no training set loads it and
// no choice was made on it.
const Family kIndependentFamily = {"lexi-gulim", {"lexi/LexiGulim.ttf"}};

// How far a plate's characters stray from their slots. Shifts in mm of the
// plate; the whole layout is also stretched sideways by up to `stretch`.
struct LayoutJitter {
    // Half-ranges: common = 2.0 means one shift between -2 and 2 mm for the whole plate, while
    // each and rise are drawn anew for every slot.
    double common, each, rise;  // the text's x shift, each slot's own x and y shift
    // Factors on the slot's own size, applied about its centre: 0.92 to 1.06 turns a 50 mm slot
    // into 46 to 53 mm.
    double widthLo, widthHi;    // glyph width factor
    double heightLo, heightHi;  // glyph height factor
    double stretch;             // plate width and spacing, +- share
};
// Training's plate variety.
const LayoutJitter kTrainingJitter{2.0, 1.5, 1.5, 0.92, 1.06, 0.96, 1.03, 0.04};
// The independent drawing's own jitter, drawn from its own generator.
const LayoutJitter kIndependentJitter{3.0, 2.0, 2.0, 0.88, 1.05, 0.94, 1.02, 0.05};

// An empty variable counts as unset. The lists also hold paths that start with "../opentype", so a
// replacement directory needs that sibling for the Noto faces to be found.
const char *FontDir()
{
    const char *d = std::getenv("PLATERENDER_FONT_DIR");
    return d && *d ? d : "/usr/share/fonts/truetype";
}

// Expects exactly one character, as SplitUtf8 cuts them; the byte count alone selects the form and
// continuation bytes are not checked. 가 is EA B0 80: 0xA << 12, 0x30 << 6 and 0 combine to U+AC00.
// An empty string or four bytes give '?'.
uint32_t DecodeUtf8(const std::string &s)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s.data());
    if (s.size() == 1) return p[0];
    if (s.size() == 2) return (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
    if (s.size() == 3) return (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    return '?';
}

// Character slot of a layout, in millimetres of the plate.
struct Slot {
    // x and y are the top left corner.
    float x, y, w, h;
    // Marks the digits that set the plate's scale and its recorded digit height. Slots without it
    // also get a random offset in VaryGlyph.
    bool large;
};

// Outer size in millimetres and one slot for each character. DrawPlate pairs slot i with character
// i, so the slot count must match what RandomText builds: 7 for New (two digits, syllable, four
// digits) and 9 for region plates, whose name adds two.
struct Layout {
    float w, h;
    std::vector<Slot> slots;  // in text order
};

// The tables are built on the first call and live until the program ends, so callers may keep the
// reference.
const Layout &LayoutOf(Format f)
{
    // One-row plates keep a strip on the left for the emblem.
    static const Layout kNew{520, 110, {{95, 13, 50, 83, true}, {155, 13, 50, 83, true}, {211, 22, 38, 66, false},
                                        {255, 13, 50, 83, true}, {315, 13, 50, 83, true}, {375, 13, 50, 83, true},
                                        {435, 13, 50, 83, true}}};
    // Region plates: the syllable stands left of four digits 83 mm tall on a
    // 52 mm pitch, the first digit's centre 2.3 pitches from the left edge.
    // The top row sits where the reader looks for it from those digits: the
    // region name from a quarter of the digit span left of the first digit's
    // centre, the class number from a quarter of the span right of it.
    // Class digits have the large digits' proportions, a clear gap between
    // them (drawn wider they touch at small sizes, which real plates do not).
    // The syllable stands clear of the top and bottom of the reader's area
    // for it (64.7-143.6 mm): flush with its bottom, a turned plate pushed
    // part of it out.
    static const Layout kRegion{335, 170, {{82, 20, 40, 44, false}, {122, 20, 40, 44, false}, {174, 20, 22, 44, false},
                                           {208, 20, 22, 44, false}, {36, 75, 54, 62, false}, {99, 73, 42, 83, true},
                                           {151, 73, 42, 83, true}, {203, 73, 42, 83, true}, {255, 73, 42, 83, true}}};
    // No-region plates: the class number stands inside the reader's area
    // for it (from a seventh of the digit span right of the first digit's
    // centre, half the span wide), 6 mm clear of its left edge so that a
    // turned or slanted plate does not push the first digit out of it.
    static const Layout kNoRegion{335, 170, {{109, 10, 28, 48, false}, {147, 10, 28, 48, false}, {182, 10, 48, 48, false},
                                             {51, 68, 52, 90, true}, {111, 68, 52, 90, true}, {171, 68, 52, 90, true},
                                             {231, 68, 52, 90, true}}};
    switch (f) {
    case Format::New: return kNew;
    case Format::OldGreenNoRegion: return kNoRegion;
    // OldWhite and OldGreen share this layout; DrawPlate tells them apart by colour.
    default: return kRegion;
    }
}

// Height of the plate's large digits in millimetres.
double LargeHeight(Format f)
{
    // The large slots within a layout are equally tall, so the first one found will do: 83 mm, or
    // 90 mm on the no-region plate. Callers divide a digit height in pixels by this to get pixels
    // per millimetre.
    for (const Slot &s : LayoutOf(f).slots)
        if (s.large) return s.h;
    return 83.0;
}

// The number goes into the truth line as its own field, and ParseTruthLine reads it back from
// there instead of deriving it from the format.
int TypeOf(Format f)
{
    switch (f) {
    case Format::New: return 6;
    case Format::OldWhite: return 4;
    case Format::OldGreen: return 2;
    default: return 3;
    }
}

cv::Point2f Apply(const cv::Matx33d &H, cv::Point2f p)
{
    // A homography yields homogeneous coordinates; without the division by the third one, points
    // would land wrong as soon as the plate is seen in perspective.
    const cv::Vec3d v = H * cv::Vec3d(p.x, p.y, 1.0);
    return cv::Point2f(float(v[0] / v[2]), float(v[1] / v[2]));
}

// Where each character of a plate goes, after the layout's jitter (none
// when j is null).
std::vector<Slot> JitteredSlots(const Layout &lay, const LayoutJitter *j, std::mt19937 &rng, float *plateW)
{
    const auto V = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    std::vector<Slot> out = lay.slots;
    *plateW = lay.w;
    // Returns before any draw, so a plate without jitter leaves the generator where it was.
    if (!j) return out;
    // Drawn once for the plate, so that all characters stretch and shift together; the draws
    // inside the loop then move each one on its own.
    const double sx = 1 + V(-j->stretch, j->stretch), common = V(-j->common, j->common);
    *plateW = float(lay.w * sx);
    for (Slot &s : out) {
        // The stretch is left out of the glyph size: it widens the plate and the spacing, not the
        // characters.
        const double w = s.w * V(j->widthLo, j->widthHi), h = s.h * V(j->heightLo, j->heightHi);
        // With sx = 1.04 a slot at x = 95 and 50 wide has its centre moved from 120 to 124.8 mm
        // before the shifts are added.
        const double cx = (s.x + s.w / 2) * sx + common + V(-j->each, j->each);
        const double cy = s.y + s.h / 2 + V(-j->rise, j->rise);
        s = {float(cx - w / 2), float(cy - h / 2), float(w), float(h), s.large};
    }
    return out;
}

}  // namespace

// Owns the FreeType library, the loaded faces and two caches of drawn glyphs. A face is named by
// its position in m_faces, which is fixed once the constructor ends. Glyph and PlateGlyph fill the
// caches and reuse the face's single glyph buffer, so two threads must not call them on one object
// at the same time.
class Fonts {
public:
    explicit Fonts(FontSet set)
    {
        if (FT_Init_FreeType(&m_lib)) throw std::runtime_error("freetype init failed");
        // The independent face is loaded alone, and the return below keeps the other families out.
        if (set == FontSet::Independent) {
            for (const char *f : kIndependentFamily.files) Load(f);
            if (m_faces.empty()) throw std::runtime_error(std::string("no independent face under ") + FontDir());
            return;
        }
        for (size_t i = 0; i < kFamilies.size(); ++i) {
            const bool heldOut = i + 1 == kFamilies.size();
            const bool train = set == FontSet::Train || set == FontSet::TrainWide || set == FontSet::TrainEvery;
            // Train sets skip the last family, HeldOut keeps nothing else, and All passes both
            // tests and gets the whole of kFamilies, but not the extra lists.
            if ((train && heldOut) || (set == FontSet::HeldOut && !heldOut)) continue;
            for (const char *f : kFamilies[i].files) Load(f);
        }
        if (set == FontSet::TrainWide || set == FontSet::TrainEvery)
            for (const Family &fam : kExtraFamilies)
                for (const char *f : fam.files) Load(f);
        // The sets build on each other: TrainEvery has already loaded the wide families above.
        // Only this list is checked for missing plate characters.
        if (set == FontSet::TrainEvery)
            for (const Family &fam : kEveryFamilies)
                for (const char *f : fam.files) Load(f, true);
        // Load passes over files that are not installed, so a partial font installation still
        // works and an empty result is the error. It also guarantees that count() is at least 1.
        if (m_faces.empty()) throw std::runtime_error(std::string("no fonts under ") + FontDir());
    }
    ~Fonts()
    {
        // Faces go before the library, because FT_Done_FreeType destroys whatever faces it still
        // holds and their handles would then be dead.
        for (FT_Face f : m_faces) FT_Done_Face(f);
        FT_Done_FreeType(m_lib);
    }
    // A copy would hold the same FreeType handles and release them a second time.
    Fonts(const Fonts &) = delete;
    Fonts &operator=(const Fonts &) = delete;

    // Callers draw a face number from 0 to count() - 1.
    int count() const { return int(m_faces.size()); }

    // Ink of one character, cropped to its bounds (alpha 0..255).
    const cv::Mat &Glyph(int face, const std::string &ch)
    {
        // Entries are never erased and std::map does not move its nodes, so a returned reference
        // stays valid while later calls add more glyphs. DrawPlate relies on this when it holds
        // one glyph and asks for another.
        const auto key = std::make_pair(face, ch);
        auto it = m_cache.find(key);
        if (it != m_cache.end()) return it->second;
        FT_Face f = m_faces[size_t(face)];
        // A width of 0 means the same as the height. Glyphs are drawn once at this size and
        // resized for every plate.
        FT_Set_Pixel_Sizes(f, 0, 160);
        cv::Mat ink;
        if (FT_Load_Char(f, DecodeUtf8(ch), FT_LOAD_RENDER) == 0 && f->glyph->bitmap.rows > 0) {
            const FT_Bitmap &b = f->glyph->bitmap;
            // This header only borrows FreeType's buffer, which the next FT_Load_Char overwrites,
            // hence the clone. The pitch is passed because rows may be padded beyond the glyph's
            // width.
            cv::Mat m(int(b.rows), int(b.width), CV_8UC1, b.buffer, size_t(b.pitch));
            ink = m.clone();
        } else {
            // A solid block stands in when loading fails or the glyph has no ink, so that the
            // later resizing and aspect division never meet an empty image.
            ink = cv::Mat(160, 100, CV_8UC1, cv::Scalar(255));
        }
        return m_cache.emplace(key, ink).first->second;
    }

    // The glyph as a plate draws it: at the slot's proportions (width /
    // height = aspect) and with at least a plate's stroke weight. Text
    // faces draw thinner strokes than plate characters have, so thin
    // glyphs are grown to a stroke of kMinStroke of their height.
    const cv::Mat &PlateGlyph(int face, const std::string &ch, double aspect)
    {
        // The aspect is keyed in hundredths to keep jittered slots from filling the cache: 50 / 83
        // = 0.602 becomes 60, and a slot at 0.598 shares that entry, shaped by whichever came
        // first.
        const auto key = std::make_tuple(face, ch, int(aspect * 100 + 0.5));
        auto it = m_plateCache.find(key);
        if (it != m_plateCache.end()) return it->second;
        const cv::Mat &g = Glyph(face, ch);
        cv::Mat ink;
        // Height is kept and width follows from the aspect: 120 rows at 0.6 give 72 columns. The
        // stroke is measured after this step because the squeeze changes it.
        cv::resize(g, ink, cv::Size(std::max(1, int(g.rows * aspect + 0.5)), g.rows), 0, 0, cv::INTER_AREA);
        const double have = StrokeWidth(ink > 127);
        // Pixels to add on each side. At 120 rows the target is 13.2 px; a measured 9 px gives
        // int(2.1 + 0.5) = 2, which makes the stroke 13 px. Strokes already thick enough give zero
        // or less, and 0 from StrokeWidth means nothing could be measured.
        const int grow = have > 0 ? int((kMinStroke * ink.rows - have) / 2 + 0.5) : 0;
        if (grow > 0) {
            // The glyph is cropped to its ink, so without this margin the growth would be cut off
            // at the edges.
            cv::copyMakeBorder(ink, ink, grow, grow, grow, grow, cv::BORDER_CONSTANT, cv::Scalar(0));
            cv::dilate(ink, ink, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * grow + 1, 2 * grow + 1)));
        }
        return m_plateCache.emplace(key, ink).first->second;
    }

private:
    static constexpr double kMinStroke = 0.11;

    // checked: the face is kept only when it has every plate character.
    void Load(const std::string &file, bool checked = false)
    {
        // "x.ttc:1" opens face 1 of x.ttc. Without a colon, substr takes the whole name and the
        // index is 0.
        const size_t colon = file.rfind(':');
        const long index = colon == std::string::npos ? 0 : std::atol(file.c_str() + colon + 1);
        const std::string path = std::string(FontDir()) + "/" + file.substr(0, colon);
        FT_Face face;
        // A file that is absent or cannot be opened is skipped silently; the constructor complains
        // only when no face at all was loaded.
        if (FT_New_Face(m_lib, path.c_str(), index, &face) != 0) return;
        if (checked && !HasPlateCharacters(face)) {
            // A rejected face has to be closed here, since the destructor knows only those in
            // m_faces.
            FT_Done_Face(face);
            return;
        }
        m_faces.push_back(face);
    }

    static bool HasPlateCharacters(FT_Face face)
    {
        std::string all = "0123456789";
        for (const char *r : kRegions) all += r;
        for (const char *c : kSyllables6) all += c;
        for (const char *c : kSyllables4) all += c;
        // The joined string is cut back into single characters, so a two-syllable region name is
        // tested syllable by syllable. Glyph index 0 is FreeType's answer for a character the face
        // does not map.
        for (const std::string &c : SplitUtf8(all))
            if (FT_Get_Char_Index(face, DecodeUtf8(c)) == 0) return false;
        return true;
    }

    FT_Library m_lib = nullptr;
    std::vector<FT_Face> m_faces;
    std::map<std::pair<int, std::string>, cv::Mat> m_cache;
    // The last part of the key is the aspect in hundredths.
    std::map<std::tuple<int, std::string, int>, cv::Mat> m_plateCache;
};

// Mean stroke width in pixels, or 0 when there is no ink thick enough to measure. The distance to
// the background peaks along the middle of a stroke, so twice the mean of those peaks is the
// width: a bar 10 px wide has two middle columns at distance 5 and measures 10.
double StrokeWidth(const cv::Mat &inkMask)
{
    cv::Mat ink, dist, grown;
    // The empty border gives strokes that touch the crop's edge a background on that side too;
    // otherwise they would measure too thick.
    cv::copyMakeBorder(inkMask, ink, 2, 2, 2, 2, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::distanceTransform(ink, dist, cv::DIST_L2, 5);
    // An empty kernel means 3 x 3, so each pixel of grown holds the largest distance among itself
    // and its neighbours.
    cv::dilate(dist, grown, cv::Mat());
    double sum = 0;
    int n = 0;
    for (int y = 0; y < dist.rows; ++y)
        for (int x = 0; x < dist.cols; ++x) {
            const float v = dist.at<float>(y, x);
            // A pixel equal to its neighbourhood's maximum lies on the middle line. Distances up
            // to 1 are edge pixels or hairlines and would pull the mean down.
            if (v > 1 && v >= grown.at<float>(y, x)) sum += v, ++n;
        }
    return n ? 2 * sum / n : 0;
}

// These names are stored in truth lines and ParseFormat compares against them, so renaming one
// makes existing truth files unreadable.
const char *FormatName(Format f)
{
    switch (f) {
    case Format::New: return "new";
    case Format::OldWhite: return "oldwhite";
    case Format::OldGreen: return "oldgreen";
    default: return "oldgreen-noregion";
    }
}

// Leaves *out alone when the name is unknown. The independent set has no name here and can be
// chosen only in code.
bool ParseFontSet(const std::string &s, FontSet *out)
{
    static const std::pair<const char *, FontSet> kNames[] = {
        {"train", FontSet::Train}, {"heldout", FontSet::HeldOut}, {"all", FontSet::All}, {"wide", FontSet::TrainWide},
        {"every", FontSet::TrainEvery}};
    for (const auto &n : kNames) {
        if (s == n.first) {
            *out = n.second;
            return true;
        }
    }
    return false;
}

// Returns false, with *c untouched, for an unknown key or a value that is not allowed.
bool ParseGlyphOption(const std::string &key, const std::string &value, bool allowHeldOut, GlyphChoice *c)
{
    if (key == "--vary" && (value == "0" || value == "1" || value == "2" || value == "3")) {
        // 0 turns both off, 1 varies glyphs, 2 varies glyphs and scenes, 3 varies scenes alone.
        c->vary = value == "1" || value == "2";
        c->scenes = value == "2" || value == "3";
        return true;
    }
    FontSet f;
    if (key != "--fonts" || !ParseFontSet(value, &f)) return false;
    // "all" is refused even when held-out fonts are allowed, because it mixes the held-out family
    // with the training ones.
    if (f == FontSet::All || (f == FontSet::HeldOut && !allowHeldOut)) return false;
    c->fonts = f;
    return true;
}

bool ParseFormat(const std::string &s, Format *out)
{
    // Goes through FormatName so that reading and writing cannot drift apart. A new format must be
    // added to this list to be readable.
    for (Format f : {Format::New, Format::OldWhite, Format::OldGreen, Format::OldGreenNoRegion}) {
        if (s == FormatName(f)) {
            *out = f;
            return true;
        }
    }
    return false;
}

// Cuts a string into characters by the lead byte alone: "12가" gives pieces of 1, 1 and 3 bytes. At
// a truncated end substr returns what is left, and n is at least 1, so the loop always finishes.
std::vector<std::string> SplitUtf8(const std::string &s)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

cv::Rect RegionOfFrame() { return cv::Rect(320, 360, 1280, 450); }
// Relative to RegionOfFrame, not to the frame: its top is at frame row 360 + 160 = 520, and since
// 160 + 290 = 450 it reaches the region's bottom.
cv::Rect WindowInRegion() { return cv::Rect(0, 160, 1280, 290); }

// One seed starts three generators in different states. Jitter and scene effects draw from
// m_sceneRng and glyph variation from m_varyRng, so switching them on takes no numbers from m_rng.
Renderer::Renderer(FontSet set, unsigned seed)
    : m_fonts(std::make_unique<Fonts>(set)), m_rng(seed), m_varyRng(seed ^ 0x5bd1e995u),
      m_sceneRng(seed ^ 0x27d4eb2fu), m_independent(set == FontSet::Independent)
{
}

// The delegated constructor loads the faces and seeds the generators; the flags matter only once
// drawing starts.
Renderer::Renderer(const GlyphChoice &glyphs, unsigned seed) : Renderer(glyphs.fonts, seed)
{
    m_vary = glyphs.vary;
    m_scenes = glyphs.scenes;
}

// For scene effects and nothing else. A U() or I() inside a branch on m_scenes would shift the
// base draws that follow it.
double Renderer::V(double a, double b) { return std::uniform_real_distribution<double>(a, b)(m_sceneRng); }

// Defined here, where Fonts is a complete type, because unique_ptr needs that to delete it.
Renderer::~Renderer() = default;

double Renderer::U(double a, double b) { return std::uniform_real_distribution<double>(a, b)(m_rng); }
// Both ends are included, so an index into an array of 41 is I(0, 40).
int Renderer::I(int a, int b) { return std::uniform_int_distribution<int>(a, b)(m_rng); }

// Yields exactly as many characters as LayoutOf(f) has slots, in the same order; a change to one
// needs the same change to the other.
std::string Renderer::RandomText(Format f)
{
    std::string t;
    const auto digits = [&](int n) {
        for (int i = 0; i < n; ++i) t += char('0' + I(0, 9));
    };
    if (f == Format::New) {
        digits(2);
        t += kSyllables6[I(0, 40)];
    } else {
        if (f != Format::OldGreenNoRegion) t += kRegions[I(0, 16)];
        digits(2);
        t += kSyllables4[I(0, 38)];
    }
    digits(4);
    return t;
}

// Draws the plate flat and upright at scale pixels per millimetre and appends a truth entry for
// each character it draws. The boxes are in plate pixels; the caller moves them into the final
// picture.
cv::Mat Renderer::DrawPlate(Format f, const std::string &text, double scale, std::vector<CharTruth> &chars, int font)
{
    const Layout &lay = LayoutOf(f);
    const std::vector<std::string> cs = SplitUtf8(text);
    if (cs.size() != lay.slots.size()) throw std::invalid_argument("text does not fit the plate format: " + text);
    const bool green = f == Format::OldGreen || f == Format::OldGreenNoRegion;
    // Colours are in OpenCV's blue, green, red order.
    const cv::Scalar ground = green ? cv::Scalar(U(40, 80), U(105, 150), U(30, 70)) : cv::Scalar::all(U(215, 250));
    const cv::Scalar ink = green ? cv::Scalar::all(U(215, 245)) : cv::Scalar::all(U(15, 55));
    float plateW = lay.w;
    // The independent jitter wins over the scene jitter, and with neither the slots stay exactly
    // as laid out.
    const LayoutJitter *jitter = m_independent ? &kIndependentJitter : m_scenes ? &kTrainingJitter : nullptr;
    const std::vector<Slot> slots = JitteredSlots(lay, jitter, m_sceneRng, &plateW);
    cv::Mat plate(std::max(1, int(lay.h * scale + 0.5)), std::max(1, int(plateW * scale + 0.5)), CV_8UC3, ground);
    const int rim = std::max(1, int(3 * scale + 0.5));
    cv::rectangle(plate, cv::Rect(0, 0, plate.cols, plate.rows), green ? ink : cv::Scalar::all(U(20, 60)), rim);
    if (f == Format::New) {
        // The emblem spans 28 to 62 mm, inside the strip left of the first slot at 95 mm.
        const cv::Point c(int(45 * scale), int(42 * scale));
        const int r = std::max(1, int(17 * scale));
        cv::circle(plate, c, r, cv::Scalar(U(120, 200), U(40, 90), U(30, 80)), -1, cv::LINE_AA);
        cv::ellipse(plate, c, cv::Size(r, r), 0, 180, 360, cv::Scalar(U(30, 80), U(30, 80), U(150, 220)), -1, cv::LINE_AA);
        cv::rectangle(plate, cv::Rect(int(24 * scale), int(70 * scale), int(42 * scale), int(20 * scale)),
                      cv::Scalar::all(U(140, 200)), -1);
    } else {
        // Bolt centres 40 mm from either end of the 335 mm layout.
        for (float bx : {40.f, 295.f})
            cv::circle(plate, cv::Point(int(bx * scale), int(38 * scale)), std::max(1, int(5 * scale)),
                       cv::Scalar::all(U(90, 170)), -1, cv::LINE_AA);
    }
    for (size_t i = 0; i < cs.size(); ++i) {
        const Slot &s = slots[i];
        // The raw glyph is fetched for its natural proportions, which decide below whether it may
        // be fitted to the slot.
        const cv::Mat &font0 = m_fonts->Glyph(font, cs[i]);
        int h = std::max(2, int(s.h * scale + 0.5)), w = std::max(1, int(s.w * scale + 0.5));
        const double aspect = double(font0.cols) / font0.rows;
        int x = int(s.x * scale + 0.5), y = int(s.y * scale + 0.5);
        // Narrow glyphs (a "1") keep their shape, centred; the others take the slot's.
        const bool narrow = aspect < 0.6 * s.w / s.h;
        // In a 50 x 83 slot the limit is 0.6 * 0.602 = 0.36. A "1" inked 40 x 120 has aspect 0.33,
        // so at scale 1 it becomes 32 px wide (0.333 * 83 * 1.15) and moves 9 px right to stay
        // centred. Stretched to the full slot it would turn into a thick bar.
        if (narrow) {
            const int nw = std::max(1, int(aspect * h * 1.15 + 0.5));
            x += (w - nw) / 2;
            w = nw;
        }
        const cv::Mat &g0 = m_fonts->PlateGlyph(font, cs[i], narrow ? aspect * 1.15 : double(s.w) / s.h);
        cv::Rect box(x, y, w, h);
        // Only the small slots may be shifted; the large digits keep their centres. VaryGlyph may
        // also change the box, so the truth entry has to be written after this call.
        const cv::Mat g = m_vary ? VaryGlyph(g0, &box, !s.large, plate.size()) : g0;
        // The whole glyph is then resized into the clipped box, so at the plate's edge it is
        // squeezed rather than cut and the truth box still holds all of it.
        box &= cv::Rect(0, 0, plate.cols, plate.rows);
        // A character skipped here gets no truth entry, so chars can be shorter than the text.
        if (box.empty()) continue;
        cv::Mat alpha;
        cv::resize(g, alpha, box.size(), 0, 0, cv::INTER_AREA);
        cv::Mat roi = plate(box);
        for (int yy = 0; yy < roi.rows; ++yy) {
            for (int xx = 0; xx < roi.cols; ++xx) {
                const double a = alpha.at<uchar>(yy, xx) / 255.0;
                cv::Vec3b &p = roi.at<cv::Vec3b>(yy, xx);
                // Coverage blends ink over ground: at a = 0.5, ink 30 on ground 230 gives 130.
                for (int c = 0; c < 3; ++c) p[c] = cv::saturate_cast<uchar>(p[c] * (1 - a) + ink[c] * a);
            }
        }
        chars.push_back({cs[i], box, s.large});
    }
    // Runs after the characters so that dirt and shadow also fall on them. It moves nothing, so
    // the boxes hold.
    if (m_scenes) Wear(plate, scale);
    return plate;
}

// What a plate on the road carries: bolt heads, dirt and a shadow across
// part of it (training variety only).
void Renderer::Wear(cv::Mat &plate, double scale)
{
    const int W = plate.cols, H = plate.rows;
    if (V(0, 1) < 0.6) {
        const double x = V(0.05, 0.25), y = V(0.08, 0.4);
        const int r = std::max(1, int(V(3, 7) * scale + 0.5));
        const cv::Scalar metal = cv::Scalar::all(V(70, 230));
        // The bolts are mirrored about the plate's middle.
        for (const double bx : {x, 1 - x}) {
            const cv::Point c(int(bx * W), int(y * H));
            cv::circle(plate, c, r, metal * 0.6, -1, cv::LINE_AA);
            cv::circle(plate, c, std::max(1, r * 2 / 3), metal, -1, cv::LINE_AA);
        }
    }
    // Truncating 0 to 4.99 gives 0 to 4 blots with nearly equal chance.
    for (int i = 0, n = int(V(0, 4.99)); i < n; ++i) {
        // The blot is painted solid on a copy and blended in at 8 to 30 %, so the characters below
        // it stay visible.
        cv::Mat layer = plate.clone();
        const cv::Point c(int(V(0, W)), int(V(0, H)));
        const cv::Size axes(std::max(1, int(V(2, 25) * scale)), std::max(1, int(V(2, 12) * scale)));
        cv::ellipse(layer, c, axes, V(0, 180), 0, 360, cv::Scalar(V(30, 90), V(40, 100), V(50, 110)), -1, cv::LINE_AA);
        const double a = V(0.08, 0.3);
        cv::addWeighted(plate, 1 - a, layer, a, 0, plate);
    }
    if (V(0, 1) < 0.35) {
        const cv::Point top(int(V(0, W)), 0), bottom(int(V(0, W)), H);
        const bool left = V(0, 1) < 0.5;
        // The corners go round the quadrilateral in order (corner, top, bottom, corner), so that
        // its outline does not cross itself.
        const std::vector<cv::Point> side = {left ? cv::Point(0, 0) : cv::Point(W, 0), top, bottom,
                                             left ? cv::Point(0, H) : cv::Point(W, H)};
        cv::Mat mask(plate.size(), CV_8UC1, cv::Scalar(0)), dark;
        cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{side}, cv::Scalar(255));
        plate.convertTo(dark, -1, V(0.5, 0.8));
        dark.copyTo(plate, mask);
    }
}

// Returns a varied copy of the ink and rewrites *box to match. g comes from the glyph cache and
// must not be altered, which is why the work starts on a clone.
cv::Mat Renderer::VaryGlyph(const cv::Mat &g, cv::Rect *box, bool shift, const cv::Size &plate)
{
    // Hides the member U on purpose of the generator: every draw in this method comes from
    // m_varyRng.
    const auto U = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(m_varyRng); };
    // Stroke weight: grow or shrink the ink by up to 3 % of the glyph's height.
    cv::Mat ink = g.clone();
    // Scene variety widens the range from 3 % to 5 %.
    const double weight = m_scenes ? 0.05 : 0.03;
    // Truncated towards zero: at 120 rows and 3 % the product stays within 3.6, so k runs from -3
    // to 3 and small glyphs often remain unchanged.
    const int k = int(U(-weight, weight) * g.rows);
    if (k != 0) {
        const cv::Mat se = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * std::abs(k) + 1, 2 * std::abs(k) + 1));
        if (k > 0) cv::dilate(ink, ink, se);
        else cv::erode(ink, ink, se);
    }
    // A small turn on a margin, then back to the ink's bounds.
    const int m = g.rows / 8;
    cv::copyMakeBorder(ink, ink, m, m, m, m, cv::BORDER_CONSTANT, cv::Scalar(0));
    const cv::Mat rot = cv::getRotationMatrix2D(cv::Point2f(ink.cols / 2.f, ink.rows / 2.f), U(-3, 3), 1.0);
    cv::warpAffine(ink, ink, rot, ink.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    // The threshold ignores the faint fringe that interpolation leaves, which would make the box
    // looser than the visible ink.
    const cv::Rect bounds = cv::boundingRect(ink > 40);
    // If erosion removed all the ink there are no bounds, and the blank image is kept so that the
    // caller still has something to resize.
    if (!bounds.empty()) ink = ink(bounds).clone();
    // Width and height stretched on their own, around the slot's centre.
    const cv::Point c = (box->tl() + box->br()) / 2;
    const int w = std::max(1, int(box->width * U(0.9, 1.1))), h = std::max(2, int(box->height * U(0.92, 1.08)));
    cv::Point off(0, 0);
    if (shift) off = cv::Point(int(U(-0.06, 0.06) * box->width), int(U(-0.06, 0.06) * box->height));
    *box = cv::Rect(c.x - w / 2 + off.x, c.y - h / 2 + off.y, w, h) & cv::Rect(cv::Point(0, 0), plate);
    return ink;
}

// Fills the area with dark and light bars, an evenly striped pattern without any text. An area
// wholly outside the image returns before anything is drawn from the generator.
void Renderer::DrawGrille(cv::Mat &img, cv::Rect r)
{
    r &= cv::Rect(0, 0, img.cols, img.rows);
    if (r.empty()) return;
    // The bar is a half or a third of the pitch: a pitch of 12 gives 6 or 4 px, and a pitch of 3
    // gives 1.
    const int pitch = I(3, 12), bar = std::max(1, pitch / I(2, 3));
    const bool vertical = I(0, 3) == 0;
    const cv::Scalar dark = cv::Scalar::all(U(10, 60)), light = cv::Scalar::all(U(120, 230));
    img(r).setTo(dark);
    for (int p = 0; p < (vertical ? r.width : r.height); p += pitch) {
        const cv::Rect b = vertical ? cv::Rect(r.x + p, r.y, bar, r.height) : cv::Rect(r.x, r.y + p, r.width, bar);
        cv::rectangle(img, b & r, light, -1);
    }
}

// Scales a car body from the plate rectangle it should surround. It starts 1.0 to 1.6 plate widths
// to the left and is at least 3.0 wide, so it reaches at least 0.4 widths past the right edge.
// Drawing clips at the image border. It must run before the plate is pasted, or it would paint
// over it.
void Renderer::DrawCarBack(cv::Mat &img, cv::Rect around)
{
    const int w = around.width, h = around.height;
    const cv::Scalar body = cv::Scalar(U(20, 235), U(20, 235), U(20, 235));
    const cv::Rect car(around.x - int(w * U(1.0, 1.6)), around.y - int(h * U(2.5, 4.5)), int(w * U(3.0, 4.2)),
                       int(h * U(4.0, 6.5)));
    cv::rectangle(img, car, body, -1);
    cv::rectangle(img, cv::Rect(car.x + car.width / 8, car.y, car.width * 3 / 4, car.height / 3),
                  cv::Scalar::all(U(10, 70)), -1);  // rear window
    const int lw = std::max(2, car.width / 7), lh = std::max(2, car.height / 8);
    for (int side = 0; side < 2; ++side) {
        const cv::Rect lamp(side ? car.x + car.width - lw - 2 : car.x + 2, car.y + car.height * 2 / 5, lw, lh);
        cv::rectangle(img, lamp, cv::Scalar(U(20, 80), U(20, 80), U(140, 240)), -1);
    }
    cv::rectangle(img, cv::Rect(car.x, car.y + car.height * 4 / 5, car.width, car.height / 5),
                  cv::Scalar::all(U(15, 90)), -1);  // bumper
    // One car in three has a grille, ending half a plate height above the plate.
    if (I(0, 2) == 0) DrawGrille(img, cv::Rect(around.x, around.y - h * 2, w, h * 3 / 2));
}

// Draws one road sign and adds the box of each digit on it to digitBoxes, so that digits outside
// any plate are known too. A box stays in the list even if something drawn later covers it.
void Renderer::DrawSign(cv::Mat &img, std::vector<cv::Rect> *digitBoxes)
{
    const int h = I(20, 160), w = int(h * U(0.8, 4.0));
    const cv::Rect r(I(0, std::max(1, img.cols - w)), I(0, std::max(1, img.rows * 2 / 3)), w, h);
    const bool round = I(0, 2) == 0;
    const cv::Scalar ground = round ? cv::Scalar::all(U(200, 250)) : cv::Scalar(U(90, 200), U(30, 140), U(0, 60));
    const cv::Scalar ink = round ? cv::Scalar::all(U(0, 50)) : cv::Scalar::all(U(200, 255));
    if (round) {
        cv::circle(img, (r.tl() + r.br()) / 2, h / 2, cv::Scalar(40, 40, 200), -1, cv::LINE_AA);
        cv::circle(img, (r.tl() + r.br()) / 2, h * 2 / 5, ground, -1, cv::LINE_AA);
    } else {
        cv::rectangle(img, r, ground, -1);
    }
    // A few characters: Hangul words and up to three digits, as on road signs.
    const int n = round ? I(2, 3) : I(2, 6);
    const int ch = round ? h / 3 : h / 3, cw = ch * 2 / 3;
    const int x0 = round ? r.x + r.width / 2 - n * cw / 2 : r.x + I(2, std::max(3, w / 6));
    const int face = I(0, m_fonts->count() - 1);
    int digits = 0;
    for (int i = 0; i < n; ++i) {
        std::string c = kSyllables6[I(0, 40)];
        bool digit = false;
        // Round signs carry digits alone, at most three. On the others each character has a one in
        // three chance of being a digit until three are reached.
        if ((round || I(0, 2) == 0) && digits < 3) {
            c = std::string(1, char('0' + I(0, 9)));
            ++digits;
            digit = true;
        }
        const cv::Rect b(x0 + i * (cw + 2), r.y + h / 2 - ch / 2, cw, ch);
        const cv::Rect bb = b & cv::Rect(0, 0, img.cols, img.rows);
        // A character that would leave the image is dropped whole: img(b) needs a box fully
        // inside, and a listed digit is thereby never cut by the border.
        if (bb.empty() || bb != b) continue;
        cv::Mat alpha;
        cv::resize(m_fonts->Glyph(face, c), alpha, b.size(), 0, 0, cv::INTER_AREA);
        img(b).setTo(ink, alpha > 128);
        if (digit) digitBoxes->push_back(b);
    }
}

// Paints from back to front: sky, buildings, road, lanes, cars, signs, loose grilles. clutter
// multiplies the counts, so 1.5 gives 9 buildings and 0 leaves the bare road with its lanes.
void Renderer::DrawRoad(cv::Mat &img, double clutter, std::vector<cv::Rect> *signDigits)
{
    const int W = img.cols, H = img.rows, horizon = int(H * U(0.3, 0.5));
    cv::rectangle(img, cv::Rect(0, 0, W, horizon), cv::Scalar::all(U(120, 240)), -1);
    // Buildings with window grids above the horizon.
    for (int i = 0, n = int(6 * clutter); i < n; ++i) {
        const int bw = I(W / 20, W / 5), bh = I(horizon / 4, horizon);
        const cv::Rect b(I(0, W), horizon - bh, bw, bh);
        cv::rectangle(img, b, cv::Scalar::all(U(40, 200)), -1);
        if (I(0, 1)) DrawGrille(img, cv::Rect(b.x + 4, b.y + 4, b.width - 8, b.height - 8));
    }
    cv::Mat asphalt(H - horizon, W, CV_8UC3, cv::Scalar::all(U(60, 120)));
    // Signed, because half of the noise is negative; the addition below saturates back to 8 bits.
    cv::Mat noise(asphalt.size(), CV_16SC3);
    // OpenCV's own generator is per thread and unseeded: draw from ours.
    cv::RNG(m_rng()).fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(U(3, 12)));
    cv::add(asphalt, noise, asphalt, cv::noArray(), CV_8UC3);
    asphalt.copyTo(img(cv::Rect(0, horizon, W, H - horizon)));
    const cv::Point vp(I(W / 3, 2 * W / 3), horizon);
    // Five lines run from the vanishing point to the bottom edge.
    for (int lane = -2; lane <= 2; ++lane) {
        const int xb = W / 2 + lane * W / 3;
        const cv::Scalar c = lane == 0 && I(0, 1) ? cv::Scalar(30, 180, 220) : cv::Scalar::all(U(180, 240));
        for (double t = 0.05; t < 1.0; t += 0.12) {
            // u is the share of the way from the vanishing point (0) to the bottom edge (1).
            // Dashes of 0.06 start every 0.12, and thickness grows from 1 px far away to 12 px at
            // t = 0.89.
            const auto at = [&](double u) { return cv::Point(int(vp.x + (xb - vp.x) * u), int(vp.y + (H - vp.y) * u)); };
            cv::line(img, at(t), at(t + 0.06), c, std::max(1, int(t * 14)), cv::LINE_AA);
        }
    }
    for (int i = 0, n = int(I(1, 4) * clutter); i < n; ++i) {
        const int pw = I(30, 200);
        DrawCarBack(img, cv::Rect(I(0, W), I(horizon, H), pw, pw / 4));
    }
    for (int i = 0, n = int(I(1, 5) * clutter); i < n; ++i) DrawSign(img, signDigits);
    for (int i = 0, n = int(I(0, 3) * clutter); i < n; ++i)
        DrawGrille(img, cv::Rect(I(0, W), I(0, H), I(20, 300), I(10, 120)));
}

// Works in place: a colour or grey image goes in, and a single-channel 8-bit image of the same
// size comes out. Light comes first, then blur, noise and JPEG, so the noise is not smoothed away
// by the blur and the compression acts on all of it.
void Renderer::Photometric(cv::Mat &img)
{
    cv::Mat light(img.size(), CV_32FC1);
    // Brightness change per pixel, measured from the centre: 0.4 / cols over half the width adds
    // at most 0.2 at the edge.
    double a = U(-0.4, 0.4) / img.cols, b = U(-0.4, 0.4) / img.rows;
    const double base = U(0.7, 1.2);
    const cv::Point2f spot(float(U(0, img.cols)), float(U(0, img.rows)));
    double spotGain = U(0, 0.4);
    const double spotR = U(0.1, 0.5) * img.cols;
    if (m_scenes) {  // harder light: steeper slopes, and a spot that may be a dark patch
        a += V(-0.3, 0.3) / img.cols;
        b += V(-0.3, 0.3) / img.rows;
        // The gain now lies between -0.4 and 0.6, and a negative one darkens the spot.
        spotGain += V(-0.4, 0.2);
    }
    for (int y = 0; y < img.rows; ++y) {
        float *l = light.ptr<float>(y);
        for (int x = 0; x < img.cols; ++x) {
            const double d2 = (x - spot.x) * (x - spot.x) + (y - spot.y) * (y - spot.y);
            l[x] = float(base + a * (x - img.cols / 2) + b * (y - img.rows / 2) + spotGain * std::exp(-d2 / (spotR * spotR)));
        }
    }
    cv::Mat f, grey;
    if (img.channels() == 3)
        cv::cvtColor(img, grey, cv::COLOR_BGR2GRAY);
    else
        grey = img;
    // Floating point lets bright values pass 255 until the final conversion saturates them, so
    // blur and noise see the unclipped light.
    grey.convertTo(f, CV_32F);
    f = f.mul(light);
    double sigma = U(0, 1.2);
    // Replaces the base value, which has been drawn from m_rng all the same so that later base
    // draws do not depend on m_scenes. The JPEG quality below is handled likewise.
    if (m_scenes && V(0, 1) < 0.25) sigma = V(0.8, 1.8);  // out of focus
    if (sigma > 0.3) cv::GaussianBlur(f, f, cv::Size(0, 0), sigma);
    if (m_scenes && V(0, 1) < 0.25) MotionBlur(f);
    cv::Mat noise(f.size(), CV_32F);
    // Drawn ahead of sd; swapping the two would change every picture made from a given seed.
    const unsigned noiseSeed = m_rng();
    double sd = U(1, 6);
    if (m_scenes) sd += V(0, 4);
    cv::RNG(noiseSeed).fill(noise, cv::RNG::NORMAL, 0, sd);
    f += noise;
    f.convertTo(img, CV_8U);
    std::vector<uchar> jpg;
    int quality = I(55, 95);
    if (m_scenes) quality = int(V(35, 95));
    cv::imencode(".jpg", img, jpg, {cv::IMWRITE_JPEG_QUALITY, quality});
    img = cv::imdecode(jpg, cv::IMREAD_GRAYSCALE);
}

// A short streak of camera or car motion: a line kernel of 3-7 px at up to
// 25 degrees from the horizontal.
void Renderer::MotionBlur(cv::Mat &f)
{
    const int len = int(V(3, 7.99));
    const double angle = V(-25, 25) * CV_PI / 180;
    cv::Mat k(len, len, CV_32F, cv::Scalar(0));
    // The streak is centred in the kernel, so the blur does not shift the picture against its
    // truth boxes: at length 7 and angle 0 it runs from (0, 3) to (6, 3).
    const cv::Point2d c((len - 1) / 2.0, (len - 1) / 2.0), d(std::cos(angle) * (len - 1) / 2.0, std::sin(angle) * (len - 1) / 2.0);
    cv::line(k, c - d, c + d, cv::Scalar(1), 1, cv::LINE_AA);
    // Weights that sum to 1 keep the overall brightness.
    k /= cv::sum(k)[0];
    cv::filter2D(f, f, -1, k);
}

// Adds to *truth without clearing it, so pass a fresh one for each picture. Plates are drawn in
// order, and an earlier one keeps its truth even if a later one covers it.
cv::Mat Renderer::Render(const RenderOptions &opt, SceneTruth *truth)
{
    cv::Mat img(opt.frame, CV_8UC3);
    DrawRoad(img, opt.clutter, &truth->signDigits);
    // An empty placeIn means the whole frame.
    const cv::Rect place = opt.placeIn.empty() ? cv::Rect(0, 0, img.cols, img.rows) : opt.placeIn;
    for (int k = 0; k < opt.plates; ++k) {
        PlateTruth p;
        // The cast relies on the four formats being numbered 0 to 3.
        p.format = opt.randomFormat ? Format(I(0, 3)) : opt.format;
        p.text = opt.text.empty() ? RandomText(p.format) : opt.text;
        p.type = TypeOf(p.format);
        // Uniform in the logarithm, so small sizes are as common as large ones by ratio: between
        // 20 and 80 px about half come out near or below 40. digitMin must be above zero.
        const double dh = std::exp(U(std::log(double(opt.digitMin)), std::log(double(opt.digitMax) + 0.99)));
        const double scale = dh / LargeHeight(p.format);
        std::vector<CharTruth> chars;
        const cv::Mat plate = DrawPlate(p.format, p.text, scale, chars, I(0, m_fonts->count() - 1));
        // Perspective: a small roll, yaw (one side shorter) and tilt.
        double roll = U(-6, 6) * CV_PI / 180, yaw = U(-0.12, 0.12), tilt = U(-0.05, 0.05);
        if (m_scenes) {
            roll += V(-4, 4) * CV_PI / 180;
            yaw += V(-0.06, 0.06);
            tilt += V(-0.03, 0.03);
        }
        const double pw = plate.cols, ph = plate.rows;
        // The centre keeps an unturned plate inside place. For a plate larger than place, the
        // max() still gives the distribution a valid range, and the plate sticks out.
        const cv::Point2f c(float(U(place.x + pw / 2, std::max(place.x + pw / 2 + 1, place.br().x - pw / 2))),
                            float(U(place.y + ph / 2, std::max(place.y + ph / 2 + 1, place.br().y - ph / 2))));
        // Corners about the plate's centre, clockwise from the top left. With yaw = 0.1 a plate
        // 100 px tall gets a left side of 110 and a right side of 90; tilt shortens or lengthens
        // the bottom edge.
        const cv::Point2f local[4] = {{float(-pw / 2), float(-ph / 2 * (1 + yaw))},
                                      {float(pw / 2), float(-ph / 2 * (1 - yaw))},
                                      {float(pw / 2 * (1 - tilt)), float(ph / 2 * (1 - yaw))},
                                      {float(-pw / 2 * (1 - tilt)), float(ph / 2 * (1 + yaw))}};
        // Must list the corners in the same order as local, since the homography pairs them by
        // index.
        const cv::Point2f src[4] = {{0, 0}, {float(pw), 0}, {float(pw), float(ph)}, {0, float(ph)}};
        cv::Point2f dst[4];
        for (int i = 0; i < 4; ++i) {
            const float x = local[i].x, y = local[i].y;
            dst[i] = c + cv::Point2f(float(x * std::cos(roll) - y * std::sin(roll)), float(x * std::sin(roll) + y * std::cos(roll)));
            p.corners[i] = dst[i];
        }
        const cv::Rect bounds = cv::boundingRect(std::vector<cv::Point2f>(dst, dst + 4));
        DrawCarBack(img, bounds);
        const cv::Matx33d H = cv::getPerspectiveTransform(src, dst);
        cv::Mat warped, mask;
        cv::warpPerspective(plate, warped, H, img.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        // The mask goes through the same homography, so the copy below takes only the plate and
        // not the black around it. Nearest-neighbour sampling keeps it at 0 or 255.
        cv::warpPerspective(cv::Mat(plate.size(), CV_8UC1, cv::Scalar(255)), mask, H, img.size(), cv::INTER_NEAREST);
        warped.copyTo(img, mask);
        for (auto &ch : chars) {
            const cv::Point2f b[4] = {Apply(H, ch.box.tl()), Apply(H, {float(ch.box.br().x), float(ch.box.y)}),
                                      Apply(H, ch.box.br()), Apply(H, {float(ch.box.x), float(ch.box.br().y)})};
            // The upright box around the four mapped corners, which on a turned plate is somewhat
            // larger than the character. It is not clipped to the frame.
            ch.box = cv::boundingRect(std::vector<cv::Point2f>(b, b + 4));
        }
        p.chars = chars;
        int hsum = 0, n = 0;
        for (const auto &ch : chars)
            if (ch.large) { hsum += ch.box.height; ++n; }
        // The mean height of the mapped boxes in whole pixels, so roll and perspective count and
        // it can differ from the drawn dh.
        p.digitHeight = n ? hsum / n : 0;
        truth->plates.push_back(p);
    }
    Photometric(img);
    return img;
}

// Draws one plate without perspective on a plain margin. Unlike Render, it overwrites *truth, and
// digitHeight is recorded as requested rather than measured.
cv::Mat Renderer::RenderPlate(Format f, const std::string &text, int digitHeight, PlateTruth *truth)
{
    truth->format = f;
    truth->text = text.empty() ? RandomText(f) : text;
    truth->type = TypeOf(f);
    truth->chars.clear();
    const double scale = digitHeight / LargeHeight(f);
    const cv::Mat plate = DrawPlate(f, truth->text, scale, truth->chars, I(0, m_fonts->count() - 1));
    // At scale 1 a New plate of 520 x 110 gets a margin of 22, so the picture is 564 x 154.
    const int m = std::max(2, plate.rows / 5);
    cv::Mat img(plate.rows + 2 * m, plate.cols + 2 * m, CV_8UC3, cv::Scalar::all(U(30, 200)));
    plate.copyTo(img(cv::Rect(m, m, plate.cols, plate.rows)));
    // The boxes come back in plate pixels and move by the same margin as the plate.
    for (auto &c : truth->chars) c.box += cv::Point(m, m);
    const float x0 = float(m), y0 = float(m), x1 = float(m + plate.cols), y1 = float(m + plate.rows);
    truth->corners[0] = {x0, y0};
    truth->corners[1] = {x1, y0};
    truth->corners[2] = {x1, y1};
    truth->corners[3] = {x0, y1};
    truth->digitHeight = digitHeight;
    Photometric(img);
    return img;
}

// Writes seven tab-separated fields, or the file name and "-" when p is null. Neither the file
// name nor the text may contain a tab. Corners are rounded to whole pixels, so reading a line back
// does not restore them exactly.
std::string TruthLine(const std::string &file, const PlateTruth *p)
{
    std::ostringstream o;
    o << file << '\t';
    if (!p) return o.str() + "-";
    o << FormatName(p->format) << '\t' << p->text << '\t' << p->type << '\t' << p->digitHeight << '\t';
    for (int i = 0; i < 4; ++i) o << (i ? "," : "") << int(std::lround(p->corners[i].x)) << ',' << int(std::lround(p->corners[i].y));
    o << '\t';
    for (size_t i = 0; i < p->chars.size(); ++i) {
        const auto &c = p->chars[i];
        o << (i ? " " : "") << c.text << ',' << c.box.x << ',' << c.box.y << ',' << c.box.width << ',' << c.box.height
          << ',' << (c.large ? 'L' : 'S');
    }
    return o.str();
}

// Reads what TruthLine writes. For a "-" line it returns true with *hasPlate false and leaves *p
// alone. When it returns false, *p and the other outputs may already be partly filled and must not
// be used.
bool ParseTruthLine(const std::string &line, std::string *file, PlateTruth *p, bool *hasPlate)
{
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string part; std::getline(ss, part, '\t');) f.push_back(part);
    if (f.size() == 2 && f[1] == "-") {
        *file = f[0];
        *hasPlate = false;
        return true;
    }
    if (f.size() != 7 || !ParseFormat(f[1], &p->format)) return false;
    *file = f[0];
    *hasPlate = true;
    p->text = f[2];
    p->type = std::atoi(f[3].c_str());
    p->digitHeight = std::atoi(f[4].c_str());
    int v[8];
    if (std::sscanf(f[5].c_str(), "%d,%d,%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]) != 8)
        return false;
    for (int i = 0; i < 4; ++i) p->corners[i] = cv::Point2f(float(v[2 * i]), float(v[2 * i + 1]));
    p->chars.clear();
    std::stringstream cs(f[6]);
    for (std::string tok; cs >> tok;) {
        // With the commas turned into spaces, "가,10,12,40,44,S" can be read field by field; the
        // spaces between characters have already been used to split the tokens.
        std::replace(tok.begin(), tok.end(), ',', ' ');
        std::stringstream ts(tok);
        CharTruth c;
        char kind = 0;
        if (!(ts >> c.text >> c.box.x >> c.box.y >> c.box.width >> c.box.height >> kind)) return false;
        // Any letter other than L reads as small.
        c.large = kind == 'L';
        p->chars.push_back(c);
    }
    return true;
}

}  // namespace platerender
