// Finding what a screenshot shows, as a person's eye does: a word or a line
// drawing that the test draws itself, looked for at every size in a range
// by normalized cross-correlation of the grey pictures.
#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>

#include <functional>
#include <vector>

class QPainter;

struct Sighting {
    bool found = false;
    QPoint centre;      // in screen pixels
    double score = 0.0; // 1 is a perfect match
    int size = 0;       // the size it matched at
};

// A drawing of the given size (in pixels, a square), white on black.
using Drawing = std::function<void(QPainter &p, int size)>;

// The best place of the drawing in the part `within` of the shot, over sizes
// minSize..maxSize; found when its score reaches `least`.
Sighting find_drawing(const QImage &shot, const Drawing &draw, int minSize, int maxSize, const QRect &within,
                      double least = 0.7);
// A word in a face (bold unless a weight is given), over pixel sizes
// minPx..maxPx.
Sighting find_text(const QImage &shot, const QString &text, const QString &family, int minPx, int maxPx,
                   const QRect &within, double least = 0.7, int weight = QFont::Bold);
// Every place the word shows (a word a list writes on each of its rows),
// in reading order: top to bottom, then left to right. Of matches that
// overlap only the best counts.
std::vector<Sighting> find_text_all(const QImage &shot, const QString &text, const QString &family, int minPx,
                                    int maxPx, const QRect &within, double least = 0.7, int weight = QFont::Bold);
// The share of pixels in the rectangle that differ between two shots by more
// than a little.
double changed_share(const QImage &a, const QImage &b, const QRect &r);
// The pixels in the rectangle that show the colour key: where the GUI leaves
// the video to show and no picture came under it.
int key_pixels(const QImage &img, const QRect &r);
