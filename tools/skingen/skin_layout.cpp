#include "skin_layout.h"

#include "skin_table.h"

#include <QFont>
#include <QMap>
#include <QPainter>
#include <QPoint>
#include <QRegularExpression>
#include <QSet>

const char kSkinBoardDir[] = "/opt/cbb";

namespace {

const int kLcdW = 480;
const int kLcdH = 272;

struct Geometry {
    int x = 0, y = 0, w = 64, h = 40;
};

// Full-screen layers: backgrounds and the screens' whole-page pictures.
bool isFullScreen(const QString &group, const QString &elem)
{
    static const QSet<QString> groups = {"forcedformat", "update"};
    static const QSet<QString> names = {
        "popup/Bg",          "common/SetupBg",         "preview/Bg",         "preview/Screen_Cal",
        "obd/Bg",            "timesetting/bg",         "list",               "screensaver/Bg",
        "test/VoltCorrectionBG", "ks5078/Fal_Bg",      "tpms/TPMS_Menu",     "menuformat/SDBg",
        "menuformat/MicroSDBg", "menuformat/DualBg",  "homemenu/Bg",        "homemenu/Bg_Plover",
        "homemenu/Bg_KS",    "homemenu/Bg_Plover_KS",  "homemenu/BgTovi",    "homemenu/BgTovi_KS",
        "preview/AutoFormatNoti", "preview/ParkingNoti", "player/ErrBg"};
    return groups.contains(group) || names.contains(group + "/" + elem) || (group == "playlist" && elem == "list");
}

// Messages drawn on the popup background.
bool isPopup(const QString &group, const QString &elem)
{
    static const QSet<QString> names = {
        "test/VoltCorrError", "test/VoltCorrSuccess", "manual/Warning", "timesetting/Popup",
        "menuformat/starting", "menuformat/success", "menuformat/failed", "menuformat/microstarting",
        "menuformat/microsuccess", "menuformat/microfailed", "menuformat/dualstarting",
        "menuformat/dualsuccess", "menuformat/dualfailed", "menuformat/accoff", "setupfunc/SD.SDReqFormat",
        "setuplcd/Tscal.Popup", "ks5078/Del_NoEvent", "popup/ViewBg"};
    if (group == "popup" && elem != "Bg")
        return true;
    if (elem == "Cutoff.ExPwr10v_Noti") // a notice line near the bottom, not a popup
        return false;
    return names.contains(group + "/" + elem) || elem.contains("Popup");
}

// Positions and sizes: on screen, and inside the touch boxes the screens use
// (home 1..69 and back 71..124 over y 1..69 on the setup pages, items from
// y 81, the live view's home inside 1..99 x 1..77). Other elements of a group
// take the cells of a grid in turn, so no two of them overlap.
Geometry placeElement(const QString &group, const QString &elem, int *nextCell)
{
    if (isFullScreen(group, elem))
        return Geometry{0, 0, kLcdW, kLcdH};
    if (isPopup(group, elem))
        return Geometry{110, 63, 260, 146};
    if (group == "preview" && elem == "home")
        return Geometry{10, 10, 80, 60};
    QString leaf = elem.section('.', -1);
    if (leaf == "BackHome")
        return Geometry{0, 0, 125, 70};
    if (leaf == "Title" || leaf == "MainTitle" || leaf == "Del_Title")
        return Geometry{140, 14, 200, 40};
    if (leaf == "Menu" || leaf == "Menu2" || leaf == "MainMenu" || leaf == "Del_Menu" || leaf.startsWith("Menu_"))
        return Geometry{0, 81, 480, 190};
    // The clip list's tabs above its rows (x 119..395, y 70..253), back at
    // the top left and the scroll buttons in a column right of the rows, so
    // no button's touch margin reaches a row; the player's file name at the
    // top and its control board under the times and the buttons (y 223..271).
    static const QMap<QString, Geometry> screenPlaces = {
        {"playlist/list.back", {8, 8, 64, 48}},       {"playlist/list.always", {125, 4, 86, 60}},
        {"playlist/list.event", {215, 4, 86, 60}},    {"playlist/list.motion", {305, 4, 86, 60}},
        {"playlist/list.upmax", {420, 70, 52, 36}},   {"playlist/list.up", {420, 118, 52, 36}},
        {"playlist/list.down", {420, 166, 52, 36}},   {"playlist/list.downmin", {420, 214, 52, 36}},
        {"player/FilenameBoard", {10, 6, 460, 30}},   {"player/ControlBoard", {0, 205, 480, 67}},
        {"player/Play_n", {166, 223, 74, 48}},        {"player/Pause_n", {166, 223, 74, 48}},
        {"player/Bar", {70, 214, 340, 6}}};
    auto place = screenPlaces.find(group + "/" + elem);
    if (place != screenPlaces.end())
        return *place;
    // Pictures the screens draw at fixed places near the screen's edge.
    static const QMap<QString, QPoint> fixedPlaces = {
        {"menuformat/exFat_Dis", {25, 229}}, {"menuformat/exFat_Text", {25, 252}},
        {"preview/Mic_On", {187, 248}},      {"preview/Mic_Off", {187, 248}},
        {"preview/Format_Alarm", {430, 174}}, {"preview/Preview_mSD", {430, 208}},
        {"setupadd/Cutoff.ExPwr10v_Noti", {8, 222}}};
    auto fixed = fixedPlaces.find(group + "/" + elem);
    if (fixed != fixedPlaces.end())
        return Geometry{fixed->x(), fixed->y(), qMin(64, kLcdW - fixed->x()), qMin(40, kLcdH - fixed->y())};
    const int columns = 7, rows = 4;
    int cell = (*nextCell)++ % (columns * rows);
    return Geometry{4 + (cell % columns) * 68, 81 + (cell / columns) * 46, 64, 40};
}

// A colour of its own for image number i: a 12-level cube walked with a
// stride, greys left out (the screens' black and white) and the video key far.
QColor imageColor(int i)
{
    static QVector<QColor> palette;
    if (palette.isEmpty()) {
        const int levels = 12;
        const int total = levels * levels * levels;
        for (int k = 0; k < total; ++k) {
            int c = (k * 1031) % total;
            int r = 16 + 19 * (c / (levels * levels)), gg = 16 + 19 * ((c / levels) % levels),
                b = 16 + 19 * (c % levels);
            bool grey = r == gg && gg == b;
            bool nearKey = r > 200 && gg < 40 && b < 40;
            if (!grey && !nearKey)
                palette.append(QColor(r, gg, b));
        }
    }
    return palette.at(i % palette.size());
}

struct KeyParts {
    QString group, elem, attr;
};

KeyParts splitKey(const QString &key)
{
    KeyParts p;
    p.group = key.section('/', 0, 0);
    QString rest = key.section('/', 1);
    int dot = rest.lastIndexOf('.');
    if (dot < 0) { // an attribute-less key such as "preview/viewstatusrear"
        p.elem = rest;
        return p;
    }
    p.elem = rest.left(dot);
    p.attr = rest.mid(dot + 1);
    return p;
}

bool isImageAttr(const QString &attr, const QString &key)
{
    return attr.startsWith("img") || attr == "bg" || (attr.isEmpty() && key.startsWith("preview/"));
}

QString imageFile(const QString &group, const QString &elem, const QString &attr)
{
    QString name = attr.isEmpty() || attr == "img" ? elem : elem + "." + attr;
    return "skin/" + group + "/" + name + ".png";
}

QString systemValue(const QString &key)
{
    static const QMap<QString, QString> values = {
        {"color/trans.r", "255"}, {"color/trans.g", "0"}, {"color/trans.b", "8"},
        {"color/bg.r", "0"}, {"color/bg.g", "0"}, {"color/bg.b", "0"},
        {"color/preview.text.r", "255"}, {"color/preview.text.g", "255"}, {"color/preview.text.b", "255"},
        {"font/family", "DejaVu Sans"}, {"font/size.default", "12"}, {"font/size.preview.user", "12"},
        {"font/size.preview.debug", "10"}, {"font/size.list", "12"}, {"lcd/width", "480"}, {"lcd/height", "272"}};
    return values.value(key);
}

class PlanBuilder {
public:
    SkinPlan plan;
    explicit PlanBuilder(const SkinWordTable &words) : words_(words) {}

