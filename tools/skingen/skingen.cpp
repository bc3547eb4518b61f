// Writes the simulated board's skin: config.ini with every key the skin
// loaders read and the language groups of the overlays, one flat-coloured PNG
// per image key (its key name written small on it) and a manifest of key,
// file, size and colour. Same input, same bytes.
//
//   skingen OUTDIR [WORDS]   writes OUTDIR/config.ini, OUTDIR/skin/..., OUTDIR/skin-manifest.txt;
//                            WORDS (key, English, Japanese, Chinese) are written
//                            on the language images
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

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: skingen OUTDIR [WORDS]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    SkinWordTable words;
    if (argc == 3) {
        QFile f(QString::fromLocal8Bit(argv[2]));
        QString error;
        if (!f.open(QIODevice::ReadOnly)) {
            fprintf(stderr, "skingen: cannot read %s\n", argv[2]);
            return 1;
        }
        if (!skinReadWords(f.readAll(), &words, &error)) {
            fprintf(stderr, "skingen: %s: %s\n", argv[2], qPrintable(error));
            return 1;
        }
    }
    const SkinPlan plan = skinPlan(words);
    QDir().mkpath(out);
    for (const SkinImagePlan &img : plan.images) {
        QString file = out + QLatin1Char('/') + img.file;
        QDir().mkpath(QFileInfo(file).path());
        if (!skinDrawImage(img).save(file, "PNG")) {
            fprintf(stderr, "skingen: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    if (!writeFile(out + "/config.ini", skinIniText(plan)) ||
        !writeFile(out + "/skin-manifest.txt", skinManifestText(plan)))
        return 1;
    printf("skingen: %d keys, %d images in %s\n", int(plan.keyCount()), int(plan.images.size()), qPrintable(out));
    return 0;
}
