// Writes the manual pages the simulated board carries on NAND: for every
// manual of the manual screen (and the format-free fallback folders) one
// picture per page, 480x272, naming the manual and the page. Same input,
// same bytes.
//
//   manualgen OUTDIR   writes OUTDIR/<path below /mnt/nand>/NN.png
#include "manual_books.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {

const char kNand[] = "/mnt/nand/";

QImage drawPage(const QString &title, int page, int pages)
{
    QImage img(480, 272, QImage::Format_RGB888);
    img.fill(QColor(250, 248, 240));
    QPainter p(&img);
    p.setPen(QColor(40, 40, 40));
    QFont f("DejaVu Sans");
    f.setPixelSize(18);
    p.setFont(f);
    // Clear of the screen's home button (top left) and page label (bottom).
    p.drawText(QRect(100, 12, 370, 30), Qt::AlignRight | Qt::AlignVCenter, title);
    f.setPixelSize(28);
    p.setFont(f);
    p.drawText(QRect(100, 44, 370, 36), Qt::AlignRight | Qt::AlignVCenter, QString::asprintf("%02d / %02d", page, pages));
    // Grey bars where a page's text would stand.
    for (int i = 0; i < 5; ++i)
        p.fillRect(40, 96 + 24 * i, 400 - 37 * ((page + i) % 5), 10, QColor(190, 190, 190));
    return img;
}

bool writeBook(const QString &out, const char *pattern, int pages)
{
    const QString rel = QString::fromLatin1(pattern + sizeof(kNand) - 1);
    const QString title = QFileInfo(QFileInfo(rel).path()).fileName();
    for (int page = 1; page <= pages; ++page) {
        const QString file = out + QLatin1Char('/') + QString::asprintf(qPrintable(rel), page);
        QDir().mkpath(QFileInfo(file).path());
        if (!drawPage(title, page, pages).save(file, "PNG")) {
            fprintf(stderr, "manualgen: cannot write %s\n", qPrintable(file));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: manualgen OUTDIR\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    int most = 0;
    for (const ManualBook &b : kManualBooks) {
        if (!writeBook(out, b.path, b.pages))
            return 1;
        most = b.pages > most ? b.pages : most;
    }
    if (!writeBook(out, kManualFallbackKor, most) || !writeBook(out, kManualFallbackEng, most))
        return 1;
    printf("manualgen: manual pages in %s\n", qPrintable(out));
    return 0;
}
