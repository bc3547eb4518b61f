#include "screen_find.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <cstring>

namespace {

// Faces and painters want an application object; the tests have none.
void ensure_app()
{
    if (QGuiApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "e2e-sight";
    static char *argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(argc, argv);
}

cv::Mat grey(const QImage &img)
{
    const QImage g = img.convertToFormat(QImage::Format_Grayscale8);
    cv::Mat m(g.height(), g.width(), CV_8UC1);
    for (int y = 0; y < g.height(); ++y)
        memcpy(m.ptr(y), g.constScanLine(y), size_t(g.width()));
    return m;
}

// The best match of one template in the searched part.
void best(const cv::Mat &area, const cv::Mat &tmpl, const QPoint &origin, int size, Sighting *s)
{
    if (tmpl.cols > area.cols || tmpl.rows > area.rows)
        return;
    cv::Mat score;
    cv::matchTemplate(area, tmpl, score, cv::TM_CCOEFF_NORMED);
    double max = 0;
    cv::Point at;
    cv::minMaxLoc(score, nullptr, &max, nullptr, &at);
    if (max > s->score) {
        s->score = max;
        s->size = size;
        s->centre = origin + QPoint(at.x + tmpl.cols / 2, at.y + tmpl.rows / 2);
    }
}

Sighting search(const QImage &shot, const QRect &within, double least, int from, int to,
                const std::function<QImage(int)> &render)
{
    ensure_app();
    Sighting s;
    const QRect r = within.intersected(shot.rect());
    const cv::Mat area = grey(shot.copy(r));
    for (int size = from; size <= to; ++size) {
        const QImage t = render(size);
        if (!t.isNull())
            best(area, grey(t), r.topLeft(), size, &s);
    }
    s.found = s.score >= least;
    return s;
}

} // namespace

Sighting find_drawing(const QImage &shot, const Drawing &draw, int minSize, int maxSize, const QRect &within,
                      double least)
{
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
                   const QRect &within, double least)
{
    return search(shot, within, least, minPx, maxPx, [&](int px) {
        QFont f(family);
        f.setPixelSize(px);
        f.setBold(true);
        const QRect b = QFontMetrics(f).boundingRect(text);
        QImage t(b.width() + 2, b.height() + 2, QImage::Format_RGB32);
        t.fill(Qt::black);
        QPainter p(&t);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, t.width(), t.height()), Qt::AlignCenter, text);
        return t;
    });
}

double changed_share(const QImage &a, const QImage &b, const QRect &r)
{
    int changed = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x, ++all) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            changed += abs(qRed(p) - qRed(q)) + abs(qGreen(p) - qGreen(q)) + abs(qBlue(p) - qBlue(q)) > 30;
        }
    return all ? double(changed) / all : 0.0;
}

int key_pixels(const QImage &img, const QRect &r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += (img.pixel(x, y) & 0xffffff) == 0xff0008;
    return n;
}
