// platerender: synthetic plates on road scenes with their truth.
//
//   platerender --out DIR [--count N] [--seed S] [--mode frame|region|plate]
//               [--size WxH] [--format F|mixed] [--digits MIN-MAX]
//               [--empty-share P] [--fonts train|heldout|all|wide]
//   platerender --image FILE [--text T] [--format F] [--size WxH]
//               [--digits MIN-MAX] [--seed S] [--empty]
//
// The first form writes DIR/NNNNNN.png and DIR/truth.txt; the second writes
// one whole frame (for the simulated camera) and prints its truth line.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include "PlateRender.h"

using namespace platerender;

namespace {

// Settings for both forms of the command line. The folder form reads count, mode and emptyShare;
// the single-image form reads empty instead. Exactly one of out and image is set once Parse
// succeeds, and main picks the form by it.
struct Args {
    std::string out, image, mode = "region", format = "mixed", text;
    FontSet fonts = FontSet::Train;
    int count = 10, dmin = 18, dmax = 54;
    unsigned seed = 1;
    double emptyShare = 0.0;
    cv::Size size{1920, 1080};
    bool empty = false;
};

// Returns 2 so that callers can end with it directly; failures while drawing or writing exit with
// 1.
int Usage()
{
    std::fprintf(stderr,
                 "usage: platerender --out DIR [--count N] [--seed S] [--mode frame|region|plate] [--size WxH]\n"
                 "                   [--format new|oldwhite|oldgreen|oldgreen-noregion|mixed] [--digits MIN-MAX]\n"
                 "                   [--empty-share P] [--fonts train|heldout|all|wide]\n"
                 "       platerender --image FILE [--text T] [--format F] [--size WxH] [--digits MIN-MAX]\n"
                 "                   [--seed S] [--empty]\n");
    return 2;
}

// Fills a from the options, a later one overriding an earlier. The format name is only stored
// here; Options checks it.
bool Parse(int argc, char **argv, Args *a)
{
    for (int i = 1; i < argc; ++i) {
        const std::string k = argv[i];
        // Handled before a value is fetched, since this option has none: otherwise it would
        // swallow the next argument, or fail as the last one.
        if (k == "--empty") { a->empty = true; continue; }
        if (i + 1 >= argc) return false;
        const std::string v = argv[++i];
        if (k == "--out") a->out = v;
        else if (k == "--image") a->image = v;
        else if (k == "--count") a->count = std::atoi(v.c_str());
        else if (k == "--seed") a->seed = unsigned(std::strtoul(v.c_str(), nullptr, 10));
        else if (k == "--mode") a->mode = v;
        else if (k == "--format") a->format = v;
        else if (k == "--text") a->text = v;
        else if (k == "--fonts") { if (!ParseFontSet(v, &a->fonts)) return false; }
        else if (k == "--empty-share") a->emptyShare = std::atof(v.c_str());
        else if (k == "--size") { if (std::sscanf(v.c_str(), "%dx%d", &a->size.width, &a->size.height) != 2) return false; }
        else if (k == "--digits") { if (std::sscanf(v.c_str(), "%d-%d", &a->dmin, &a->dmax) != 2) return false; }
        else return false;
    }
    // Equal emptiness means that both targets were given or neither.
    if (a->out.empty() == a->image.empty()) return false;
    // The digit order matters later: RenderOne takes a remainder by dmax - dmin + 1, which must be
    // at least 1.
    if (a->dmin < 4 || a->dmax < a->dmin || a->size.width < 64 || a->size.height < 64 || a->count < 0) return false;
    return a->mode == "frame" || a->mode == "region" || a->mode == "plate";
}

// Leaves plates and placeIn to the caller. False means a format name that is neither "mixed" nor
// known to ParseFormat.
bool Options(const Args &a, RenderOptions *o)
{
    o->frame = a.size;
    o->digitMin = a.dmin;
    o->digitMax = a.dmax;
    o->text = a.text;
    o->randomFormat = a.format == "mixed";
    return o->randomFormat || ParseFormat(a.format, &o->format);
}

int SingleImage(const Args &a)
{
    RenderOptions o;
    // A fixed text needs a named format, and since "mixed" is the default, --text requires
    // --format here.
    if (!Options(a, &o) || (o.randomFormat && !a.text.empty())) return Usage();
    o.plates = a.empty ? 0 : 1;
    Renderer r(a.fonts, a.seed);
    SceneTruth t;
    const cv::Mat img = r.Render(o, &t);
    if (!cv::imwrite(a.image, img)) {
        std::fprintf(stderr, "cannot write %s\n", a.image.c_str());
        return 1;
    }
    std::printf("%s\n", TruthLine(a.image, t.plates.empty() ? nullptr : &t.plates[0]).c_str());
    return 0;
}

// Region mode: a 1920 x 1080 frame with the plate inside a pass's window,
// written as the region copy the recogniser receives.
cv::Mat RenderOne(Renderer &r, const Args &a, bool empty, SceneTruth *t)
{
    RenderOptions o;
    // The result can be ignored because main has already run the same check on the same arguments.
    Options(a, &o);
    o.plates = empty ? 0 : 1;
    if (a.mode == "plate") {
        PlateTruth p;
        Format f = o.randomFormat ? Format(r.rng()() % 4) : o.format;
        // Both ends are included: with 18-54 the remainder is 0 to 36, giving heights 18 to 54.
        const int h = a.dmin + int(r.rng()() % unsigned(a.dmax - a.dmin + 1));
        cv::Mat img = r.RenderPlate(f, a.text, h, &p);
        t->plates.push_back(p);
        return img;
    }
    if (a.mode == "frame") return r.Render(o, t);
    // Replaces any --size, because the region and window are fixed in coordinates of this frame.
    o.frame = cv::Size(1920, 1080);
    const cv::Rect region = RegionOfFrame(), win = WindowInRegion();
    // The window is relative to the region, so the region's origin is added to get frame
    // coordinates.
    o.placeIn = cv::Rect(region.x + win.x, region.y + win.y, win.width, win.height);
    const cv::Mat frame = r.Render(o, t);
    // Moves the plate truth into the cropped image's coordinates: with the region at (320, 360), a
    // corner at (500, 400) becomes (180, 40).
    for (auto &p : t->plates) {
        for (auto &c : p.corners) c -= cv::Point2f(float(region.x), float(region.y));
        for (auto &c : p.chars) c.box -= region.tl();
    }
    // The clone has its own pixels; a bare sub-matrix would keep the whole frame's buffer alive.
    return frame(region).clone();
}

}  // namespace

