// Writes the simulated board's skin for one panel: config.ini with every key
// the skin loaders read and the language groups of the overlays, one PNG per
// image key drawn from the art table (the screens' touch places with their
// words and symbols, popups with their sentences, the values each setting
// shows) and a manifest of key, file, size and mark. Same input, same bytes.
//
//   skingen OUTDIR WORDS ART [WIDTHxHEIGHT]
//       writes OUTDIR/config.ini, OUTDIR/skin/..., OUTDIR/skin-manifest.txt;
//       WORDS (key, Korean, English, Japanese, Chinese) are written on the
//       images; the panel is 480x272 unless given.
#include "skin_layout.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

namespace {

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size()) {
        fprintf(stderr, "skingen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool readFile(const char *path, QByteArray *out)
{
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly)) {
        fprintf(stderr, "skingen: cannot read %s\n", path);
        return false;
    }
    *out = f.readAll();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5) {
        fprintf(stderr, "usage: skingen OUTDIR WORDS ART [WIDTHxHEIGHT]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    SkinPanel panel;
    if (argc == 5 && (sscanf(argv[4], "%dx%d", &panel.width, &panel.height) != 2 || panel.width < 480 ||
                      panel.height < 272)) {
        fprintf(stderr, "skingen: a panel of at least 480x272, not %s\n", argv[4]);
        return 2;
    }
    QByteArray text;
    SkinWordTable words;
    QVector<ArtRule> art;
    QString error;
    if (!readFile(argv[2], &text))
        return 1;
    if (!skinReadWords(text, &words, &error)) {
        fprintf(stderr, "skingen: %s: %s\n", argv[2], qPrintable(error));
        return 1;
    }
    if (!readFile(argv[3], &text))
        return 1;
    if (!skinReadArt(text, &art, &error)) {
        fprintf(stderr, "skingen: %s: %s\n", argv[3], qPrintable(error));
        return 1;
    }
    SkinPlan plan = skinPlan(words, art, panel);
    QDir().mkpath(out);
    int undrawn = 0;
    for (SkinImagePlan &img : plan.images) {
        QString file = out + QLatin1Char('/') + img.file;
        QDir().mkpath(QFileInfo(file).path());
        const QImage drawn = skinDrawImage(img);
        img.markAt = skinMarkPlace(drawn);
        if (!drawn.save(file, "PNG")) {
            fprintf(stderr, "skingen: cannot write %s\n", qPrintable(file));
            return 1;
        }
        undrawn += img.rule == "-";
    }
    if (!writeFile(out + "/config.ini", skinIniText(plan)) ||
        !writeFile(out + "/skin-manifest.txt", skinManifestText(plan)))
        return 1;
    printf("skingen: %d keys, %d images (%d without an art rule) for %dx%d in %s\n", int(plan.keyCount()),
           int(plan.images.size()), undrawn, panel.width, panel.height, qPrintable(out));
    return 0;
}
