// Skin images: a skin path resolved through the board paths and loaded,
// cached by path and modification time so a paint shows the current file.
// The cache is bounded by the bytes of the decoded images: the screens draw
// a few of the skin's pictures each, and the rest are read again when needed.
#include "config.h"

#include "platform/board_path.h"

#include <QCache>
#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace {

struct CachedImage {
    QDateTime modified;
    qint64 size = -1;
    QImage image; // null: the file did not decode, and is not tried again
};

// Only the GUI thread paints, so the cache needs no lock.
QCache<QString, CachedImage> &imageCache()
{
    static QCache<QString, CachedImage> cache(SKIN_IMAGE_CACHE_BYTES);
    return cache;
}

} // namespace

QString skinUrl(const QString &path)
{
    if (path.isEmpty())
        return QString();
    return QString::fromStdString(board_path(path.toStdString()));
}

QString cssUrl(const QString &file)
{
    QString quoted = file;
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    return "url(\"" + quoted + "\")";
}

QImage skinImage(const QString &path)
{
    if (path.isEmpty())
        return QImage();
    QString file = skinUrl(path);
    QFileInfo info(file);
    if (!info.isFile()) {
        imageCache().remove(file);
        return QImage();
    }
    const CachedImage *hit = imageCache().object(file);
    if (hit && hit->modified == info.lastModified() && hit->size == info.size())
        return hit->image;
    auto *slot = new CachedImage{info.lastModified(), info.size(), QImage(file)};
    QImage image = slot->image;
    // The cache owns the entry from here; one larger than the whole bound is
    // not kept (and already gone).
    const qint64 cost = std::max<qint64>(image.sizeInBytes(), 1);
    imageCache().insert(file, slot, (int)std::min<qint64>(cost, SKIN_IMAGE_CACHE_BYTES + 1));
    return image;
}

qint64 skinImageCacheBytes()
{
    return imageCache().totalCost();
}
