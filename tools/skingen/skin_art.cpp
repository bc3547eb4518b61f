/*
 * Turns text rules into the pictures of a screen skin. Rules are parsed with skinReadArt, the
 * first whose pattern matches a picture's key is picked by skinArtFor, and skinArtPlace gives its
 * rectangle on the screen. skinPaintArt then makes an image of that size, hands it to the painter
 * for the job's kind, snaps keyed images to two values and sets the mark pixel last. The painters
 * share the job's option map, the theme colours and the touch tables; places in those are mostly
 * screen coordinates, which the painters shift by the job's own place. Text sizes are searched so
 * that words of different lengths fit the same box.
 */
#include "skin_art.h"

#include "skin_symbols.h"
#include "touch_areas.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <cmath>

namespace {

// The look: a dark panel with light text; blue for what answers, amber and
// red for warnings and errors.
namespace theme {
const QColor bg0(12, 17, 25), bg1(22, 30, 43);
const QColor band(26, 35, 50), bandLine(52, 70, 98);
const QColor tile(31, 41, 58), tileTop(41, 54, 76), tileEdge(66, 88, 122);
const QColor text(236, 241, 248), sub(156, 172, 196), dim(96, 106, 122);
const QColor accent(96, 172, 255);
const QColor sel(28, 92, 190), selTop(44, 116, 222), selEdge(132, 184, 255);
const QColor dis(25, 29, 36), disEdge(46, 52, 62);
const QColor ok(82, 208, 128), warn(255, 180, 40), err(255, 92, 92);
// The colour key, compared and written exactly: snapToKey fills the empty pixels with it and
// skinMarkPlace skips it. Painting with this very colour in a keyed image would make that part
// count as empty.
const QColor key(255, 0, 8);
const QColor panel(30, 39, 57);
} // namespace theme

// Chooses the box colours in paintTileBox and the symbol and text colours in symColour and
// textColour; not each state changes all three.
enum class State { Normal, Selected, Disabled, On, Off, Error, Warn, Ok };

// A missing or unknown state name gives Normal without an error, so a misspelt option shows as a
// plain tile.
State stateOf(const QMap<QString, QString> &o)
{
    static const QMap<QString, State> names = {{"selected", State::Selected}, {"disabled", State::Disabled},
                                               {"on", State::On},             {"off", State::Off},
                                               {"err", State::Error},         {"warn", State::Warn},
                                               {"ok", State::Ok}};
    return names.value(o.value("state"), State::Normal);
}

// An absent or unknown tone falls through to the accent blue.
QColor toneColour(const QString &tone)
{
    if (tone == "err")
        return theme::err;
    if (tone == "warn")
        return theme::warn;
    if (tone == "ok")
        return theme::ok;
    return theme::accent;
}

// Normal and Selected differ here: a symbol is accent blue on a plain tile but takes the light
// text colour on the blue selected one, where the accent would hardly stand out.
QColor symColour(State s)
{
    switch (s) {
    case State::Selected: return theme::text;
    case State::Disabled:
    case State::Off: return theme::dim;
    case State::Error: return theme::err;
    case State::Warn: return theme::warn;
    case State::Ok:
    case State::On: return theme::ok;
    default: return theme::accent;
    }
}

QString family(const QString &lang)
{
    if (lang == "kor")
        return "Noto Sans CJK KR";
    if (lang == "jap")
        return "Noto Sans CJK JP";
    if (lang == "chi")
        return "Noto Sans CJK SC";
    return "DejaVu Sans";
}

// The size is set in pixels rather than points, so the fit found against a box of pixels does not
// depend on the resolution of the device.
QFont fontOf(const QString &lang, int px, bool bold)
{
    QFont f(family(lang));
    f.setPixelSize(px);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Callers fill this with brace lists in the order of the fields, so moving a field or inserting
// one changes the meaning of those calls.
struct TextStyle {
    QString lang;
    int maxPx = 16;
    // The floor of the size search; drawText uses it even when the text does not fit at that size.
    int minPx = 9;
    bool bold = false;
    QColor colour = theme::text;
    int align = Qt::AlignCenter;
};

// The largest size from maxPx down that fits the box, word-wrapped.
void drawText(QPainter &p, const QRectF &box, const QString &text, const TextStyle &s)
{
    // An empty caption may be passed freely, and a box squeezed below 4 pixels by its caller's
    // layout draws nothing.
    if (text.isEmpty() || box.width() < 4 || box.height() < 4)
        return;
    const int flags = s.align | Qt::TextWordWrap;
    // Measures with the same flags and font as the final drawing, so the wrapping agrees; half a
    // pixel over is let through.
    auto fits = [&](int px) {
        const QRectF b = QFontMetricsF(fontOf(s.lang, px, s.bold)).boundingRect(box, flags, text);
        return b.width() <= box.width() + 0.5 && b.height() <= box.height() + 0.5;
    };
    // Starts at minPx untested, so a size is there even if nothing fits or maxPx is below minPx.
    int px = s.minPx;
    // A binary search. With sizes 9 to 16 it tries 13; if that fits it tries 15, and if that is
    // too large 14, so three measurements settle it.
    for (int lo = s.minPx + 1, hi = s.maxPx; lo <= hi;) { // sizes that fit come first
        const int mid = (lo + hi) / 2;
        if (fits(mid)) {
            px = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    p.setFont(fontOf(s.lang, px, s.bold));
    p.setPen(s.colour);
    p.drawText(box, flags, text);
}

// One line as large as its glyphs fit the box, centred: a small chip has
// no room for the face's line spacing, which drawText reserves. Wider than
// the box at the smallest size, it is wrapped as drawText wraps it.
void drawLine(QPainter &p, const QRectF &box, const QString &text, const TextStyle &s)
{
    for (int px = s.maxPx; px >= s.minPx; --px) {
        const QFont f = fontOf(s.lang, px, s.bold);
        const QRectF ink = QFontMetricsF(f).tightBoundingRect(text);
        if (ink.width() > box.width() || ink.height() > box.height())
            continue;
        const double left = s.align & Qt::AlignLeft ? box.left() : box.center().x() - ink.width() / 2;
        p.setFont(f);
        p.setPen(s.colour);
        // The point given is the start of the baseline, and the ink rectangle is relative to it,
        // so its offset is taken off again. With the box centre at y 10 and ink from -8 to 2, the
        // baseline goes to 13 and the ink covers 5 to 15.
        p.drawText(QPointF(left - ink.left(), box.center().y() - ink.height() / 2 - ink.top()), text);
        return;
    }
    drawText(p, box, text, s);
}

// The backdrop runs over the whole screen, so pieces drawn at their places
// join without a seam.
void fillBackdrop(QPainter &p, const QRectF &r, const QRect &place)
{
    // The gradient spans screen rows 0 to 272, moved into the image's coordinates. For a piece at
    // y 100 it runs from -100 to 172, so its first row already has the shade of screen row 100.
    // Rows past 272 keep the end colour.
    QLinearGradient g(QPointF(0, -place.y()), QPointF(0, 272 - place.y()));
    g.setColorAt(0, theme::bg1);
    g.setColorAt(1, theme::bg0);
    p.fillRect(r, g);
}

// Leaves its pen and brush set on the painter; a later step that draws shapes has to set its own.
void roundBox(QPainter &p, const QRectF &r, const QColor &top, const QColor &bottom, const QColor &edge, double radius,
              double edgeWidth = 1.2)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(edge, edgeWidth));
    p.setBrush(g);
    // A stroke is centred on its outline, so the rectangle shrinks by half the edge width to keep
    // the whole edge inside r.
    p.drawRoundedRect(r.adjusted(edgeWidth / 2, edgeWidth / 2, -edgeWidth / 2, -edgeWidth / 2), radius, radius);
}

void paintTileBox(QPainter &p, const QRectF &r, State s)
{
    // A quarter of the shorter side, at most 9: a box 20 high gets a radius of 5, one 36 high or
    // more gets 9.
    const double radius = std::min(9.0, std::min(r.width(), r.height()) / 4);
    switch (s) {
    case State::Selected: roundBox(p, r, theme::selTop, theme::sel, theme::selEdge, radius, 1.6); break;
    case State::Disabled: roundBox(p, r, theme::dis, theme::dis, theme::disEdge, radius); break;
    case State::Error: roundBox(p, r, theme::tileTop, theme::tile, theme::err, radius, 1.6); break;
    case State::Warn: roundBox(p, r, theme::tileTop, theme::tile, theme::warn, radius, 1.6); break;
    // On, Off and Ok look like Normal here and show only in the colour of the symbol or text.
    default: roundBox(p, r, theme::tileTop, theme::tile, theme::tileEdge, radius); break;
    }
}

QColor textColour(State s)
{
    return s == State::Disabled || s == State::Off ? theme::dim : theme::text;
}

// A symbol with its caption inside a box: the symbol above when there is
// height for both, beside it otherwise; either may be missing.
void paintContent(QPainter &p, const QRectF &r, touch::Sym sym, const QString &caption, State s, const QString &lang)
{
    const QRectF in = r.adjusted(5, 4, -5, -4);
    // Without a caption the symbol is centred and takes 62 percent of the shorter side.
    if (caption.isEmpty()) {
        const double side = std::min(in.width(), in.height()) * 0.62;
        skinDrawSymbol(p, sym, QRectF(in.center().x() - side / 2, in.center().y() - side / 2, side, side),
                       symColour(s));
        return;
    }
    TextStyle t{lang, 17, 8, true, textColour(s), Qt::AlignCenter};
    if (sym == touch::Sym::None) {
        // Two lines or so should fit, hence the height over 2.2: an inner height of 40 allows 18
        // pixels. The lower bound of 9 keeps the range above the style's minimum of 8.
        t.maxPx = std::max(9, std::min(20, int(in.height() / 2.2)));
        drawText(p, in, caption, t);
        return;
    }
    // The test is on the inner height, so the box itself must be at least 62 high to have the
    // symbol above the caption.
    if (in.height() >= 54) {
        const double side = std::min(in.width() * 0.5, in.height() * 0.42);
        const QRectF symBox(in.center().x() - side / 2, in.top() + in.height() * 0.08, side, side);
        skinDrawSymbol(p, sym, symBox, symColour(s));
        // The largest size follows the width here, since the caption is as wide as the tile: 78
        // pixels allow 13.
        t.maxPx = std::max(10, std::min(16, int(in.width() / 6)));
        drawText(p, QRectF(in.left(), symBox.bottom() + 3, in.width(), in.bottom() - symBox.bottom() - 3), caption, t);
        return;
    }
    const double side = std::min(in.height() * 0.8, in.width() * 0.35);
    skinDrawSymbol(p, sym, QRectF(in.left() + 2, in.center().y() - side / 2, side, side), symColour(s));
    t.maxPx = std::max(9, std::min(16, int(in.height() / 2)));
    t.align = Qt::AlignLeft | Qt::AlignVCenter;
    // The caption starts 6 pixels after the symbol, which itself stands 2 in, and ends 2 before
    // the inner right edge; the 10 taken off the width is the sum of these.
    drawText(p, QRectF(in.left() + side + 8, in.top(), in.width() - side - 10, in.height()), caption, t);
}

// A literal text option, '_' standing for a blank.
QString literal(const QMap<QString, QString> &o)
{
    QString t = o.value("text");
    return t.replace('_', ' ');
}

// What an image itself says: its literal text when the rule gives one (the
// pictures with no language of their own say it in symbols, numbers and
// acronyms), else its words.
QString ownText(const ArtJob &j)
{
    return j.opts.contains("text") ? literal(j.opts) : j.words;
}

touch::Sym symOpt(const QMap<QString, QString> &o, const QString &name = "sym")
{
    // Preset to None, so that no symbol is the result unless the lookup writes one.
    touch::Sym s = touch::Sym::None;
    skinSymbolByName(o.value(name), &s);
    return s;
}

// The places of the tables named in o[name] ("menuA+menuA_OBD"; "table:2"
// takes one place), in their order.
QVector<touch::Area> areasOf(const QMap<QString, QString> &o, const QString &name)
{
    QVector<touch::Area> out;
    // Unknown table names are passed over silently. The places come out in table order whatever
    // the order of the picks, so "menuA:2,0" gives place 0 and then place 2.
    for (const QString &part : o.value(name).split('+', Qt::SkipEmptyParts)) {
        const QString tableName = part.section(':', 0, 0);
        const touch::Table *t = touch::named(tableName.toLatin1().constData());
        if (!t)
            continue;
        const QString pick = part.section(':', 1);
        for (int i = 0; i < t->count; i++)
            if (pick.isEmpty() || pick.split(',').contains(QString::number(i)))
                out.append((*t)[i]);
    }
    return out;
}

// The end coordinates of an area are inclusive, hence the + 1: x0 10 and x1 19 make a width of 10.
QRectF local(const touch::Area &a, const QRect &place)
{
    return QRectF(a.x0 - place.x(), a.y0 - place.y(), a.x1 - a.x0 + 1, a.y1 - a.y0 + 1);
}

// The places of o[name] as tiles (or, flat, as buttons) of the image.
void paintAreas(QPainter &p, const ArtJob &j, const QString &name, bool flat)
{
    // A copy of the places, so the swap below leaves the shared tables as they are.
    QVector<touch::Area> areas = areasOf(j.opts, name);
    // Only words and symbols change places; the rectangles stay, so the first two tiles trade
    // their contents.
    if (j.opts.contains("swap12") && areas.size() >= 2) {
        std::swap(areas[0].words, areas[1].words);
        std::swap(areas[0].sym, areas[1].sym);
    }
    // The numbers count through the joined list, not within one table: with two tables of four
    // places, 5 is the second place of the second table.
    const QStringList disabled = j.opts.value("disable").split(',', Qt::SkipEmptyParts);
    const int inset = flat ? 3 : 4;
    const QRectF image(0, 0, j.place.width(), j.place.height());
    for (int i = 0; i < areas.size(); i++) {
        const touch::Area &a = areas[i];
        const State s = disabled.contains(QString::number(i)) ? State::Disabled : stateOf(j.opts);
        // Cut to the image before the inset, so a tile reaching over the image's edge still shows
        // its full border inside.
        const QRectF r = local(a, j.place).intersected(image).adjusted(inset, inset, -inset, -inset);
        paintTileBox(p, r, s);
        const QString caption = j.hasWords && a.words ? j.say(QString::fromLatin1(a.words)) : QString();
        QRectF content = r;
        // Right limits in screen x, one for each tile in order, for captions that must stop before
        // something else in the tile. The limit can only narrow the content, and tiles past the
        // end of the list keep their full width.
        const QStringList ends = j.opts.value("capright").split(',', Qt::SkipEmptyParts);
        if (i < ends.size())
            content.setRight(std::min(r.right(), ends[i].toDouble() - j.place.x()));
        paintContent(p, content, a.sym, caption, s, j.lang);
    }
}

// Rectangles "x,y,w,h;x,y,w,h" in screen coordinates, made local; an entry
// naming a touch table ("motionCells", "timeFields:0,1") stands for the
// places of that table.
QVector<QRectF> rectsOf(const QString &list, const QRect &place)
{
    QVector<QRectF> out;
    for (const QString &r : list.split(';', Qt::SkipEmptyParts)) {
        // The table test has to come before the split at commas, since the picks in
        // "timeFields:0,1" contain commas too. One such entry can give several rectangles.
        if (touch::named(r.section(':', 0, 0).toLatin1().constData())) {
            for (const touch::Area &a : areasOf({{"t", r}}, "t"))
                out.append(local(a, place));
            continue;
        }
        const QStringList v = r.split(',');
        // An entry without exactly four parts is dropped, so the result can be shorter than the
        // list; callers check for an empty result or give a default.
        if (v.size() == 4)
            out.append(QRectF(v[0].toInt() - place.x(), v[1].toInt() - place.y(), v[2].toInt(), v[3].toInt()));
    }
    return out;
}

// Captions "key@x,y,w,h;..." in screen coordinates.
void paintLabels(QPainter &p, const ArtJob &j)
{
    if (!j.hasWords)
        return;
    for (const QString &l : j.opts.value("labels").split(';', Qt::SkipEmptyParts)) {
        // Only the first rectangle is used, so a label over a table needs a pick to reach another
        // place than its first.
        const QVector<QRectF> r = rectsOf(l.section('@', 1), j.place);
        if (!r.isEmpty())
            drawText(p, r[0], j.say(l.section('@', 0, 0)), {j.lang, 15, 9, false, theme::sub, Qt::AlignCenter});
    }
}

// Literal captions over the places of a table (captions=T, the texts in
// captext=A,B,... with '_' for a blank), each across its place's width: the
// words of a picture with no language, above or below its tiles.
void paintCaptions(QPainter &p, const ArtJob &j)
{
    const QVector<touch::Area> areas = areasOf(j.opts, "captions");
    // Empty parts are kept here, unlike in the other lists, so that the texts stay in step with
    // the places: "A,,C" leaves the second place without a caption.
    const QStringList texts = j.opts.value("captext").split(',');
    for (int i = 0; i < areas.size() && i < texts.size(); i++) {
        const QRectF r = local(areas[i], j.place);
        // Only the x range comes from the place; the height is that of the image, which centres
        // the caption between the image's top and bottom.
        drawText(p, QRectF(r.left() + 3, 0, r.width() - 6, j.place.height()), QString(texts[i]).replace('_', ' '),
                 {"eng", 12, 7, true, theme::sub, Qt::AlignCenter});
    }
}

void paintFrames(QPainter &p, const ArtJob &j)
{
    for (const QRectF &r : rectsOf(j.opts.value("boxes"), j.place))
        roundBox(p, r, theme::dis, theme::dis, theme::tileEdge, 5);
}

// The header band of a page with its title right of the back and home corners.
void paintHeader(QPainter &p, const ArtJob &j, const QRectF &all)
{
    const double h = j.opts.value("band", "72").toDouble();
    // The band is placed on the screen, not on the image, so a piece from further down shows only
    // the part of the band that reaches into it.
    const QRectF band(0, -j.place.y(), all.width(), h);
    QLinearGradient g(band.topLeft(), band.bottomLeft());
    g.setColorAt(0, theme::band.lighter(110));
    g.setColorAt(1, theme::band);
    p.fillRect(band, g);
    p.fillRect(QRectF(0, h - j.place.y(), all.width(), 1.5), theme::bandLine);
    const QString title = j.opts.contains("title") ? j.say(j.opts.value("title")) : QString();
    // Centred in the band; a narrow band keeps the title above its line.
    const double middle = std::min(37.0, h / 2);
    if (j.hasWords && !title.isEmpty())
        drawText(p, QRectF(140 - j.place.x(), middle - 29 - j.place.y(), 330, 58), title,
                 {j.lang, 22, 12, true, theme::text, Qt::AlignLeft | Qt::AlignVCenter});
}

// The image's ground: left clear where the video shows (the colour key once
// the image is snapped) or where the screen's own drawing under it shows
// ("clear"), the header band's colour, or the backdrop.
void paintKeyedBase(QPainter &p, const ArtJob &j, const QRectF &all)
{
    // Drawing nothing leaves the transparent fill that skinPaintArt made for these two options.
    if (j.opts.contains("keyed") || j.opts.contains("clear"))
        return;
    if (j.opts.value("fill") == "band")
        p.fillRect(all, theme::band);
    else
        fillBackdrop(p, all, j.place);
}

// The five-tile row of a setup page (or the items of a page like it): the
// tiles stand under the pictures of the values (x colx, width colw), each
// with the symbol and caption of its touch place; the tiles listed in
// `valued` keep their upper part for the value's picture.
void paintColumns(QPainter &p, const ArtJob &j)
{
    const QVector<touch::Area> areas = areasOf(j.opts, "columns");
    QStringList pictureX;
    for (int x : touch::rowPictureX)
        pictureX << QString::number(x);
    // Without colx the tiles take their x from the table of picture positions, in the same order
    // as the areas.
    const QStringList xs = j.opts.contains("colx") ? j.opts.value("colx").split(',') : pictureX,
                      ws = j.opts.value("colw", "88").split(',');
    const QStringList valued = j.opts.value("valued").split(',', Qt::SkipEmptyParts);
    const QStringList disabled = j.opts.value("disable").split(',', Qt::SkipEmptyParts);
    const int top = j.opts.value("coltop", "84").toInt(), bottom = j.opts.value("colbottom", "267").toInt();
    for (int i = 0; i < areas.size() && i < xs.size(); i++) {
        // A tile that stops answering above the row's foot stops there too.
        const int w = ws.value(i, ws.last()).toInt(), end = std::min(bottom, areas[i].y1 + 1);
        // Moved in by one pixel at each side, which leaves a gap of two between columns that
        // touch.
        const QRectF r(xs[i].toInt() - j.place.x() + 1, top - j.place.y(), w - 2, end - top);
        const State s = disabled.contains(QString::number(i)) ? State::Disabled : stateOf(j.opts);
        paintTileBox(p, r, s);
        const QString caption = j.hasWords && areas[i].words ? j.say(QString::fromLatin1(areas[i].words)) : QString();
        const bool value = valued.contains(QString::number(i));
        // The content of a valued tile starts at screen row 190. With the default foot of 267 that
        // leaves 77 rows, 69 after the margins, still enough for paintContent to put the symbol
        // above the caption.
        const QRectF content = value ? QRectF(r.left(), 190 - j.place.y(), r.width(), r.bottom() - (190 - j.place.y()))
                                     : r;
        paintContent(p, content, areas[i].sym, caption, s, j.lang);
    }
}

void paintBackdrop(QPainter &p, const ArtJob &j, const QRectF &all)
{
    // The ground goes first, as it covers the image; what follows paints over what came before.
    // Most steps run without a test because an absent option yields an empty list and draws
    // nothing.
    paintKeyedBase(p, j, all);
    if (j.opts.contains("header"))
        paintHeader(p, j, all);
    paintLabels(p, j);
    paintCaptions(p, j);
    paintColumns(p, j);
    paintAreas(p, j, "tiles", false);
    paintAreas(p, j, "buttons", true);
    paintFrames(p, j);
    for (const touch::Area &a : areasOf(j.opts, "rows"))
        roundBox(p, local(a, j.place).adjusted(0, 1, 0, -1), theme::tile, theme::tile, theme::disEdge, 4);
    // A note option without a usable rectangle still shows the words, in a default box that keeps
    // clear of the header.
    if (j.opts.contains("note") && j.hasWords)
        drawText(p, rectsOf(j.opts.value("note"), j.place).value(0, all.adjusted(20, 80, -20, -20)), j.words,
                 {j.lang, 22, 11, true, theme::text, Qt::AlignCenter});
    if (j.opts.contains("sym")) {
        // A given symbox is in screen coordinates, but the default box is in the image's own: 80
        // pixels square, centred, 96 from the top.
        const QRectF box = rectsOf(j.opts.value("symbox"), j.place).value(0, QRectF(all.width() / 2 - 40, 96, 80, 80));
        skinDrawSymbol(p, symOpt(j.opts), box, toneColour(j.opts.value("tone")));
    }
}

// A whole-screen message: a large symbol above the sentence.
void paintPage(QPainter &p, const ArtJob &j, const QRectF &all)
{
    fillBackdrop(p, all, j.place);
    // On a larger image the card keeps the 480 by 272 layout in the top left corner instead of
    // growing.
    const QRectF area(0, 0, std::min(480.0, all.width()), std::min(272.0, all.height()));
    const QColor tone = toneColour(j.opts.value("tone"));
    const QRectF card = area.adjusted(40, 34, -40, -34);
    roundBox(p, card, theme::panel.lighter(110), theme::panel, tone, 14, 2);
    skinDrawSymbol(p, symOpt(j.opts), QRectF(card.center().x() - 34, card.top() + 18, 68, 68), tone);
    // With the full area the card is 204 high: the symbol takes 18 to 86, and the sentence 94 to
    // 194, which leaves 10 free at the foot.
    drawText(p, QRectF(card.left() + 16, card.top() + 94, card.width() - 32, card.height() - 104), ownText(j),
             {j.lang, 22, 11, true, theme::text, Qt::AlignHCenter | Qt::AlignTop});
}

void paintPopup(QPainter &p, const ArtJob &j, const QRectF &all)
{
    const QColor tone = toneColour(j.opts.value("tone"));
    roundBox(p, all, theme::panel.lighter(115), theme::panel, tone, 12, 2.2);
    p.fillRect(QRectF(12, 2, all.width() - 24, 3), tone);
    QVector<touch::Area> buttons = areasOf(j.opts, "buttons");
    // The room for the sentence, cut down step by step by the buttons, the symbol and the hint;
    // the sentence is drawn only after these cuts, so their order matters.
    QRectF textBox = all.adjusted(12, 12, -12, -10);
    if (!buttons.isEmpty()) {
        double top = all.height();
        for (const touch::Area &a : buttons)
            top = std::min(top, local(a, j.place).top());
        // The text ends 4 pixels above the highest button. Buttons beginning at 40 or higher do
        // not shorten the box, as hardly a line would remain above them.
        if (top > 40)
            textBox.setBottom(top - 4);
    }
    const touch::Sym sym = symOpt(j.opts);
    // With 60 pixels or more the symbol stands above the text, otherwise at its left. A box 100
    // high gives a symbol of 38 and moves the text's top down by 44.
    if (sym != touch::Sym::None && textBox.height() >= 60) {
        const double side = std::min(40.0, textBox.height() * 0.38);
        skinDrawSymbol(p, sym, QRectF(textBox.center().x() - side / 2, textBox.top() + 2, side, side), tone);
        textBox.setTop(textBox.top() + side + 6);
    } else if (sym != touch::Sym::None) {
        const double side = std::min(34.0, textBox.height() * 0.7);
        skinDrawSymbol(p, sym, QRectF(textBox.left(), textBox.center().y() - side / 2, side, side), tone);
        textBox.setLeft(textBox.left() + side + 8);
    }
    if (j.opts.contains("hint") && j.hasWords) {
        // The hint takes the lowest 20 pixels of what the symbol left, and the text then ends 2
        // above it.
        const QRectF hintBox(textBox.left(), textBox.bottom() - 20, textBox.width(), 20);
        drawText(p, hintBox, j.say(j.opts.value("hint")), {j.lang, 12, 8, false, theme::sub, Qt::AlignCenter});
        textBox.setBottom(hintBox.top() - 2);
    }
    drawText(p, textBox, ownText(j), {j.lang, 19, 10, true, theme::text, Qt::AlignCenter});
    for (const touch::Area &a : buttons) {
        // Cut to the popup first, then inset far enough to leave the panel's coloured edge
        // visible.
        const QRectF r = local(a, j.place).intersected(all).adjusted(6, 4, -6, -6);
        paintTileBox(p, r, State::Normal);
        paintContent(p, r, a.sym, j.hasWords && a.words ? j.say(QString::fromLatin1(a.words)) : QString(),
                     State::Normal, j.lang);
    }
}

// A round speed-limit sign with its number.
void paintSign(QPainter &p, const ArtJob &j, const QRectF &all)
{
    const double side = std::min(all.width(), all.height()) - 2;
    const QRectF c(all.center().x() - side / 2, all.center().y() - side / 2, side, side);
    // The ring's width is a ninth of the side and the circle is inset by half of that, so the
    // ring's outer rim meets the square: a side of 90 gives a ring of 10 and an inset of 5. Small
    // signs keep at least 2 pixels of ring.
    p.setPen(QPen(theme::err, std::max(2.0, side / 9)));
    p.setBrush(Qt::white);
    p.drawEllipse(c.adjusted(side / 18, side / 18, -side / 18, -side / 18));
    drawText(p, c.adjusted(side / 5, side / 5, -side / 5, -side / 5), j.opts.value("text"),
             {"eng", int(side / 2.2), 6, true, Qt::black, Qt::AlignCenter});
}

void paintIcon(QPainter &p, const ArtJob &j, const QRectF &all)
{
    paintKeyedBase(p, j, all);
    if (j.opts.contains("sign")) {
        paintSign(p, j, all);
        return;
    }
    const State s = stateOf(j.opts);
    // Only Selected changes the tile; the other states show in the colours of the symbol and text,
    // and Error in the stroke at the end.
    if (!j.opts.contains("bare"))
        paintTileBox(p, all.adjusted(1, 1, -1, -1), s == State::Selected ? State::Selected : State::Normal);
    // Only a text option is written on an icon; the job's own words are not used.
    const QString text = j.opts.contains("text") ? literal(j.opts) : QString();
    const QRectF in = all.adjusted(4, 3, -4, -3);
    const touch::Sym sym = symOpt(j.opts);
    if (text.isEmpty()) {
        const double side = std::min(in.width(), in.height()) * 0.8;
        skinDrawSymbol(p, sym, QRectF(in.center().x() - side / 2, in.center().y() - side / 2, side, side),
                       symColour(s));
    } else if (sym == touch::Sym::None) {
        drawText(p, in, text, {"eng", 18, 7, true, textColour(s), Qt::AlignCenter});
    } else {
        const double side = std::min(in.height(), in.width() * 0.45);
        skinDrawSymbol(p, sym, QRectF(in.left(), in.center().y() - side / 2, side, side), symColour(s));
        drawText(p, QRectF(in.left() + side + 2, in.top(), in.width() - side - 2, in.height()), text,
                 {"eng", 16, 7, true, textColour(s), Qt::AlignCenter});
    }
    // Drawn last so that the stroke lies over both symbol and text.
    if (s == State::Error || j.opts.contains("crossed")) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::err, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(in.topLeft() + QPointF(4, 4), in.bottomRight() - QPointF(4, 4));
    }
}

// A setting's value: its symbol small, the value large under it (beside
// it in a flat chip); a lock on what cannot be changed now.
void paintValue(QPainter &p, const ArtJob &j, const QRectF &all)
{
    paintKeyedBase(p, j, all);
    const State s = stateOf(j.opts);
    // A one-line chip keeps little room around its words.
    const bool chip = all.height() < 24;
    const QRectF r = chip ? all.adjusted(2, 1, -2, -1) : all.adjusted(3, 3, -3, -3);
    paintTileBox(p, r, s);
    // A value shows what follows its caption ("Screen off: 15 seconds"):
    // the tile under it names the setting. A value that covers its tile
    // ("captioned") says the caption too, small above the value.
    static const QRegularExpression caption("^[^:：]*[:：]\\s*"), colon("[:：\\s]+$");
    const bool given = j.opts.contains("text");
    const QString text = given ? literal(j.opts) : QString(j.words).remove(caption);
    // With no colon in the words the match is empty, and so is the heading, which is then skipped
    // below.
    const QString head = given || !j.opts.contains("captioned")
                             ? QString()
                             : caption.match(j.words).captured(0).remove(colon);
    const QString lang = given ? QString("eng") : j.lang;
    const touch::Sym sym = symOpt(j.opts);
    const QRectF in = chip ? r.adjusted(4, 2, -4, -2) : r.adjusted(5, 4, -5, -4);
    TextStyle t{lang, 26, 8, true, textColour(s), Qt::AlignCenter};
    if (j.opts.contains("choices")) {
        // Choices "a / b" each behind an empty box at its x, where the
        // screen draws its check mark.
        const QStringList xs = j.opts.value("choices").split(','), parts = text.split(" / ");
        for (int i = 0; i < xs.size() && i < parts.size(); i++) {
            // A choice runs to the next one's x, the last to the tile's right edge. With
            // choices=20,110 and the image at x 10, the first has its box from 9 to 33 and its
            // text from 37 to 97, and the second starts at 100.
            const double x = xs[i].toDouble() - j.place.x(), end = i + 1 < xs.size() ? xs[i + 1].toDouble() - j.place.x() : r.right();
            roundBox(p, QRectF(x - 1, 3, 24, 24), theme::dis, theme::dis, theme::tileEdge, 4);
            t.maxPx = 14;
            t.align = Qt::AlignLeft | Qt::AlignVCenter;
            drawText(p, QRectF(x + 27, 1, end - x - 30, 28), parts[i], t);
        }
        // Choices have a layout of their own, and leaving here also skips the lock drawn at the
        // end.
        return;
    }
    if (in.height() >= 56) {
        // A missing symbol takes no height, so the text moves up. An inner height of 80 gives a
        // symbol of 24 and text from 28, or from 50 under a heading.
        const double side = sym == touch::Sym::None ? 0 : std::min(26.0, in.height() * 0.3);
        skinDrawSymbol(p, sym, QRectF(in.center().x() - side / 2, in.top() + 2, side, side), symColour(s));
        double top = in.top() + side + 4;
        if (!head.isEmpty()) {
            drawText(p, QRectF(in.left(), top, in.width(), 20), head, {lang, 14, 8, true, theme::sub, Qt::AlignCenter});
            top += 22;
        }
        drawText(p, QRectF(in.left(), top, in.width(), in.bottom() - top), text, t);
    } else {
        const double side = sym == touch::Sym::None ? 0 : std::min(in.height() * 0.85, 22.0);
        skinDrawSymbol(p, sym, QRectF(in.left(), in.center().y() - side / 2, side, side), symColour(s));
        // The gap of 4 is kept only beside a symbol; with one, the box ends at the inner right
        // edge.
        const QRectF box(in.left() + side + (side > 0 ? 4 : 0), in.top(), in.width() - side - 4, in.height());
        // The inner height of a chip is 17 pixels at most, too little for a line with its spacing,
        // so drawLine fits the glyphs alone.
        if (chip) {
            t.maxPx = 16;
            drawLine(p, box, text, t);
        } else {
            t.maxPx = std::max(9, int(in.height() * 0.75));
            drawText(p, box, text, t);
        }
    }
    // The lock goes into the top right corner over what is already painted, at a third of the
    // tile's height up to 14 pixels.
    if (s == State::Disabled) {
        const double side = std::min(14.0, r.height() / 3);
        skinDrawSymbol(p, touch::Sym::Lock, QRectF(r.right() - side - 3, r.top() + 3, side, side), theme::dim);
    }
}

void paintTitle(QPainter &p, const ArtJob &j, const QRectF &all)
{
    fillBackdrop(p, all, j.place);
    p.fillRect(QRectF(0, 0, all.width(), all.height()), theme::band);
    const touch::Sym sym = symOpt(j.opts);
    // Keeps the text clear of the underline at the foot; its left side moves on when there is a
    // symbol, and the underline starts at the same x.
    QRectF box = all.adjusted(6, 2, -4, -4);
    if (sym != touch::Sym::None) {
        const double side = std::min(box.height() * 0.8, 30.0);
        skinDrawSymbol(p, sym, QRectF(box.left(), box.center().y() - side / 2, side, side), theme::accent);
        box.setLeft(box.left() + side + 8);
    }
    const QString text = j.opts.contains("text") ? literal(j.opts) : j.words;
    drawText(p, box, text, {j.lang, 22, 10, true, theme::text, Qt::AlignLeft | Qt::AlignVCenter});
    p.fillRect(QRectF(box.left(), all.height() - 3, std::min(box.width(), 90.0), 2.5), theme::accent);
}

void paintText(QPainter &p, const ArtJob &j, const QRectF &all)
{
    paintKeyedBase(p, j, all);
    const State s = stateOf(j.opts);
    const bool given = j.opts.contains("text");
    const QString text = given ? literal(j.opts) : j.words;
    // Normal text is light instead of the accent blue that symColour would give; the other states
    // take their symbol colour. The px option is the largest size tried, with 7 as the floor.
    drawText(p, all.adjusted(2, 1, -2, -1), text,
             {given ? QString("eng") : j.lang, j.opts.value("px", "18").toInt(), 7, true,
              s == State::Normal ? theme::text : symColour(s), Qt::AlignCenter});
}

// A row of level cells, `level` of `of` lit.
void paintGauge(QPainter &p, const ArtJob &j, const QRectF &all)
{
    fillBackdrop(p, all, j.place);
    // At least one cell, which keeps the division below from dividing by zero.
    const int of = std::max(1, j.opts.value("of", "5").toInt()), level = j.opts.value("level", "0").toInt();
    // There is one gap more than cells, so the row has a gap at both ends. A width of 108 with 5
    // cells gives (108 - 18) / 5 = 18 for each, with a step of 21.
    const double gap = 3, w = (all.width() - gap * (of + 1)) / of;
    for (int i = 0; i < of; i++) {
        const QRectF cell(gap + i * (w + gap), all.height() * 0.2, w, all.height() * 0.6);
        // A level of 0 or less lights nothing, and one above the number of cells lights the whole
        // row.
        p.fillRect(cell, i < level ? theme::accent : theme::disEdge);
    }
}

void paintTab(QPainter &p, const ArtJob &j, const QRectF &all)
{
    fillBackdrop(p, all, j.place);
    const QRectF r = all.adjusted(2, 2, -2, -2);
    paintTileBox(p, r, State::Selected);
    // A tab looks up its caption by the key in its words option, where a tile or title takes the
    // job's words.
    const QString caption = j.hasWords ? j.say(j.opts.value("words")) : QString();
    const double side = std::min(18.0, r.height() / 3);
    skinDrawSymbol(p, symOpt(j.opts), QRectF(r.center().x() - side / 2, r.bottom() - side - 3, side, side),
                   theme::text);
    // The caption gets what the symbol at the foot leaves, ending 2 pixels above it.
    drawText(p, QRectF(r.left() + 3, r.top() + 3, r.width() - 6, r.height() - side - 8), caption,
             {j.lang, 15, 8, true, theme::text, Qt::AlignCenter});
}

// A quarter-filled piece of a dial: green, then amber, then red towards the
// top of the range.
void paintSegment(QPainter &p, const ArtJob &j, const QRectF &all)
{
    p.fillRect(all, theme::bg0);
    const int n = j.opts.value("n", "1").toInt(), of = std::max(1, j.opts.value("of", "13").toInt());
    const int q = j.opts.value("q", "4").toInt();
    const double f = double(n) / of;
    // The colour follows n / of: with 13 steps, 7 is 0.54 and green, 8 is 0.62 and amber, 11 is
    // 0.85 rounded up from 0.846 and still amber, 12 is 0.92 and red.
    const QColor c = f < 0.6 ? theme::ok : f < 0.85 ? theme::warn : theme::err;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::disEdge);
    p.drawEllipse(all.adjusted(1, 1, -1, -1));
    p.setBrush(c);
    // Angles count in sixteenths of a degree, anticlockwise from three o'clock. The pie starts at
    // the top, and the negative span turns it clockwise: q 1 fills the upper right quarter, 4 the
    // full circle.
    p.drawPie(all.adjusted(1, 1, -1, -1), 90 * 16, -q * 90 * 16);
}

