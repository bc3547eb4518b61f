// The generated skin images and the skin-image loader.
#include "config.h"
#include "gui_fixture.h"
#include "skin_language.h"
#include "skin_layout.h"
#include "skin_table.h"
#include "skin_test_util.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QHash>
#include <QImage>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/time.h>

namespace {

struct ManifestRow {
    std::string key, file;
    int width = 0, height = 0;
    QColor color;
};

std::vector<ManifestRow> readManifest(const std::string &dir)
{
    std::vector<ManifestRow> rows;
    for (const std::string &line : readLines(dir + "/skin-manifest.txt")) {
        std::istringstream in(line);
        ManifestRow r;
        std::string size, color;
        in >> r.key >> r.file >> size >> color;
        if (sscanf(size.c_str(), "%dx%d", &r.width, &r.height) != 2)
            r.width = r.height = -1;
        r.color = QColor(QString::fromStdString(color));
        rows.push_back(r);
    }
    return rows;
}

QRgb dominantColor(const QImage &image)
{
    QHash<QRgb, int> count;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++count[image.pixel(x, y) | 0xff000000u];
    QRgb best = 0;
    int most = -1;
    for (auto it = count.begin(); it != count.end(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return best;
}

QByteArray fileBytes(const std::string &path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(GeneratedSkin, EveryImageHasItsManifestSizeAndAColourOfItsOwn)
{
    std::vector<ManifestRow> rows = readManifest(SKIN_BUILD_DIR);
    // 676 image keys of the loaders and 292 overlay keys in three languages.
    ASSERT_EQ(rows.size(), 676u + 3 * 292u);
    std::set<QRgb> colours;
    const std::set<QRgb> fixed = {qRgb(255, 0, 8), qRgb(0, 0, 0), qRgb(255, 255, 255)};
    for (const ManifestRow &r : rows) {
        SCOPED_TRACE(r.key);
        QImage img(QString::fromStdString(std::string(SKIN_BUILD_DIR) + "/" + r.file));
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.width(), r.width);
        EXPECT_EQ(img.height(), r.height);
        EXPECT_LE(r.width, 480);
        EXPECT_LE(r.height, 272);
        EXPECT_EQ(dominantColor(img), r.color.rgb());
        EXPECT_TRUE(colours.insert(r.color.rgb()).second) << "colour used twice";
        EXPECT_EQ(fixed.count(r.color.rgb()), 0u);
    }
}

TEST(GeneratedSkin, SameInputSameBytes)
{
    char tmpl[] = "/tmp/skingen.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string out = tmpl;
    std::string cmd = std::string("QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 '") + SKINGEN_PATH + "' '" + out + "' '" + SKIN_WORDS + "' >/dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(fileBytes(out + "/config.ini"), fileBytes(SKIN_BUILD_DIR "/config.ini"));
    EXPECT_EQ(fileBytes(out + "/skin-manifest.txt"), fileBytes(SKIN_BUILD_DIR "/skin-manifest.txt"));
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
    EXPECT_EQ(skinUrl(path).toStdString(), host);

    QImage red(8, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(host), "PNG"));
    EXPECT_EQ(skinImage(path).pixel(0, 0), qRgb(255, 0, 0));

    // Rewritten within the same second: the next paint shows the new file.
    QImage blue(8, 4, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(QString::fromStdString(host), "PNG"));
    struct timeval later[2];
    gettimeofday(&later[0], nullptr);
    later[0].tv_sec += 2;
    later[1] = later[0];
    ASSERT_EQ(utimes(host.c_str(), later), 0);
    EXPECT_EQ(skinImage(path).pixel(0, 0), qRgb(0, 0, 255));

    remove(host.c_str());
    EXPECT_TRUE(skinImage(path).isNull());
}

namespace {

// Overlay images that no screen draws: they carry their key name only.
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
    return kUndrawn.count(key) || key.find("Plover") != std::string::npos;
}

} // namespace

// Every picture of the skin drawn in every language: the cache keeps to its
// bound (it would hold over a hundred megabytes), and a picture it let go is
// read again whole.
TEST_F(SkinTest, TheImageCacheKeepsToItsBound)
{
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
        EXPECT_LE(skinImageCacheBytes(), (qint64)SKIN_IMAGE_CACHE_BYTES);
    }
    EXPECT_GT(drawn, 10 * (qint64)SKIN_IMAGE_CACHE_BYTES) << "the skin is far larger than the bound";
    EXPECT_GT(skinImageCacheBytes(), (qint64)SKIN_IMAGE_CACHE_BYTES / 2) << "the bound is used";
    GetConfig();
    const QString first = gCommonIcon.SetupBg.img;
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(skinImage(first), QImage(skinUrl(first)));
}

