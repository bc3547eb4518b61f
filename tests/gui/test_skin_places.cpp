// Each screen in the window with the generated skin: every image found on
// the screen by its mark (the pixel the manifest gives it, with its
// neighbours) stands where its drawing in the skin was made for, so a drawn
// button is where the screen takes its touch.
#include "window_fixture.h"

#include "config.h"
#include "skin_test_util.h"
#include "touch_areas.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>
#include <deque>
#include <map>
#include <sstream>

namespace {

struct Placed {
    std::string key;
    QPoint at;    // where the art drew it for
    QImage image; // the file itself
    QPoint mark;  // where the file holds its mark
};

// The art table's places "x,y,w,h" by rule, for the kinds whose drawing
// stands for touch places or fixed fields (backdrops, tiles, pages,
// titles); the small pictures the screens draw at several places (values,
// checks, gauges) are left out.
std::map<std::string, QPoint> artPlaces()
{
    std::map<std::string, QPoint> out;
    for (const std::string &line : readLines(SKIN_ART)) {
        std::istringstream in(line);
        std::string rule, place, kind;
        std::getline(in, rule, '\t');
        std::getline(in, place, '\t');
        std::getline(in, kind, '\t');
        if (kind != "backdrop" && kind != "tile" && kind != "page" && kind != "title")
            continue;
        int x, y, w, h, i;
        char table[32];
        if (sscanf(place.c_str(), "%d,%d,%d,%d", &x, &y, &w, &h) == 4) {
            out.emplace(rule, QPoint(x, y));
        } else if (sscanf(place.c_str(), "%31[A-Za-z_]:%d", table, &i) == 2) {
            const touch::Table *t = touch::named(table);
            if (t && i >= 0 && i < t->count)
                out.emplace(rule, QPoint((*t)[i].x0, (*t)[i].y0));
        }
    }
    return out;
}

// The default skin's images that have such a place, by their mark and by
// the pixel of each corner.
struct Corner {
    const Placed *image;
    QPoint offset; // of the corner's 3x3 patch in the image
};

class SkinIndex {
public:
    SkinIndex()
    {
        const std::map<std::string, QPoint> places = artPlaces();
        for (const std::string &line : readLines(std::string(SKIN_BUILD_DIR) + "/skin-manifest.txt")) {
            std::istringstream in(line);
            std::string key, file, size, mark, rule, markAt;
            in >> key >> file >> size >> mark >> rule >> markAt;
            int mx = 0, my = 0;
            sscanf(markAt.c_str(), "%d,%d", &mx, &my);
            const auto p = places.find(rule);
            if (p == places.end() || key.find('_') < key.find('/')) // one language: the default skin's
                continue;
            QImage img = QImage(QString::fromStdString(std::string(SKIN_BUILD_DIR) + "/" + file))
                             .convertToFormat(QImage::Format_RGB32);
            if (img.width() >= 3 && img.height() >= 3)
                images_.push_back(Placed{key, p->second, img, QPoint(std::min(mx, img.width() - 3),
                                                                     std::min(my, img.height() - 3))});
        }
        for (const Placed &pl : images_) {
            const int r = pl.image.width() - 3, b = pl.image.height() - 3;
            corners_.emplace(pl.image.pixel(pl.mark) | 0xff000000u, Corner{&pl, pl.mark});
            for (QPoint o : {QPoint(r, 0), QPoint(0, b), QPoint(r, b)})
                if (varies(pl.image, o))
                    corners_.emplace(pl.image.pixel(o) | 0xff000000u, Corner{&pl, o});
        }
    }
    size_t size() const { return images_.size(); }