// An outlined panel; a dial face (ring and ticks) with `dial`; its literal
// text centred with `text`.
void paintFrame(QPainter &p, const ArtJob &j, const QRectF &all)
{
    paintKeyedBase(p, j, all);
    const QColor tone = toneColour(j.opts.value("tone"));
    if (j.opts.contains("dial")) {
        const double r = std::min(all.width(), all.height()) / 2 - 4;
        const QPointF c = all.center();
        p.setPen(QPen(theme::tileEdge, 2));
        p.setBrush(theme::panel);
        p.drawEllipse(c, r, r);
        p.setPen(QPen(theme::sub, 1.5));
        for (int i = 0; i <= 12; i++) {
            // Thirteen ticks over 270 degrees, from 225 at the lower left through 90 at the top (i
            // = 6) to -45 at the lower right. The sine is negated below because y grows downwards.
            const double a = (225 - i * 22.5) * M_PI / 180;
            p.drawLine(c + QPointF(cos(a), -sin(a)) * (r - 3), c + QPointF(cos(a), -sin(a)) * (r - 9));
        }
        drawText(p, QRectF(c.x() - r, c.y() + r * 0.45, 2 * r, r * 0.4), literal(j.opts),
                 {"eng", 12, 7, false, theme::sub, Qt::AlignCenter});
        return;
    }
    roundBox(p, all.adjusted(1, 1, -1, -1), theme::panel, theme::panel, tone, std::min(10.0, all.height() / 3), 2);
    // A light strip under the screen's own black text (the distance).
    const QStringList strip = j.opts.value("textband").split(',', Qt::SkipEmptyParts);
    if (strip.size() == 2)
        p.fillRect(QRectF(4, strip[0].toDouble(), all.width() - 8, strip[1].toDouble()), theme::sub);
    if (j.opts.contains("text"))
        drawText(p, all.adjusted(3, 2, -3, -2), literal(j.opts),
                 {"eng", 20, 8, true, theme::sub, Qt::AlignCenter});
}

} // namespace