    void add(const QString &key)
    {
        KeyParts p = splitKey(key);
        QString section = p.group;
        QString value = systemValue(key);
        if (value.isEmpty()) {
            QString base = baseGroup(p.group);
            Geometry g = geometry(base, p.elem);
            if (isImageAttr(p.attr, key)) {
                SkinImagePlan img;
                img.key = key;
                img.file = imageFile(p.group, p.elem, p.attr);
                img.width = g.w;
                img.height = g.h;
                img.color = imageColor(plan.images.size());
                setWords(&img, p.group, base, key.section('/', 1));
                plan.images.append(img);
                value = QString(kSkinBoardDir) + "/" + img.file;
            } else {
                value = QString::number(numberOf(p.attr, g));
            }
        }
        sectionOf(section).entries.append({key.section('/', 1), value});
    }

private:
    const SkinWordTable &words_;
    QMap<QString, Geometry> geometries_;

    void setWords(SkinImagePlan *img, const QString &group, const QString &base, const QString &rest) const
    {
        if (group == base)
            return;
        img->lang = group.mid(base.size() + 1);
        auto it = words_.find(base + "/" + rest);
        if (it == words_.end())
            return;
        img->words = img->lang == "eng" ? it->eng : img->lang == "jap" ? it->jap : it->chi;
    }