    // Each image a corner of which shows in the shot, with where it stands.
    std::multimap<std::string, QPoint> found(const QImage &shot) const
    {
        std::multimap<std::string, QPoint> out;
        for (int y = 0; y + 3 <= shot.height(); ++y)
            for (int x = 0; x + 3 <= shot.width(); ++x) {
                const auto range = corners_.equal_range(shot.pixel(x, y) | 0xff000000u);
                for (auto it = range.first; it != range.second; ++it) {
                    const Corner &c = it->second;
                    if (patchAt(shot, x, y, c.image->image, c.offset))
                        out.emplace(c.image->key, QPoint(x, y) - c.offset);
                }
            }
        return out;
    }
    QPoint placeOf(const std::string &key) const
    {
        const Placed *p = named(key);
        return p ? p->at : QPoint(-1, -1);
    }
    // The share of the image's pixels that the shot shows as they are in the
    // file, with the image at its place (what other drawings cover differs).
    double shownAtPlace(const QImage &shot, const std::string &key) const
    {
        const Placed *p = named(key);
        if (!p)
            return 0.0;
        int same = 0;
        for (int y = 0; y < p->image.height(); ++y)
            for (int x = 0; x < p->image.width(); ++x) {
                const QPoint at = p->at + QPoint(x, y);
                same += shot.rect().contains(at) && (shot.pixel(at) & 0xffffff) == (p->image.pixel(x, y) & 0xffffff);
            }
        return double(same) / (p->image.width() * p->image.height());
    }

private:
    const Placed *named(const std::string &key) const
    {
        for (const Placed &p : images_)
            if (p.key == key)
                return &p;
        return nullptr;
    }
    // A corner other than the mark tells where the image stands only when
    // it changes both across and down (a flat or gradient patch shows all
    // along the backdrop).
    static bool varies(const QImage &img, QPoint o)
    {
        bool across = false, down = false;
        for (int d = 0; d < 3; ++d)
            for (int e = 1; e < 3; ++e) {
                across |= img.pixel(o.x() + e, o.y() + d) != img.pixel(o.x(), o.y() + d);
                down |= img.pixel(o.x() + d, o.y() + e) != img.pixel(o.x() + d, o.y());
            }
        return across && down;
    }
    static bool patchAt(const QImage &shot, int x, int y, const QImage &img, QPoint o)
    {
        for (int dy = 0; dy < 3; ++dy)
            for (int dx = 0; dx < 3; ++dx)
                if ((shot.pixel(x + dx, y + dy) & 0xffffff) != (img.pixel(o.x() + dx, o.y() + dy) & 0xffffff))
                    return false;
        return true;
    }

    std::deque<Placed> images_;
    std::multimap<QRgb, Corner> corners_;
};

class SkinPlacesTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        write_file(bp("/opt/cbb/config.ini"), read_file(std::string(SKIN_BUILD_DIR) + "/config.ini"));
        const std::string images = bp("/opt/cbb/skin");
        remove(images.c_str());
        ASSERT_EQ(symlink(SKIN_BUILD_DIR "/skin", images.c_str()), 0) << strerror(errno);
        SysInitStruct sys = sysInit();
        sys.Model_ID = 19; // the default model: its items on every page
        sys.Enable_OBD = 1;
        setSysInit(sys);
        g_lcdWidth = 480;
        g_lcdHeight = 272;
        GetConfig();
        screenStandIn = nullptr;
        start();
        win_->show();
    }
};

TEST_F(SkinPlacesTest, EveryImageOnEachScreenStandsAtItsDrawnPlace)
{
    const SkinIndex skin;
    ASSERT_GT(skin.size(), 50u);
    // Each screen with a picture it must show.
    const std::pair<Md_Mode, const char *> screens[] = {
        {Md_Preview_On, nullptr},
        {Md_Menu, nullptr},
        {Md_TimeSet, nullptr},
        {Md_MenuFormat, "menuformat/Menu.img"},
        {Md_OBD, nullptr},
        {Md_TPMS, nullptr},
        {Md_SetupMain, "setupmain/Menu.img"},
        {Md_SetupVideo, "setupvideo/Main.Menu.img"},
        {Md_SetupFunc, "setupfunc/Main.Menu.img"},
        {Md_SetupFunc_Gsensor, nullptr},
        {Md_SetupFunc_SDconfig, nullptr},
        {Md_SetupFunc_Motion, nullptr},
        {Md_SetupAdd, "setupadd/Main.Menu.img"},
        {Md_SetupAdd_CutOff, nullptr},
        {Md_SetupOBD, "setupobd/Main.Menu.img"},
        {Md_SetupOBD_Eco, nullptr},
        {Md_SetupAudio, "setupaudio/Main.Menu.img"},
        {Md_SetupAdas, nullptr},
        {Md_SetupLCD, "setuplcd/Main.Menu.img"},
    };
    size_t found = 0;
    for (const auto &sc : screens) {
        SCOPED_TRACE("mode " + std::to_string(sc.first));
        win_->setMode(sc.first);
        ASSERT_EQ(win_->curMode(), sc.first);
        pumpUntil([&] { return win_->currentScreen() && win_->currentScreen()->isVisible(); }, 2000);
        const QImage shot = win_->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const std::multimap<std::string, QPoint> seen = skin.found(shot);
        for (const auto &s : seen)
            EXPECT_EQ(s.second, skin.placeOf(s.first)) << s.first << " drawn off the place it was made for";
        if (sc.second) {
            EXPECT_GT(skin.shownAtPlace(shot, sc.second), 0.3) << sc.second << " not shown at its place";
        }
        found += seen.size();
    }
    EXPECT_GT(found, 30u);
}

} // namespace