// Splits tab-separated text into columns, keeping the line's number for error messages. Blank
// lines and lines starting with '#' are left out but still counted, so the numbers agree with the
// text as an editor shows it.
QVector<SkinTabLine> skinTabLines(const QByteArray &text)
{
    QVector<SkinTabLine> out;
    int lineNo = 0;
    for (const QByteArray &raw : text.split('\n')) {
        ++lineNo;
        // Trimming also takes the carriage return of a CRLF line end, which would otherwise stick
        // to the last column.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.isEmpty() && !line.startsWith('#'))
            out.append({lineNo, line.split('\t')});
    }
    return out;
}

// Appends to rules and stops at the first bad line, so on false the rules read before it are still
// in the list. The error is written only in that case.
bool skinReadArt(const QByteArray &text, QVector<ArtRule> *rules, QString *error)
{
    static const QMap<QString, ArtKind> kinds = {
        {"backdrop", ArtKind::Backdrop}, {"page", ArtKind::Page},   {"popup", ArtKind::Popup},
        {"tile", ArtKind::Tile},         {"value", ArtKind::Value}, {"title", ArtKind::Title},
        {"icon", ArtKind::Icon},         {"text", ArtKind::Text},   {"gauge", ArtKind::Gauge},
        {"tab", ArtKind::Tab},           {"segment", ArtKind::Segment}, {"fill", ArtKind::Fill},
        {"frame", ArtKind::Frame}};
    for (const SkinTabLine &l : skinTabLines(text)) {
        QStringList cols = l.cols;
        // Empty columns come from several tabs in a row, used to line columns up; dropping them
        // keeps pattern, place and kind at 0, 1 and 2.
        cols.removeAll(QString());
        const int lineNo = l.number;
        if (cols.size() < 3 || !kinds.contains(cols[2])) {
            *error = QString("line %1: want a pattern, a place, a kind and options").arg(lineNo);
            return false;
        }
        ArtRule r;
        r.pattern = cols[0];
        // The pattern is escaped first and then each escaped star becomes ".*", so a star is the
        // only wildcard and a dot means a dot. Anchoring makes it cover the whole key: "menu*"
        // matches "menu_1" but not "mainmenu".
        r.match = QRegularExpression(
            QRegularExpression::anchoredPattern(QRegularExpression::escape(r.pattern).replace("\\*", ".*")));
        r.where = cols[1];
        r.kind = kinds.value(cols[2]);
        // Split at the first '=' only, so a value may contain more of them. An option without '='
        // is stored with an empty value, which is enough for the contains tests of the painters; a
        // repeated option keeps its last value.
        for (int c = 3; c < cols.size(); c++)
            for (const QString &opt : cols[c].split(' ', Qt::SkipEmptyParts))
                r.opts.insert(opt.section('=', 0, 0), opt.section('=', 1));
        rules->append(r);
    }
    return true;
}

