/*
 * Draws small line symbols as vector shapes and finds a symbol by its name. skinDrawSymbol fits a
 * 24 x 24 grid into the centre of the wanted box, sets the stroke on the painter and hands over to
 * draw(), which builds the symbol from the few shapes Pen offers. Outlines use the painter's pen
 * and filled shapes use Pen's own colour, so both must be set to the same colour beforehand. A new
 * symbol needs a case in draw() and an entry in the name table.
 */
#include "skin_symbols.h"

#include <QMap>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using touch::Sym;

namespace {

// Every symbol is drawn on a 24 x 24 grid.
struct Pen {
    // A reference, so strokes depend on the pen and brush the painter has at that moment; c serves
    // the filled shapes only.
    QPainter &p;
    QColor c;
    void line(double x0, double y0, double x1, double y1) { p.drawLine(QPointF(x0, y0), QPointF(x1, y1)); }
    // One path instead of single lines, so that corners get the pen's round join. The list needs
    // at least one point, as the first is read unchecked.
    void poly(std::initializer_list<QPointF> pts, bool closed = false)
    {
        QPainterPath path;
        auto it = pts.begin();
        path.moveTo(*it);
        for (++it; it != pts.end(); ++it)
            path.lineTo(*it);
        if (closed)
            path.closeSubpath();
        p.drawPath(path);
    }
    // fillPath does not stroke, so the shape ends exactly at its points, without the extra half
    // pen width an outline has. It needs at least one point too.
    void fill(std::initializer_list<QPointF> pts)
    {
        QPainterPath path;
        auto it = pts.begin();
        path.moveTo(*it);
        for (++it; it != pts.end(); ++it)
            path.lineTo(*it);
        path.closeSubpath();
        p.fillPath(path, c);
    }
    // The stroke straddles the radius: with a pen 2 wide, r = 9 reaches 10 from the centre.
    void circle(double x, double y, double r) { p.drawEllipse(QPointF(x, y), r, r); }
    void dot(double x, double y, double r)
    {
        QPainterPath path;
        path.addEllipse(QPointF(x, y), r, r);
        p.fillPath(path, c);
    }
    // An arc of the circle (x, y, r) from a0 over span degrees (0 is three
    // o'clock, counter-clockwise).
    void arc(double x, double y, double r, double a0, double span)
    {
        // Qt counts arc angles in sixteenths of a degree: a span of 180 is passed as 2880.
        p.drawArc(QRectF(x - r, y - r, 2 * r, 2 * r), int(a0 * 16), int(span * 16));
    }
    // Takes two opposite corners, not a corner and a size.
    void rect(double x0, double y0, double x1, double y1, double radius = 1.5)
    {
        p.drawRoundedRect(QRectF(x0, y0, x1 - x0, y1 - y0), radius, radius);
    }
    void bar(double x0, double y0, double x1, double y1) { p.fillRect(QRectF(x0, y0, x1 - x0, y1 - y0), c); }
    // Spokes around the grid's centre, the first pointing right. As y grows downwards they run
    // clockwise: with n = 8 the step is 45 degrees, and i = 2 points straight down.
    void rays(double r0, double r1, int n)
    {
        for (int i = 0; i < n; i++) {
            const double a = i * 2 * M_PI / n;
            line(12 + r0 * cos(a), 12 + r0 * sin(a), 12 + r1 * cos(a), 12 + r1 * sin(a));
        }
    }
};

// Expects the scaled painter, round pen and empty brush from skinDrawSymbol. There is no default
// case, so compilers that check switches can report a symbol left out here.
void draw(Pen &d, Sym s)
{
    switch (s) {
    case Sym::None: break;
    case Sym::Camera:
        d.rect(3, 8, 21, 19, 2);
        // Left open, because the body's top edge at y = 8 closes it.
        d.poly({{8, 8}, {9.5, 5}, {14.5, 5}, {16, 8}});
        d.circle(12, 13.5, 3.5);
        break;
    case Sym::List:
        for (double y : {7.0, 12.0, 17.0}) {
            d.dot(5, y, 1.4);
            d.line(9, y, 20, y);
        }
        break;
    case Sym::Gear:
        d.circle(12, 12, 6);
        d.circle(12, 12, 2.3);
        // The teeth start on the ring of radius 6; the rays of Sun start well clear of its disc
        // instead.
        d.rays(6, 9.5, 8);
        break;
    case Sym::Clock:
        d.circle(12, 12, 9);
        d.line(12, 12, 12, 6.5);
        d.line(12, 12, 16, 14);
        break;
    case Sym::Book:
        d.poly({{12, 6}, {8, 4}, {3, 5}, {3, 19}, {8, 18}, {12, 20}, {16, 18}, {21, 19}, {21, 5}, {16, 4}, {12, 6}},
               true);
        // The spine joins the two points where the pages meet, (12, 6) and (12, 20).
        d.line(12, 6, 12, 20);
        break;
    case Sym::Card:
        d.poly({{6, 3}, {15, 3}, {19, 7}, {19, 21}, {6, 21}}, true);
        for (double x : {9.0, 12.0, 15.0})
            d.line(x, 5, x, 8.5);
        break;
    case Sym::Wifi:
        // Arcs from 50 to 130 degrees lie evenly about straight up, and all share the dot's
        // centre.
        for (double r : {5.0, 9.5, 14.0})
            d.arc(12, 20, r, 50, 80);
        d.dot(12, 20, 1.6);
        break;
    case Sym::Gps:
        d.poly({{12, 21}, {6.5, 13}, {5, 9.5}, {6.5, 5.5}, {9, 3.5}, {12, 3}, {15, 3.5}, {17.5, 5.5}, {19, 9.5},
                {17.5, 13}},
               true);
        d.circle(12, 9.5, 2.5);
        break;
    case Sym::Battery:
        d.rect(3, 8, 19, 17);
        d.bar(19, 10.5, 21, 14.5);
        // A fixed charge level; the symbol does not show a real one.
        d.bar(5.5, 10.5, 13, 14.5);
        break;
    case Sym::Lock:
        d.rect(6, 11, 18, 20);
        // The upper half circle is centred on the body's top edge, so both ends of the shackle
        // land on it.
        d.arc(12, 11, 4, 0, 180);
        d.dot(12, 15.5, 1.3);
        break;
    case Sym::Left: d.poly({{15, 5}, {8, 12}, {15, 19}}); break;
    case Sym::Right: d.poly({{9, 5}, {16, 12}, {9, 19}}); break;
    case Sym::Up: d.poly({{5, 15}, {12, 8}, {19, 15}}); break;
    case Sym::Down: d.poly({{5, 9}, {12, 16}, {19, 9}}); break;
    case Sym::First:
        // Two chevrons pointing up, 6 apart: First and Last are meant for a vertical direction,
        // unlike Prev and Next.
        d.poly({{6, 12}, {12, 6}, {18, 12}});
        d.poly({{6, 18}, {12, 12}, {18, 18}});
        break;
    case Sym::Last:
        d.poly({{6, 6}, {12, 12}, {18, 6}});
        d.poly({{6, 12}, {12, 18}, {18, 12}});
        break;
    case Sym::Play: d.fill({{8, 5}, {19, 12}, {8, 19}}); break;
    case Sym::Pause:
        d.bar(7, 5, 10.5, 19);
        d.bar(13.5, 5, 17, 19);
        break;
    case Sym::Prev:
        // The triangle's tip stops at 9, which leaves a gap of 1.5 to the bar. Next is the mirror
        // image, x becoming 24 - x.
        d.bar(5, 6, 7.5, 18);
        d.fill({{19, 6}, {9, 12}, {19, 18}});
        break;
    case Sym::Next:
        d.bar(16.5, 6, 19, 18);
        d.fill({{5, 6}, {15, 12}, {5, 18}});
        break;
    case Sym::Back:
        d.poly({{9, 5}, {4, 10}, {9, 15}});
        // Starts at the arrowhead's tip; the bend is made of short straight pieces that the round
        // joins soften.
        d.poly({{4, 10}, {14, 10}, {17.5, 11}, {19.5, 14}, {19.5, 16}, {17.5, 19}, {14, 20}, {9, 20}});
        break;
    case Sym::Home:
        d.poly({{3, 12}, {12, 4}, {21, 12}});
        d.poly({{6, 10}, {6, 20}, {18, 20}, {18, 10}});
        d.poly({{10, 20}, {10, 14}, {14, 14}, {14, 20}});
        break;
    case Sym::Check: d.poly({{5, 12.5}, {10, 17.5}, {19, 7}}); break;
    case Sym::Cross:
        d.line(6, 6, 18, 18);
        d.line(18, 6, 6, 18);
        break;
    case Sym::Mic:
        d.rect(9, 3, 15, 14, 3);
        // From 180 over 180 degrees is the lower half; its lowest point, (12, 17), is where the
        // stem begins.
        d.arc(12, 11, 6, 180, 180);
        d.line(12, 17, 12, 21);
        d.line(8, 21, 16, 21);
        break;
    case Sym::Speaker:
        d.poly({{4, 9}, {8, 9}, {13, 5}, {13, 19}, {8, 15}, {4, 15}}, true);
        // From -45 over 90 degrees opens evenly to the right, centred on the edge of the horn.
        d.arc(13, 12, 4, -45, 90);
        d.arc(13, 12, 7.5, -45, 90);
        break;
    case Sym::Sun:
        d.circle(12, 12, 4);
        d.rays(6.5, 9.5, 8);
        break;
    // The braces keep a and b local; without them the later case labels would jump past their
    // initialisation, which C++ forbids.
    case Sym::Moon: {
        QPainterPath a, b;
        a.addEllipse(QPointF(12, 12), 8.5, 8.5);
        b.addEllipse(QPointF(16.5, 8.5), 7, 7);
        // A disc minus a second one shifted up and to the right leaves the crescent. Pen has no
        // such shape, so this goes to the painter directly.
        d.p.fillPath(a.subtracted(b), d.c);
        break;
    }
    case Sym::Screen:
        d.rect(3, 4, 21, 16);
        d.line(12, 16, 12, 20);
        d.line(8, 20, 16, 20);
        break;
    case Sym::Car:
        d.poly({{3, 16}, {5, 10}, {7, 7.5}, {17, 7.5}, {19, 10}, {21, 16}, {21, 18}, {3, 18}}, true);
        d.line(5, 11, 19, 11);
        // The wheels are centred on the body's lower edge and not filled, so that edge shows
        // through them.
        d.circle(7.5, 18, 2);
        d.circle(16.5, 18, 2);
        break;
    case Sym::Engine:
        d.poly({{5, 9}, {15, 9}, {17, 11}, {20, 11}, {20, 17}, {17, 17}, {15, 19}, {7, 19}, {5, 17}}, true);
        d.poly({{9, 9}, {9, 6}, {13, 6}, {13, 9}});
        // Both open pieces end on the block's outline, which closes them.
        d.poly({{5, 12}, {3, 12}, {3, 16}, {5, 16}});
        break;
    case Sym::Tyre:
        d.circle(12, 12, 9);
        d.circle(12, 12, 4);
        // The spokes from 5.5 to 8 keep clear of the inner ring at 4 and the outer one at 9.
        d.rays(5.5, 8, 8);
        break;
    case Sym::Shield:
        d.poly({{12, 3}, {20, 6}, {20, 12}, {18, 17}, {12, 21}, {6, 17}, {4, 12}, {4, 6}}, true);
        d.poly({{8, 12}, {11, 15}, {16, 9}});
        break;
    case Sym::Grid:
        d.rect(4, 4, 10.5, 10.5);
        d.rect(13.5, 4, 20, 10.5);
        d.rect(4, 13.5, 10.5, 20);
        d.rect(13.5, 13.5, 20, 20);
        break;
    case Sym::Bell:
        d.poly({{5.5, 17}, {18.5, 17}, {17, 14.5}, {17, 10}, {15.5, 6.5}, {12, 5}, {8.5, 6.5}, {7, 10}, {7, 14.5}}, true);
        // The lower half circle hangs below the rim as the clapper.
        d.arc(12, 18.5, 2.2, 180, 180);
        d.line(12, 3, 12, 5);
        break;
    case Sym::Target:
        d.circle(12, 12, 8);
        d.circle(12, 12, 3);
        // The ticks run from 10.5 to 6 off the centre, so they cross the ring at 8 but stay
        // outside the one at 3.
        d.line(12, 1.5, 12, 6);
        d.line(12, 18, 12, 22.5);
        d.line(1.5, 12, 6, 12);
        d.line(18, 12, 22.5, 12);
        break;
    case Sym::Film:
        d.rect(3, 5, 21, 19);
        // The comma makes both bars one statement, the loop's whole body: a left and a right hole
        // for each y.
        for (double y : {7.5, 11.0, 14.5})
            d.bar(4.5, y, 6.5, y + 2), d.bar(17.5, y, 19.5, y + 2);
        d.line(8, 5, 8, 19);
        d.line(16, 5, 16, 19);
        break;
    case Sym::Flip:
        d.poly({{10, 5}, {10, 19}, {3, 19}}, true);
        // Mirrors the outlined triangle about x = 12; the three dashes below mark that axis.
        d.fill({{14, 5}, {14, 19}, {21, 19}});
        d.line(12, 3, 12, 6);
        d.line(12, 9, 12, 12);
        d.line(12, 15, 12, 18);
        break;
    case Sym::Power:
        // From 120 over 300 degrees ends at 60, which leaves a 60 degree gap at the top for the
        // stroke.
        d.arc(12, 13, 8, 120, 300);
        d.line(12, 3, 12, 12);
        break;
    case Sym::Reset:
        d.arc(12, 12, 8, 60, 280);
        // The arrowhead sits over the arc's start at 60 degrees, about (16, 5.1).
        d.fill({{16, 1.5}, {19.5, 6.5}, {13.5, 8}});
        break;
    case Sym::Led:
        d.circle(12, 10, 5.5);
        d.line(9.5, 17, 14.5, 17);
        d.line(10, 20, 14, 20);
        d.line(3.5, 10, 5, 10);
        d.line(19, 10, 20.5, 10);
        d.line(6, 4, 7, 5);
        d.line(18, 4, 17, 5);
        break;
    case Sym::Timer:
        d.circle(12, 13.5, 8);
        d.line(9.5, 3, 14.5, 3);
        d.line(12, 3, 12, 5.5);
        d.line(12, 13.5, 15.5, 10);
        break;
    case Sym::Bolt: d.fill({{13.5, 2}, {5, 13.5}, {11, 13.5}, {10, 22}, {19, 10}, {13, 10}}); break;
    case Sym::Globe:
        d.circle(12, 12, 9);
        // Half axes 4 and 9, so it touches the outer circle at top and bottom; circle() takes one
        // radius only.
        d.p.drawEllipse(QPointF(12, 12), 4, 9);
        d.line(3, 12, 21, 12);
        // At 4.5 from the centre the circle is about 7.8 wide to each side, so these lines of 7.5
        // end just inside it.
        d.line(4.5, 7.5, 19.5, 7.5);
        d.line(4.5, 16.5, 19.5, 16.5);
        break;
    case Sym::Gauge:
        // From -20 over 220 degrees ends at 200, so both ends dip equally below the centre.
        d.arc(12, 14, 9, -20, 220);
        d.line(12, 14, 17, 8);
        d.dot(12, 14, 1.6);
        break;
    case Sym::Leaf:
        d.poly({{5, 19}, {5.5, 12}, {9, 7}, {14, 4.5}, {20, 4}, {19.5, 10}, {17, 15}, {12, 18.5}}, true);
        d.line(5, 19, 14, 10);
        break;
    case Sym::Pip:
        d.rect(3, 5, 21, 19);
        d.bar(12, 11, 19, 17);
        break;
    case Sym::Parking:
        d.rect(4, 3, 20, 21, 3);
        // One stroke: up the stem, round the bowl and back to the stem at y = 13.
        d.poly({{9.5, 17}, {9.5, 7.5}, {13.5, 7.5}, {15.5, 8.5}, {16, 10.5}, {15.5, 12}, {13.5, 13}, {9.5, 13}});
        break;
    case Sym::Warning:
        d.poly({{12, 3}, {22, 20}, {2, 20}}, true);
        d.line(12, 9, 12, 14);
        d.dot(12, 17, 1.3);
        break;
    case Sym::Calendar:
        d.rect(3, 5, 21, 20);
        d.line(3, 9.5, 21, 9.5);
        d.line(8, 3, 8, 6.5);
        d.line(16, 3, 16, 6.5);
        for (double x : {7.5, 12.0, 16.5})
            d.dot(x, 14.5, 1.2);
        break;
    case Sym::Lane:
        // The edges close in from 14 apart at the bottom to 4 at the top, which gives the depth.
        d.line(5, 21, 10, 3);
        d.line(19, 21, 14, 3);
        d.line(12, 4, 12, 7);
        d.line(12, 11, 12, 14);
        d.line(12, 18, 12, 21);
        break;
    }
}

} // namespace

