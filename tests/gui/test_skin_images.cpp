// The generated skin images and the skin-image loader: every image at the
// size and with the mark its manifest gives, buttons drawn where the screens
// take their touches, the words of each language in a face that has them.
#include "config.h"
#include "skin_language.h"
#include "skin_layout.h"
#include "skin_table.h"
#include "skin_test_util.h"
#include "touch_areas.h"

#include <QColor>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/time.h>

namespace {

// One line of the manifest. The mark is a colour with the position of its pixel in the image, and
// a position of -1,-1 means that no place was given.
struct ManifestRow {
    std::string key, file, rule;
    int width = 0, height = 0;
    QRgb mark = 0;
    int markX = -1, markY = -1;
};

// Splits each line at white space into key, file, size, mark colour, rule and mark position. A
// damaged field doesn't stop the reading: it leaves a value that the checks on the row then
// reject.
std::vector<ManifestRow> readManifest(const std::string &dir)
{
    std::vector<ManifestRow> rows;
    for (const std::string &line : readLines(dir + "/skin-manifest.txt")) {
        std::istringstream in(line);
        ManifestRow r;
        std::string size, mark, markAt;
        in >> r.key >> r.file >> size >> mark >> r.rule >> markAt;
        // Both numbers must be there. On half a match, such as "480x", sscanf has already stored
        // the 480, so both are set to -1, a size no image has.
        if (sscanf(size.c_str(), "%dx%d", &r.width, &r.height) != 2)
            r.width = r.height = -1;
        // As with the size, half a position counts as none. The point -1,-1 lies outside every
        // image, so checkSkin reports that there is no place for the mark.
        if (sscanf(markAt.c_str(), "%d,%d", &r.markX, &r.markY) != 2)
            r.markX = r.markY = -1;
        // rgb() gives the colour with its alpha at 0xff, which is why pixels are widened with
        // 0xff000000 before they are compared with it.
        r.mark = QColor(QString::fromStdString(mark)).rgb();
        rows.push_back(r);
    }
    return rows;
}

// A file that can't be opened gives an empty array, the same as an empty file.
QByteArray fileBytes(const std::string &path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The skin for the larger panel lies beside the normal build directory, under the same name with
// the panel size added.
const std::string kLarge = std::string(SKIN_BUILD_DIR) + "-800x480";

// Checks one generated skin against its own manifest, for a panel of w by h pixels. A fatal check
// leaves this function only; the calling test goes on after it.
void checkSkin(const std::string &dir, int w, int h)
{
    std::vector<ManifestRow> rows = readManifest(dir);
    // 676 image keys of the loaders and 292 overlay keys in three languages.
    ASSERT_EQ(rows.size(), 676u + 3 * 292u);
    std::set<QRgb> marks;
    // The key, black, white and the backdrop's flat colour are no image's own.
    const std::set<QRgb> fixed = {qRgb(255, 0, 8), qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(12, 17, 25)};
    for (const ManifestRow &r : rows) {
        SCOPED_TRACE(r.key);
        QImage img(QString::fromStdString(dir + "/" + r.file));
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.width(), r.width);
        EXPECT_EQ(img.height(), r.height);
        EXPECT_LE(r.width, w);
        EXPECT_LE(r.height, h);
        // Fatal, because the next line reads the pixel at this point.
        ASSERT_TRUE(img.rect().contains(r.markX, r.markY)) << "no place for the mark";
        EXPECT_EQ(img.pixel(r.markX, r.markY) | 0xff000000u, r.mark) << "the image's mark is where the manifest says";
        // The key colour 0xff0008 is qRgb(255, 0, 8). An image whose top left pixel has it counts
        // as keyed.
        const bool keyed = (img.pixel(0, 0) & 0xffffffu) == 0xff0008u;
        // The two conditions must go together: an image that isn't keyed carries its mark at 0,0,
        // and a keyed one must have it elsewhere, because its corner belongs to the key.
        EXPECT_EQ(r.markX == 0 && r.markY == 0, !keyed) << "the mark on the drawing of a keyed image only";
        EXPECT_TRUE(marks.insert(r.mark).second) << "mark used twice";
        // A mark in one of the common colours could be matched by ordinary pixels, and then
        // finding it would say nothing about which image was drawn.
        EXPECT_EQ(fixed.count(r.mark), 0u);
        EXPECT_NE(r.rule, "-") << "drawn without an art rule";
    }
}

} // namespace

