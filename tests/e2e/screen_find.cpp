/*
 * Finds drawings and words on a screenshot by rendering them on black at each size of a range and
 * sliding them over the grey picture. find_drawing and find_text give a renderer to search, which
 * keeps the single best match; find_text_all gives one to searchAll, which keeps each place that
 * does not overlap a better one. Both get their score maps from scan and answer in screen
 * coordinates. changed_share and key_pixels stand apart and count pixels directly. The only
 * lasting state is the application object made on first use.
 */
#include "screen_find.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include <opencv2/imgproc.hpp>

#include <algorithm>

#include <cstdlib>
#include <cstring>

namespace {

// Faces and painters want an application object; the tests have none.
void ensure_app()
{
    if (QGuiApplication::instance())
        return;
    // Qt keeps referring to argc and argv as long as the application lives, so they are static
    // like the object itself.
    static int argc = 1;
    static char name[] = "e2e-sight";
    static char *argv[] = {name, nullptr};
    // Has to be set before the application is built. It replaces a value already set, so no
    // display is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(argc, argv);
}

cv::Mat grey(const QImage &img)
{
    const QImage g = img.convertToFormat(QImage::Format_Grayscale8);
    cv::Mat m(g.height(), g.width(), CV_8UC1);
    // Rows are copied one at a time because QImage pads each line to a multiple of 4 bytes: a
    // width of 5 takes 8 bytes there but 5 in the matrix.
    for (int y = 0; y < g.height(); ++y)
        memcpy(m.ptr(y), g.constScanLine(y), size_t(g.width()));
    return m;
}

// One place a template matched: its box on the screen, its score, its size.
struct Match {
    QRect box;
    double score;
    int size;
};

// The searched part against the template of each size in from..to, each
// score map handed to `visit` with where its template's top-left corner
// stands on the screen for the map's origin.
using Visit = std::function<void(const cv::Mat &score, const QSize &tmpl, const QPoint &origin, int size)>;

void scan(const QImage &shot, const QRect &within, int from, int to, const std::function<QImage(int)> &render,
          const Visit &visit)
{
    // Must come before render, which uses fonts and painters.
    ensure_app();
    const QRect r = within.intersected(shot.rect());
    const cv::Mat area = grey(shot.copy(r));
    for (int size = from; size <= to; ++size) {
        const QImage t = render(size);
        // A template has to fit into the searched part. Sizes that do not fit are passed over, and
        // if none fits, visit is not called at all.
        if (t.isNull() || t.width() > area.cols || t.height() > area.rows)
            continue;
        cv::Mat score;
        // The score compares shapes after taking out the mean and the contrast, so dim text on a
        // plain ground matches as well as bright text. 1 is a perfect match, and inverted colours
        // score below 0.
        cv::matchTemplate(area, grey(t), score, cv::TM_CCOEFF_NORMED);
        visit(score, t.size(), r.topLeft(), size);
    }
}

Sighting sighting(const Match &m, double least)
{
    // Place, score and size are filled in even when found is false, so a caller can see how near
    // the best match came.
    Sighting s;
    s.found = m.score >= least;
    s.centre = m.box.center();
    s.score = m.score;
    s.size = m.size;
    return s;
}

// The best match over all sizes.
Sighting search(const QImage &shot, const QRect &within, double least, int from, int to,
                const std::function<QImage(int)> &render)
{
    // Starting at 0 keeps negative scores from winning. Of equal scores the first one found stays,
    // which is the smaller size.
    Match best{QRect(), 0.0, 0};
    scan(shot, within, from, to, render, [&](const cv::Mat &score, const QSize &t, const QPoint &origin, int size) {
        double max = 0;
        cv::Point at;
        cv::minMaxLoc(score, nullptr, &max, nullptr, &at);
        if (max > best.score)
            best = {QRect(origin + QPoint(at.x, at.y), t), max, size};
    });
    return sighting(best, least);
}

// Every place at or above `least`: of matches that overlap only the best
// stays; in reading order.
std::vector<Sighting> searchAll(const QImage &shot, const QRect &within, double least, int from, int to,
                                const std::function<QImage(int)> &render)
{
    std::vector<Match> all;
    scan(shot, within, from, to, render, [&](const cv::Mat &score, const QSize &t, const QPoint &origin, int size) {
        // One word passes the limit at several neighbouring offsets and sizes, so the list holds
        // many boxes for the same place until it is thinned below.
        for (int y = 0; y < score.rows; ++y)
            for (int x = 0; x < score.cols; ++x)
                if (score.at<float>(y, x) >= least)
                    all.push_back({QRect(origin + QPoint(x, y), t), score.at<float>(y, x), size});
    });
    // Taking the best first means that a dropped box never scored higher than the one it overlaps.
    // With scores 0.95, 0.90 and 0.85, where the first two overlap, 0.95 and 0.85 stay.
    std::sort(all.begin(), all.end(), [](const Match &a, const Match &b) { return a.score > b.score; });
    std::vector<Match> kept;
    for (const Match &m : all)
        if (std::none_of(kept.begin(), kept.end(), [&](const Match &k) { return k.box.intersects(m.box); }))
            kept.push_back(m);
    // Tops are compared exactly: a box one pixel higher comes first even if it stands further to
    // the right.
    std::sort(kept.begin(), kept.end(), [](const Match &a, const Match &b) {
        return a.box.top() != b.box.top() ? a.box.top() < b.box.top() : a.box.left() < b.box.left();
    });
    std::vector<Sighting> out;
    for (const Match &m : kept)
        out.push_back(sighting(m, least));
    return out;
}

// A word as the screen would write it, white on black, at a pixel size.
std::function<QImage(int)> wordAt(const QString &text, const QString &family, int weight)
{
    // Captures copies, since the returned function is called after wordAt has returned.
    return [=](int px) {
        QFont f(family);
        f.setPixelSize(px);
        f.setWeight(weight);
        const QRect b = QFontMetrics(f).boundingRect(text);
        // The two extra pixels leave a thin black edge around the centred word: a word of 40 by 12
        // gives a template of 42 by 14.
        QImage t(b.width() + 2, b.height() + 2, QImage::Format_RGB32);
        t.fill(Qt::black);
        QPainter p(&t);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, t.width(), t.height()), Qt::AlignCenter, text);
        return t;
    };
}

} // namespace