int main(int argc, char **argv)
{
    Args a;
    if (!Parse(argc, argv, &a)) return Usage();
    try {
        if (!a.image.empty()) return SingleImage(a);
        RenderOptions check;
        // Checked before truth.txt is opened, so a bad format name does not truncate an existing
        // file.
        if (!Options(a, &check)) return Usage();
        std::ofstream truth(a.out + "/truth.txt");
        if (!truth) {
            std::fprintf(stderr, "cannot write %s/truth.txt (does the folder exist?)\n", a.out.c_str());
            return 1;
        }
        for (int i = 0; i < a.count; ++i) {
            // One renderer per image: image i is the same whatever the count.
            Renderer r(a.fonts, a.seed * 1000003u + unsigned(i));
            // Drawn even when the share is 0, so the generator stands at the same point whatever
            // the share. The draw is below 1, hence 0 gives no empty scenes and 1 gives only empty
            // ones.
            const bool empty = std::uniform_real_distribution<double>(0, 1)(r.rng()) < a.emptyShare;
            SceneTruth t;
            const cv::Mat img = RenderOne(r, a, empty, &t);
            char name[32];
            std::snprintf(name, sizeof name, "%06d.png", i);
            if (!cv::imwrite(a.out + "/" + name, img)) {
                std::fprintf(stderr, "cannot write %s/%s\n", a.out.c_str(), name);
                return 1;
            }
            // An image without plates still gets a line, so each written image appears in the
            // truth file, under its bare name without the folder.
            if (t.plates.empty()) truth << TruthLine(name, nullptr) << '\n';
            for (const auto &p : t.plates) truth << TruthLine(name, &p) << '\n';
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "platerender: %s\n", e.what());
        return 1;
    }
    return 0;
}