TEST(GeneratedSkin, EveryImageHasItsManifestSizeAndAMarkOfItsOwn)
{
    checkSkin(SKIN_BUILD_DIR, 480, 272);
}

TEST(GeneratedSkin, TheLargerPanelGetsItsOwnSkin)
{
    checkSkin(kLarge, 800, 480);
    QImage menu(QString::fromStdString(kLarge + "/skin/homemenu/Bg.png"));
    EXPECT_EQ(menu.size(), QSize(800, 480));
    const QByteArray ini = fileBytes(kLarge + "/config.ini");
    EXPECT_NE(ini.indexOf("[lcd]\nwidth=800\nheight=480\n"), -1);
}

TEST(GeneratedSkin, SameInputSameBytes)
{
    // mkdtemp writes the finished name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/skingen.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string out = tmpl;
    // The generator runs without a display through Qt's offscreen platform. Leak detection is off
    // because, in a build with AddressSanitizer, a leak report would turn the exit status into a
    // failure.
    std::string cmd = std::string("QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 '") + SKINGEN_PATH + "' '" +
                      out + "' '" + SKIN_WORDS + "' '" + SKIN_ART + "' >/dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(fileBytes(out + "/config.ini"), fileBytes(SKIN_BUILD_DIR "/config.ini"));
    EXPECT_EQ(fileBytes(out + "/skin-manifest.txt"), fileBytes(SKIN_BUILD_DIR "/skin-manifest.txt"));
    // Fatal on the first difference, so a change that touches every image gives one message
    // instead of over a thousand. The output directory then stays in place for a look at the
    // files.
    for (const ManifestRow &r : readManifest(out))
        ASSERT_EQ(fileBytes(out + "/" + r.file), fileBytes(std::string(SKIN_BUILD_DIR) + "/" + r.file)) << r.file;
    remove_tree(out);
}

TEST_F(SkinTest, SkinImageFollowsTheFileAndResolvesThroughTheTree)
{
    EXPECT_TRUE(skinImage(QString()).isNull());
    EXPECT_TRUE(skinImage("/opt/cbb/none.png").isNull());
    const QString path = "/mnt/nand/screen.png";
    const std::string host = bp(path.toStdString());
    // The board path and the file in the test tree must be the same thing to the loader, because
    // the test writes through host and reads through path.
    EXPECT_EQ(skinUrl(path).toStdString(), host);

    QImage red(8, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(host), "PNG"));
    // This first read gives the loader its chance to keep the red picture, which the steps below
    // then try to make it show wrongly.
    EXPECT_EQ(skinImage(path).pixel(0, 0), qRgb(255, 0, 0));

    // Rewritten within the same second: the next paint shows the new file.
    QImage blue(8, 4, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(QString::fromStdString(host), "PNG"));
    struct timeval later[2];
    gettimeofday(&later[0], nullptr);
    // The new file has the same 8 by 4 pixels, and both saves may fall within one tick of the
    // clock. Moving the time two seconds ahead makes sure that the file's time differs from the
    // red one's.
    later[0].tv_sec += 2;
    later[1] = later[0];
    ASSERT_EQ(utimes(host.c_str(), later), 0);
    EXPECT_EQ(skinImage(path).pixel(0, 0), qRgb(0, 0, 255));

    remove(host.c_str());
    // A picture read before must not outlive its file.
    EXPECT_TRUE(skinImage(path).isNull());
}

namespace {

// Overlay images that no screen draws.
const std::set<std::string> kUndrawn = {
    "setupadd/Main.ExtrearLED_On.img",
    "setupadd/Main.RExtEventOn.img",
    "setupadd/Main.RExtEventOff.img",
    "setupadd/Main.RExtMotionOn.img",
    "setupadd/Main.RExtMotionOff.img",
    "setupfunc/Main.MenuTovi.img",
};

bool undrawn(const std::string &key)
{
    // The name may stand anywhere in the key, in the group as well as in the rest.
    return kUndrawn.count(key) || key.find("Plover") != std::string::npos;
}

SkinWordTable readWords()
{
    SkinWordTable words;
    QString error;
    // ASSERT can't be used in a function that returns a value, so a failed read is recorded and
    // the caller goes on with whatever the table holds.
    EXPECT_TRUE(skinReadWords(fileBytes(SKIN_WORDS), &words, &error)) << error.toStdString();
    return words;
}

// The words of every touch place the skin draws.
std::set<QString> placeWords()
{
    std::set<QString> out;
    for (const char *name : {"live", "liveFormatAlarm", "livePopupClose", "liveAutoFormat", "liveScreenCal", "menuA",
                             "menuA_KS", "menuA_OBD", "menuA_None", "menuB", "menuB_KS", "menuB_OBD", "menuB_None",
                             "corners", "setupHub", "videoColumns", "funcColumns", "lcdColumns", "addColumns",
                             "audioItems", "obdItems", "cutoffItems", "gsensorItems", "motionSens", "popupYesNo",
                             "popupOk", "listButtons", "timeButtons", "formatMain", "formatSelected", "voltSave",
                             "ksMain", "ksListButtons"}) {
        // The tables are looked up by name. An unknown name is reported, and the test of t in the
        // loop below then skips it, since EXPECT doesn't stop the function.
        const touch::Table *t = touch::named(name);
        EXPECT_NE(t, nullptr) << name;
        for (int i = 0; t && i < t->count; i++)
            if ((*t)[i].words)
                out.insert(QString::fromLatin1((*t)[i].words));
    }
    // Being a set, it holds the words that several tables share only once.
    return out;
}

} // namespace