bool skinSymbolByName(const QString &name, Sym *sym)
{
    // Built on the first call and kept. The lookup is case-sensitive.
    static const QMap<QString, Sym> names = {
        {"None", Sym::None},         {"Camera", Sym::Camera},   {"List", Sym::List},       {"Gear", Sym::Gear},
        {"Clock", Sym::Clock},       {"Book", Sym::Book},       {"Card", Sym::Card},       {"Wifi", Sym::Wifi},
        {"Gps", Sym::Gps},           {"Battery", Sym::Battery}, {"Lock", Sym::Lock},       {"Left", Sym::Left},
        {"Right", Sym::Right},       {"Up", Sym::Up},           {"Down", Sym::Down},       {"First", Sym::First},
        {"Last", Sym::Last},         {"Play", Sym::Play},       {"Pause", Sym::Pause},     {"Prev", Sym::Prev},
        {"Next", Sym::Next},         {"Back", Sym::Back},       {"Home", Sym::Home},       {"Check", Sym::Check},
        {"Cross", Sym::Cross},       {"Mic", Sym::Mic},         {"Speaker", Sym::Speaker}, {"Sun", Sym::Sun},
        {"Moon", Sym::Moon},         {"Screen", Sym::Screen},   {"Car", Sym::Car},         {"Engine", Sym::Engine},
        {"Tyre", Sym::Tyre},         {"Shield", Sym::Shield},   {"Grid", Sym::Grid},       {"Bell", Sym::Bell},
        {"Target", Sym::Target},     {"Film", Sym::Film},       {"Flip", Sym::Flip},       {"Power", Sym::Power},
        {"Reset", Sym::Reset},       {"Led", Sym::Led},         {"Timer", Sym::Timer},     {"Bolt", Sym::Bolt},
        {"Globe", Sym::Globe},       {"Gauge", Sym::Gauge},     {"Leaf", Sym::Leaf},       {"Pip", Sym::Pip},
        {"Parking", Sym::Parking},   {"Warning", Sym::Warning}, {"Calendar", Sym::Calendar}, {"Lane", Sym::Lane},
    };
    // An unknown name leaves *sym untouched, while "None" is a known name and returns true.
    auto it = names.find(name);
    if (it == names.end())
        return false;
    *sym = *it;
    return true;
}

void skinDrawSymbol(QPainter &p, Sym sym, const QRectF &box, const QColor &c)
{
    // The size test also stops empty and negative boxes before they become a scale.
    if (sym == Sym::None || box.width() < 4 || box.height() < 4)
        return;
    const double side = std::min(box.width(), box.height());
    // Saved and restored so that the caller's pen, brush and transform survive.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Moves in the caller's units, so it must precede the scaling. A 40 x 20 box at the origin has
    // side 20: the grid starts at (10, 0) and is scaled by 20/24.
    p.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    p.scale(side / 24.0, side / 24.0);
    // The width is in grid units and shrinks with the symbol, hence the thicker pen for small
    // ones: at side 12 it gives 1.2 instead of 1.0.
    QPen pen(c, side < 24 ? 2.4 : 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    Pen d{p, c};
    draw(d, sym);
    p.restore();
}