// The first match wins, so a narrow pattern has to stand before a wide one in the rules. The
// pointer goes into the given vector and is valid only while that is alive and unchanged; nullptr
// means no rule matched.
const ArtRule *skinArtFor(const QVector<ArtRule> &rules, const QString &baseKey)
{
    for (const ArtRule &r : rules)
        if (r.match.match(baseKey).hasMatch())
            return &r;
    return nullptr;
}

// A value "a|b" holds one choice for panels narrower than 800 and one for the rest; without a '|'
// it holds for both.
QString skinForPanel(const QString &value, int panelWidth)
{
    return value.contains('|') ? value.section('|', panelWidth >= 800 ? 1 : 0, panelWidth >= 800 ? 1 : 0) : value;
}

// Resolves a rule's place for a panel of w by h. False means an unknown table, an index outside
// it, a malformed list or an empty rectangle; in the last case place has been written all the
// same.
bool skinArtPlace(const ArtRule &given, int w, int h, QRect *place)
{
    ArtRule rule = given;
    rule.where = skinForPanel(given.where, w);
    if (rule.where == "full") {
        *place = QRect(0, 0, w, h);
        return true;
    }
    // A fixed rectangle, centred on a 480 by 272 screen: 110 free at the left and right, 63 above
    // and below. It does not follow w and h.
    if (rule.where == "popup") {
        *place = QRect(110, 63, 260, 146);
        return true;
    }
    if (rule.where.contains(':')) {
        const touch::Table *t = touch::named(rule.where.section(':', 0, 0).toLatin1().constData());
        const int i = rule.where.section(':', 1).toInt();
        if (!t || i < 0 || i >= t->count)
            return false;
        const touch::Area &a = (*t)[i];
        *place = QRect(a.x0, a.y0, a.x1 - a.x0 + 1, a.y1 - a.y0 + 1);
        return true;
    }
    const QStringList v = rule.where.split(',');
    if (v.size() != 4)
        return false;
    *place = QRect(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt());
    return place->width() > 0 && place->height() > 0;
}