TEST(GeneratedSkin, TheWordFileCoversEveryDrawnImageAndPlaceInFourLanguages)
{
    const SkinWordTable words = readWords();
    size_t n = 0;
    const SkinOverlayEntry *e = skinOverlayEntries(&n);
    std::vector<std::string> missing;
    for (size_t i = 0; i < n; ++i) {
        const std::string key = std::string(e[i].group) + "/" + e[i].key;
        // The key is looked up without a language suffix: one entry of the word file holds the
        // words for all four languages.
        if (!undrawn(key) && !words.contains(QString::fromStdString(key)))
            missing.push_back(key);
    }
    // The words of a touch place are themselves keys of the word file, in the same table as the
    // image keys.
    for (const QString &w : placeWords())
        if (!words.contains(w))
            missing.push_back(w.toStdString());
    EXPECT_TRUE(missing.empty()) << missing.size() << " drawn images or places without words, first "
                                 << missing.front();
    for (auto it = words.begin(); it != words.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        for (const char *lang : {"kor", "eng", "jap", "chi"})
            EXPECT_FALSE(it->in(lang).isEmpty());
    }

    // A bad line is refused with its number.
    SkinWordTable bad;
    QString error;
    EXPECT_FALSE(skinReadWords("# c\npopup/RecStart.img\tRec\tRec\tRec\n", &bad, &error));
    EXPECT_NE(error.indexOf("line 2"), -1);
    // Both lines are complete here, with a key and four words each, so the repeated key is the one
    // reason left to refuse them.
    EXPECT_FALSE(skinReadWords("a\tb\tc\td\te\na\tb\tc\td\te\n", &bad, &error)) << "a key twice";
}

// Tofu boxes ink too: every character of every language's words must be in
// the face that draws it.
TEST(GeneratedSkin, EachLanguagesWordsAreInTheFaceThatDrawsThem)
{
    // QGuiApplication keeps references to argc and argv, so they must live as long as the
    // application object. All three are static for that reason.
    static int argc = 1;
    static char name[] = "skin-test";
    static char *argv[] = {name, nullptr};
    // Has to come before the application object, whose constructor picks the platform.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(argc, argv);
    const QStringList families = QFontDatabase().families();
    const std::pair<const char *, const char *> faces[] = {
        {"kor", "Noto Sans CJK KR"}, {"jap", "Noto Sans CJK JP"}, {"chi", "Noto Sans CJK SC"}, {"eng", "DejaVu Sans"}};
    const SkinWordTable words = readWords();
    for (const auto &face : faces) {
        SCOPED_TRACE(face.first);
        // Fatal, because Qt silently puts another font in place of a missing one, and the checks
        // below would then describe the wrong face.
        ASSERT_TRUE(families.contains(face.second)) << face.second << " is not installed";
        QFont f(face.second);
        f.setPixelSize(16);
        const QFontMetrics m(f);
        for (auto it = words.begin(); it != words.end(); ++it) {
            // toUcs4 joins surrogate pairs, so a character beyond U+FFFF is checked as one code
            // point and not as two halves that no font has.
            for (const uint c : it->in(face.first).toUcs4()) {
                EXPECT_TRUE(c == ' ' || m.inFontUcs4(c))
                    << it.key().toStdString() << ": U+" << std::hex << c << " is not in " << face.second;
            }
        }
    }
}

