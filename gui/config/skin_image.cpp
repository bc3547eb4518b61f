// Skin images: a skin path resolved through the board paths and loaded,
// cached by path and modification time so a paint shows the current file.
#include "config.h"

#include "platform/board_path.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

namespace {

struct CachedImage {
    QDateTime modified;
    qint64 size = -1;
    QImage image;
};

// Only the GUI thread paints, so the cache needs no lock.
QHash<QString, CachedImage> &imageCache()
{
    static QHash<QString, CachedImage> cache;
    return cache;
}

} // namespace

QString skinUrl(const QString &path)
{
    if (path.isEmpty())
        return QString();
    return QString::fromStdString(board_path(path.toStdString()));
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
    CachedImage &slot = imageCache()[file];
    if (slot.modified != info.lastModified() || slot.size != info.size() || slot.image.isNull()) {
        slot.modified = info.lastModified();
        slot.size = info.size();
        slot.image = QImage(file);
    }
    return slot.image;
}