    QMap<QString, int> nextCell_; // per group

    static QString baseGroup(const QString &group)
    {
        static const QRegularExpression lang("_(eng|jap|chi)$");
        QString g = group;
        return g.remove(lang);
    }

    Geometry geometry(const QString &group, const QString &elem)
    {
        QString id = group + "/" + elem;
        auto it = geometries_.find(id);
        if (it == geometries_.end())
            it = geometries_.insert(id, placeElement(group, elem, &nextCell_[group]));
        return *it;
    }

    static int numberOf(const QString &attr, const Geometry &g)
    {
        if (attr == "X")
            return g.x;
        if (attr == "Y")
            return g.y;
        if (attr == "WID")
            return g.w;
        return g.h;
    }

    SkinSection &sectionOf(const QString &group)
    {
        for (SkinSection &s : plan.sections)
            if (s.group == group)
                return s;
        plan.sections.append({group, {}});
        return plan.sections.last();
    }
};

} // namespace

int SkinPlan::keyCount() const
{
    int n = 0;
    for (const SkinSection &s : sections)
        n += s.entries.size();
    return n;
}

bool skinReadWords(const QByteArray &text, SkinWordTable *words, QString *error)
{
    int lineNo = 0;
    for (const QByteArray &raw : text.split('\n')) {
        ++lineNo;
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList cols = line.split('\t');
        if (cols.size() != 4 || cols.contains(QString()) || words->contains(cols[0])) {
            *error = QString("line %1: want a new key and three texts, tab-separated").arg(lineNo);
            return false;
        }
        words->insert(cols[0], {cols[1], cols[2], cols[3]});
    }
    return true;
}

SkinPlan skinPlan(const SkinWordTable &words)
{
    PlanBuilder b(words);
    size_t nl = 0;
    const SkinLoader *loaders = skinLoaders(&nl);
    for (size_t i = 0; i < nl; ++i)
        for (size_t k = 0; k < loaders[i].count; ++k)
            if (loaders[i].fields[k].key)
                b.add(QString::fromLatin1(loaders[i].fields[k].key));
    size_t no = 0;
    const SkinOverlayEntry *e = skinOverlayEntries(&no);
    for (const char *suffix : {"_eng", "_jap", "_chi"}) {
        for (size_t i = 0; i < no; ++i)
            b.add(QString("%1%2/%3").arg(e[i].group, suffix, e[i].key));
    }
    return b.plan;
}

QImage skinDrawImage(const SkinImagePlan &img)
{
    QImage image(img.width, img.height, QImage::Format_RGB32);
    image.fill(img.color);
    if (img.width >= 40 && img.height >= 12) {
        QPainter p(&image);
        QFont font("DejaVu Sans");
        font.setPixelSize(8);
        p.setFont(font);
        p.setPen(img.color.lightness() > 128 ? Qt::black : Qt::white);
        p.drawText(QRect(2, 1, img.width - 4, 10), Qt::AlignLeft | Qt::AlignTop, img.key.section('/', 1));
        if (!img.words.isEmpty() && img.height >= 24) {
            // The CJK faces of fonts-noto-cjk; Latin text falls back within them.
            QFont wordsFont(img.lang == "chi" ? "Noto Sans CJK SC" : "Noto Sans CJK JP");
            wordsFont.setPixelSize(img.height >= 120 ? 22 : 10);
            p.setFont(wordsFont);
            p.drawText(QRect(2, 12, img.width - 4, img.height - 13), Qt::AlignCenter | Qt::TextWordWrap, img.words);
        }
    }
    return image;
}

QByteArray skinIniText(const SkinPlan &plan)
{
    QByteArray out;
    for (const SkinSection &s : plan.sections) {
        out += "[" + s.group.toLatin1() + "]\n";
        for (const SkinEntry &e : s.entries)
            out += e.key.toLatin1() + "=" + e.value.toLatin1() + "\n";
        out += "\n";
    }
    return out;
}

QByteArray skinManifestText(const SkinPlan &plan)
{
    QByteArray out = "# key\tfile\twidth x height\tcolour\n";
    for (const SkinImagePlan &img : plan.images)
        out += QString("%1\t%2\t%3x%4\t%5\n")
                   .arg(img.key, img.file)
                   .arg(img.width)
                   .arg(img.height)
                   .arg(img.color.name())
                   .toLatin1();
    return out;
}