namespace {

// The grey level of an image drawn at (ox, oy), at a screen point.
struct Lightness {
    // Only a reference, so the image must outlive this object.
    const QImage &img;
    int ox, oy;
    // Takes screen coordinates and moves them into the image: with the image at 20,86, the screen
    // point 25,90 reads pixel 5,4. The point must lie within the image.
    int operator()(int x, int y) const { return qGray(img.pixel(x - ox, y - oy)); }
};

// How an image shows a touch table's places: as lit tiles (inside the tile
// is lit above the backdrop, just left of it and just below it the backdrop
// shows, where the image reaches there) or as empty
// fields (the field's border runs along the place's edge, lighter than the
// ground just outside it).
enum class Drawn { Tiles, Fields };

// Compares one image with the areas of one touch table. The table is in screen coordinates, and
// ox,oy is the screen position of the image's top left corner. The checks compare grey levels with
// a margin of 8, so the art may change its colours as long as the edges stay in place.
void expectPlaces(const char *image, const touch::Table &t, int ox, int oy, Drawn how = Drawn::Tiles)
{
    SCOPED_TRACE(image);
    const QImage img(QString::fromStdString(std::string(SKIN_BUILD_DIR) + "/skin/" + image));
    ASSERT_FALSE(img.isNull());
    const Lightness light{img, ox, oy};
    for (int i = 0; i < t.count; i++) {
        const touch::Area &a = t[i];
        const int cx = (a.x0 + a.x1) / 2, cy = (a.y0 + a.y1) / 2;
        if (how == Drawn::Fields) {
            // Compares a point on the border with one two pixels outside it, at half the height of
            // the place. The right and top edges are done the same way.
            EXPECT_GT(light(a.x0, cy), light(a.x0 - 2, cy) + 8) << "field " << i << ": no left edge at its place";
            EXPECT_GT(light(a.x1, cy), light(a.x1 + 2, cy) + 8) << "field " << i << ": no right edge at its place";
            EXPECT_GT(light(cx, a.y0), light(cx, a.y0 - 2) + 8) << "field " << i << ": no top edge at its place";
            continue;
        }
        // Samples five pixels in from the tile's left edge, at mid height. If the area starts left
        // of the image, the image's own edge is used instead: with ox = 20 and x0 = 0 the sample
        // is at 20 + 4 + 5 = 29, which is column 9 of the image.
        const int inside = light(std::max(a.x0, ox + 4) + 5, cy);
        EXPECT_GT(inside, 36) << "tile " << i << " not drawn at its place";
        // Left of the tile there must be image to look at. A tile that starts at the image's edge,
        // or at most one pixel from it, has no backdrop worth sampling there.
        if (a.x0 - ox >= 2) {
            EXPECT_LT(light(a.x0 - 1, cy) + 8, inside) << "tile " << i << " reaches left of its place";
        }
        // The row two pixels below the tile must still be inside the image. For tiles that run
        // down to the bottom this check falls away.
        if (a.y1 + 2 < oy + img.height()) {
            EXPECT_LT(light(cx, a.y1 + 2) + 8, inside) << "tile " << i << " reaches below its place";
        }
    }
}

} // namespace

// The video shows only through the exact key: a keyed image's edges are
// either the key or the drawing, never a blend of the two (a fringe).
TEST(GeneratedSkin, KeyedImagesHaveNoEdgesBlendedWithTheKey)
{
    // Collects the rule names, the first tab-separated column, of the art lines where "keyed"
    // follows a space or a tab. The manifest rows name these rules, which links each image to how
    // it was drawn.
    std::set<std::string> keyedRules;
    for (const std::string &line : readLines(SKIN_ART))
        if (line.find(" keyed") != std::string::npos || line.find("\tkeyed") != std::string::npos)
            keyedRules.insert(line.substr(0, line.find('\t')));
    int images = 0;
    for (const ManifestRow &r : readManifest(SKIN_BUILD_DIR)) {
        if (!keyedRules.count(r.rule))
            continue;
        SCOPED_TRACE(r.key);
        ++images;
        const QImage img = QImage(QString::fromStdString(std::string(SKIN_BUILD_DIR) + "/" + r.file))
                               .convertToFormat(QImage::Format_RGB32);
        int key = 0, fringe = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y) & 0xffffff;
                key += p == 0xff0008;
                // Counts strongly red pixels that aren't the exact key. Key blended at 60 percent
                // over black, for example, gives about (153, 0, 5): red is at least 128 while
                // green and blue stay under 64.
                fringe += p != 0xff0008 && qRed(p) >= 128 && qGreen(p) < 64 && qBlue(p) < 64;
            }
        EXPECT_GT(key, 0) << "no key: the video never shows around it";
        EXPECT_EQ(fringe, 0);
        // The mark sits on the drawing, never as a dot of its own on the video.
        int drawnBeside = 0;
        for (QPoint d : {QPoint(1, 0), QPoint(0, 1), QPoint(-1, 0), QPoint(0, -1)}) {
            const QPoint n = QPoint(r.markX, r.markY) + d;
            // A neighbour outside the image is skipped before its pixel is read. One neighbour of
            // the four in any colour but the key is enough to tie the mark to the drawing.
            drawnBeside += img.rect().contains(n) && (img.pixel(n) & 0xffffffu) != 0xff0008u;
        }
        EXPECT_GT(drawnBeside, 0) << "the mark at " << r.markX << "," << r.markY << " stands alone on the key";
    }
    // If the art file changed so that no rule matched above, the loop would check nothing and
    // pass; this count prevents that.
    EXPECT_GT(images, 10);
}

