// The simulated board's video plane: an effect on the top-level window that
// replaces every pixel of the colour key with the framework's picture
// (sim_video_plane, a JPEG replaced whole), scaled to the window. While key
// pixels show, the picture file is watched and the window repainted when it
// changes.
#include "platform/display_plane.h"

#include "platform/sim_files.h"

#include <QGraphicsEffect>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>

namespace {

constexpr int kPollMs = 33;

// draw() and poll() share keyShown_ and stamp_: a paint records whether key pixels were found and
// which picture is loaded, and the timer compares against that to decide on a repaint.
class VideoPlane : public QGraphicsEffect {
public:
    explicit VideoPlane(QWidget *top) : top_(top), path_(sim_path(kSimVideoPlane))
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] { poll(); });
        poll_.start(kPollMs);
    }

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
        // RGB32 gives every pixel alpha 0xff, as QColor::rgb() does, so the key can be compared as
        // a whole 32-bit value.
        QImage shown = source.toImage().convertToFormat(QImage::Format_RGB32);
        keyShown_ = keyIn(shown);
        if (keyShown_) {
            // A missing file gives the same all-zero stamp that stamp_ starts with, so nothing is
            // loaded and the key colour stays visible until a picture appears.
            if (stamp_ != fileStamp())
                load();
            paintVideo(&shown);
        }
        painter->save();
        // The source was taken in device coordinates, so its offset is only right with the
        // painter's transform reset.
        painter->setWorldTransform(QTransform());
        painter->drawImage(offset, shown);
        painter->restore();
    }

private:
    struct Stamp {
        ino_t ino = 0;
        long long mtime_ns = 0;
        off_t size = 0;
        bool operator!=(const Stamp &o) const { return ino != o.ino || mtime_ns != o.mtime_ns || size != o.size; }
    };

    static bool keyIn(const QImage &img)
    {
        const QRgb key = plat_display_key().rgb();
        for (int y = 0; y < img.height(); ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if (row[x] == key)
                    return true;
        }
        return false;
    }

    Stamp fileStamp() const
    {
        struct stat st;
        Stamp s;
        if (stat(path_.c_str(), &st) == 0) {
            s.ino = st.st_ino;
            s.mtime_ns = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
            s.size = st.st_size;
        }
        return s;
    }

    void load()
    {
        // The stamp is taken before the file is read: if the picture is replaced in between, the
        // older stamp no longer matches and a later poll repaints with the new one.
        stamp_ = fileStamp();
        QImage pic(QString::fromStdString(path_), "JPG");
        frame_ = pic.isNull() ? QImage() : pic.convertToFormat(QImage::Format_RGB32);
        scaled_ = QImage();
    }

    void paintVideo(QImage *shown)
    {
        if (frame_.isNull())
            return;
        // The scaled copy is kept between paints; load() empties it, so a new picture and a
        // resized window both show up here as a size mismatch.
        if (scaled_.size() != shown->size())
            scaled_ = frame_.scaled(shown->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QRgb key = plat_display_key().rgb();
        for (int y = 0; y < shown->height(); ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(shown->scanLine(y));
            const QRgb *video = reinterpret_cast<const QRgb *>(scaled_.constScanLine(y));
            for (int x = 0; x < shown->width(); ++x)
                if (row[x] == key)
                    row[x] = video[x];
        }
    }

    void poll()
    {
        // Without key pixels the file is not even checked; the paint that brings them back sets
        // keyShown_ again. Loading is left to the draw() that update() leads to.
        if (keyShown_ && stamp_ != fileStamp())
            top_->update();
    }

    QWidget *top_;
    const std::string path_;
    QTimer poll_;
    Stamp stamp_;
    QImage frame_, scaled_;
    bool keyShown_ = false;
};

} // namespace

void plat_display_attach(QWidget *top)
{
    top->setGraphicsEffect(new VideoPlane(top)); // the window owns it
}