// A keyed image drawn on a clear ground, made two-valued: each pixel is
// either the drawing's own colour or exactly the colour key. The video plane
// replaces only the exact key, so an edge blended with it would show as a
// coloured fringe over the picture.
QImage snapToKey(const QImage &drawn)
{
    // Leaving the premultiplied format restores the full colour of part-covered pixels. A
    // half-covered white edge is stored as mid grey there, and would stay grey when made opaque.
    const QImage argb = drawn.convertToFormat(QImage::Format_ARGB32);
    QImage out(argb.size(), QImage::Format_RGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        QRgb *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            row[x] = qAlpha(in[x]) >= 128 ? (in[x] | 0xff000000u) : theme::key.rgb();
    }
    return out;
}

// Finds the first pixel, row by row, that is not the key colour, ignoring alpha. Giving that pixel
// another colour than the key does not change the result, so the place can be found again in a
// marked image. An image of nothing but key gives 0, 0.
QPoint skinMarkPlace(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffffu) != (theme::key.rgb() & 0xffffffu))
                return QPoint(x, y);
    return QPoint(0, 0);
}

QImage skinPaintArt(const ArtJob &job)
{
    // A keyed image is drawn on a clear ground as well, because snapToKey tells drawing from
    // ground by the alpha.
    const bool keyed = job.opts.contains("keyed"), clear = keyed || job.opts.contains("clear");
    QImage image(job.place.size(), clear ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    image.fill(clear ? QColor(Qt::transparent) : theme::bg0);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QRectF all(0, 0, image.width(), image.height());
    switch (job.kind) {
    case ArtKind::Backdrop: paintBackdrop(p, job, all); break;
    case ArtKind::Page: paintPage(p, job, all); break;
    case ArtKind::Popup: paintPopup(p, job, all); break;
    case ArtKind::Tile: {
        paintKeyedBase(p, job, all);
        const QRectF r = all.adjusted(2, 2, -2, -2);
        const State s = stateOf(job.opts);
        paintTileBox(p, r, s);
        paintContent(p, r, symOpt(job.opts), job.hasWords ? job.words : QString(), s, job.lang);
        break;
    }
    case ArtKind::Value: paintValue(p, job, all); break;
    case ArtKind::Title: paintTitle(p, job, all); break;
    case ArtKind::Icon: paintIcon(p, job, all); break;
    case ArtKind::Text: paintText(p, job, all); break;
    case ArtKind::Gauge: paintGauge(p, job, all); break;
    case ArtKind::Tab: paintTab(p, job, all); break;
    case ArtKind::Segment: paintSegment(p, job, all); break;
    // The default is the accent blue of the theme written in hex.
    case ArtKind::Fill: p.fillRect(all, QColor(job.opts.value("colour", "#60acff"))); break;
    case ArtKind::Frame: paintFrame(p, job, all); break;
    }
    // The painter must let go of the image before it is replaced by the snapped one and written to
    // directly.
    p.end();
    if (keyed)
        image = snapToKey(image);
    // Set after the snap, which would otherwise work on the mark too, and on a pixel outside the
    // key so that the keyed area stays whole.
    image.setPixel(skinMarkPlace(image), job.mark);
    return image;
}