TEST(GeneratedSkin, ButtonsAreDrawnWhereTheScreensTakeTheirTouches)
{
    // One background serves both touch tables here, so its tiles must fit each of them.
    expectPlaces("homemenu/Bg.png", touch::menuA, 0, 0);
    expectPlaces("homemenu/Bg.png", touch::menuA_OBD, 0, 0);
    expectPlaces("homemenu_eng/Bg_KS.png", touch::menuA_KS, 0, 0);
    // The last two numbers are where the image stands on the screen. This menu starts at row 74,
    // so a place at row 80 is looked for in row 6 of the image.
    expectPlaces("setupmain/Menu.png", touch::setupHub, 0, 74);
    expectPlaces("setupmain/BackHome.png", touch::corners, 0, 0);
    expectPlaces("setupadd/Main.Menu.png", touch::addColumns, 20, 86);
    expectPlaces("playlist_jap/list.bg.png", touch::listButtons, 0, 0);
    expectPlaces("timesetting_chi/bg.png", touch::timeButtons, 0, 0);
    expectPlaces("timesetting/bg.png", touch::timeFields, 0, 0, Drawn::Fields);
    expectPlaces("setupfunc/Motion.Menu_En.png", touch::motionCells, 32, 67, Drawn::Fields);
    expectPlaces("ks5078/Del_Menu.png", touch::ksDelFolders, 83, 86);
}

// The speed-camera warning as the live view lays it out at the fixed
// offsets of each panel (frame centred 18 px up): picture, sign and the
// distance text stand one under the other inside the frame, and the text
// has a light strip under it (it is drawn black).
TEST(GeneratedSkin, TheSpeedCameraWarningFitsItsOffsetsOnBothPanels)
{
    struct Panel {
        std::string dir;
        int w, h;
        QPoint picture, sign;
        // Measured from the top of the frame. A frame 180 high would put the text at 120 on the
        // small panel, and one 300 high at 226 on the large one.
        int textTop(int frameH) const { return w == 800 ? frameH - 74 : 2 * frameH / 3; }
        int textH() const { return w == 800 ? 32 : 24; }
    };
    const Panel panels[] = {{SKIN_BUILD_DIR, 480, 272, {36, 42}, {45, 72}}, {kLarge, 800, 480, {60, 71}, {75, 120}}};
    for (const Panel &pn : panels) {
        SCOPED_TRACE(pn.dir);
        auto image = [&](const char *name) {
            return QImage(QString::fromStdString(pn.dir + "/skin/preview/" + name + ".png"));
        };
        const QImage frame = image("ONGPS_R_1"), picture = image("ONGPS_1_0"), sign = image("ONGPS_L_50");
        ASSERT_FALSE(frame.isNull() || picture.isNull() || sign.isNull());
        // Centred on the panel, then 18 up. On the small panel a frame of 200 by 180 would start
        // at x = 240 - 100 = 140 and y = 136 - 90 - 18 = 28.
        const QRect f(pn.w / 2 - frame.width() / 2, pn.h / 2 - frame.height() / 2 - 18, frame.width(), frame.height());
        const QRect pic(f.topLeft() + pn.picture, picture.size()), sg(f.topLeft() + pn.sign, sign.size());
        const QRect text(f.x(), f.y() + pn.textTop(f.height()), f.width(), pn.textH());
        EXPECT_TRUE(QRect(0, 0, pn.w, pn.h).contains(f));
        for (const QRect &r : {pic, sg, text})
            EXPECT_TRUE(f.contains(r));
        // QRect::bottom() is the last row inside the rectangle. The picture's last row may
        // therefore fall on the sign's first, while the text has to start below the sign's last
        // row.
        EXPECT_LE(pic.bottom(), sg.top()) << "the picture runs into the sign";
        EXPECT_LT(sg.bottom(), text.top()) << "the distance is written over the sign";
        // Turned from screen coordinates back into the frame's own, because the pixel is read from
        // the frame image.
        const QPoint mid = text.center() - f.topLeft();
        EXPECT_GT(qGray(frame.pixel(mid)), 128) << "black distance text on a dark ground";
    }
}