Sighting find_drawing(const QImage &shot, const Drawing &draw, int minSize, int maxSize, const QRect &within,
                      double least)
{
    // The template is a square of size pixels, and draw gets that size so that it can scale its
    // shape.
    return search(shot, within, least, minSize, maxSize, [&](int size) {
        QImage t(size, size, QImage::Format_RGB32);
        t.fill(Qt::black);
        QPainter p(&t);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, size);
        return t;
    });
}

Sighting find_text(const QImage &shot, const QString &text, const QString &family, int minPx, int maxPx,
                   const QRect &within, double least, int weight)
{
    return search(shot, within, least, minPx, maxPx, wordAt(text, family, weight));
}

std::vector<Sighting> find_text_all(const QImage &shot, const QString &text, const QString &family, int minPx,
                                    int maxPx, const QRect &within, double least, int weight)
{
    return searchAll(shot, within, least, minPx, maxPx, wordAt(text, family, weight));
}

double changed_share(const QImage &a, const QImage &b, const QRect &r)
{
    int changed = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x, ++all) {
            // A pixel counts once when its three channel differences add up to more than 30: 10 in
            // each channel makes 30 and does not count, 11 in each makes 33 and does.
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            changed += abs(qRed(p) - qRed(q)) + abs(qGreen(p) - qGreen(q)) + abs(qBlue(p) - qBlue(q)) > 30;
        }
    // An empty rectangle has no pixels and gives 0 instead of a division by zero.
    return all ? double(changed) / all : 0.0;
}

int key_pixels(const QImage &img, const QRect &r)
{
    // Counts exact matches only: the mask drops the alpha byte, and a colour one step away is not
    // counted. QRect's right and bottom are its last pixels, so the loops include them.
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += (img.pixel(x, y) & 0xffffff) == 0xff0008;
    return n;
}