TEST(GeneratedSkin, TheWordFileCoversEveryDrawnOverlayImageInThreeLanguages)
{
    SkinWordTable words;
    QString error;
    ASSERT_TRUE(skinReadWords(fileBytes(SKIN_WORDS), &words, &error)) << error.toStdString();
    size_t n = 0;
    const SkinOverlayEntry *e = skinOverlayEntries(&n);
    std::set<QString> overlayKeys;
    std::vector<std::string> missing;
    for (size_t i = 0; i < n; ++i) {
        const std::string key = std::string(e[i].group) + "/" + e[i].key;
        overlayKeys.insert(QString::fromStdString(key));
        if (!undrawn(key) && !words.contains(QString::fromStdString(key)))
            missing.push_back(key);
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " drawn images without words, first " << missing.front();
    for (auto it = words.begin(); it != words.end(); ++it)
        EXPECT_TRUE(overlayKeys.count(it.key())) << it.key().toStdString() << " is no overlay key";

    // A bad line is refused with its number.
    SkinWordTable bad;
    EXPECT_FALSE(skinReadWords("# c\npopup/RecStart.img\tRec\tRec\n", &bad, &error));
    EXPECT_NE(error.indexOf("line 2"), -1);
    EXPECT_FALSE(skinReadWords("a\tb\tc\td\na\tb\tc\td\n", &bad, &error)) << "a key twice";
}

// The Japanese and Chinese words are drawn with the Noto CJK faces: without
// them each character would be a box, which inks a picture just as well.
TEST(GeneratedSkin, TheCjkFacesHoldEveryCharacterOfTheirWords)
{
    SkinWordTable words;
    QString error;
    ASSERT_TRUE(skinReadWords(fileBytes(SKIN_WORDS), &words, &error)) << error.toStdString();
    guiApp();
    const QStringList families = QFontDatabase().families();
    struct Face {
        const char *family;
        QString SkinWords::*text;
    } faces[] = {{"Noto Sans CJK JP", &SkinWords::jap}, {"Noto Sans CJK SC", &SkinWords::chi}};
    for (const Face &f : faces) {
        ASSERT_TRUE(families.contains(f.family)) << f.family << " is not installed (fonts-noto-cjk)";
        const QRawFont raw = QRawFont::fromFont(QFont(f.family));
        ASSERT_EQ(raw.familyName(), f.family);
        for (auto it = words.begin(); it != words.end(); ++it)
            for (QChar c : it.value().*f.text) {
                if (!c.isSpace()) {
                    EXPECT_TRUE(raw.supportsCharacter(c))
                        << f.family << " lacks U+" << std::hex << c.unicode() << " of " << it.key().toStdString();
                }
            }
    }
}

TEST_F(SkinTest, EachLanguageShowsItsOwnForcedFormatAndMenuPictures)
{
    std::map<std::string, QRgb> colour;
    for (const ManifestRow &r : readManifest(SKIN_BUILD_DIR))
        colour[r.key] = r.color.rgb();
    struct Lang {
        const char *suffix;
        void (*load)();
    };
    const Lang langs[] = {{"", GetConfig}, {"_eng", GetEnglishConfig}, {"_jap", GetJapaneseConfig},
                          {"_chi", GetMandarinChineseConfig}};
    std::set<QRgb> seen;
    for (const Lang &l : langs) {
        SCOPED_TRACE(l.suffix);
        GetConfig();
        l.load();
        const std::pair<const QString *, std::string> pictures[] = {
            {&gForcedFormat.SdFormat_End.img, std::string("forcedformat") + l.suffix + "/SdFormat_End.img"},
            {&gHomeMenu.Bg.img, std::string("homemenu") + l.suffix + "/Bg.img"}};
        for (const auto &pic : pictures) {
            QImage img = skinImage(*pic.first);
            ASSERT_FALSE(img.isNull()) << pic.first->toStdString();
            ASSERT_EQ(img.size(), QSize(480, 272));
            EXPECT_EQ(dominantColor(img), colour.at(pic.second));
            EXPECT_TRUE(seen.insert(dominantColor(img)).second) << "colour shared with another language";
            if (*l.suffix) {
                // The words lie in the middle of the picture, away from the key name,
                // on the picture's own colour.
                QImage middle = img.copy(0, 100, 480, 72);
                EXPECT_EQ(dominantColor(middle), colour.at(pic.second));
                int inked = 0;
                for (int y = 0; y < middle.height(); ++y)
                    for (int x = 0; x < middle.width(); ++x)
                        inked += (middle.pixel(x, y) | 0xff000000u) != colour.at(pic.second);
                EXPECT_GT(inked, 200) << "no words drawn";
            }
        }
    }
}
