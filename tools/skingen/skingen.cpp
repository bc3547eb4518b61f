// Writes the simulated board's skin: config.ini with every key the skin
// loaders read and the language groups of the overlays, one flat-coloured PNG
// per image key (its key name written small on it) and a manifest of key,
// file, size and colour. Same input, same bytes.
//
//   skingen OUTDIR    writes OUTDIR/config.ini, OUTDIR/skin/..., OUTDIR/skin-manifest.txt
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
    if (argc != 2) {
        fprintf(stderr, "usage: skingen OUTDIR\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const SkinPlan plan = skinPlan();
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