TEST_F(SkinTest, EachLanguageShowsItsOwnPictures)
{
    std::map<std::string, QRgb> mark;
    for (const ManifestRow &r : readManifest(SKIN_BUILD_DIR))
        mark[r.key] = r.mark;
    struct Lang {
        const char *suffix;
        void (*load)();
    };
    const Lang langs[] = {{"", GetConfig}, {"_eng", GetEnglishConfig}, {"_jap", GetJapaneseConfig},
                          {"_chi", GetMandarinChineseConfig}};
    std::set<QByteArray> seen;
    for (const Lang &l : langs) {
        SCOPED_TRACE(l.suffix);
        // Each round starts from the base records, so a picture that the language fails to replace
        // shows up as the base one and not as that of the language before.
        GetConfig();
        l.load();
        const std::pair<const QString *, std::string> pictures[] = {
            {&gForcedFormat.SdFormat_End.img, std::string("forcedformat") + l.suffix + "/SdFormat_End.img"},
            {&gHomeMenu.Bg.img, std::string("homemenu") + l.suffix + "/Bg.img"}};
        for (const auto &pic : pictures) {
            QImage img = skinImage(*pic.first);
            ASSERT_FALSE(img.isNull()) << pic.first->toStdString();
            ASSERT_EQ(img.size(), QSize(480, 272));
            // The pixel at 0,0 holds the mark of an image that isn't keyed. Matching it with the
            // manifest entry for this language's group proves that the right file was loaded.
            EXPECT_EQ(img.pixel(0, 0) | 0xff000000u, mark.at(pic.second));
            // The words differ: the middle of the picture is a language's own.
            const QImage middle = img.copy(40, 100, 400, 110);
            QByteArray bytes(reinterpret_cast<const char *>(middle.constBits()), int(middle.sizeInBytes()));
            // The set is kept across all languages and both pictures, so the eight middles must
            // all differ from one another.
            EXPECT_TRUE(seen.insert(bytes).second) << "the same words as another language";
        }
    }
}

// Every picture of the skin drawn in every language: the cache keeps to its
// bound (it would hold over a hundred megabytes), and a picture it let go is
// read again whole.
TEST_F(SkinTest, TheImageCacheKeepsToItsBound)
{
    // The first entry does nothing, which leaves the base records of GetConfig in place as the
    // first language.
    void (*const languages[])() = {[] {}, GetEnglishConfig, GetJapaneseConfig, GetMandarinChineseConfig};
    size_t n = 0;
    const SkinLoader *loaders = skinLoaders(&n);
    qint64 drawn = 0;
    for (auto language : languages) {
        GetConfig();
        language();
        for (size_t i = 0; i < n; ++i)
            for (size_t k = 0; k < loaders[i].count; ++k)
                if (const QString *path = loaders[i].fields[k].text)
                    drawn += skinImage(*path).sizeInBytes();
        // Checked after each language, so the bound must hold while the cache is under load and
        // not just at the end.
        EXPECT_LE(skinImageCacheBytes(), (qint64)SKIN_IMAGE_CACHE_BYTES);
    }
    // Shows that the pictures couldn't all have been kept, which is what gives the check on the
    // bound its meaning.
    EXPECT_GT(drawn, 10 * (qint64)SKIN_IMAGE_CACHE_BYTES) << "the skin is far larger than the bound";
    // A cache that kept nothing would also stay within its bound. Being more than half full shows
    // that pictures are really held.
    EXPECT_GT(skinImageCacheBytes(), (qint64)SKIN_IMAGE_CACHE_BYTES / 2) << "the bound is used";
    GetConfig();
    const QString first = gCommonIcon.SetupBg.img;
    ASSERT_FALSE(first.isEmpty());
    // Compares the loader's picture with the file read directly by QImage, pixel for pixel, after
    // all the languages have passed through the cache.
    EXPECT_EQ(skinImage(first), QImage(skinUrl(first)));
}
