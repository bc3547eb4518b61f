// MouseTouch: mouse events of the simulated window fed to the touch panel.
#include "mousetouch.h"

#include "platform/touch_feed.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QTimer>

namespace {

// A finger rests at least this long: the touch reader polls the panel every
// 60 ms, and a click is often shorter.
constexpr int kMinHoldMs = 150;

} // namespace

MouseTouch::MouseTouch(QWidget *window, QObject *parent) : QObject(parent), window_(window) {}

bool MouseTouch::wanted()
{
    return plat_touch_feed_available() && QGuiApplication::platformName() != QLatin1String("offscreen") &&
           QGuiApplication::platformName() != QLatin1String("minimal");
}

bool MouseTouch::eventFilter(QObject *obj, QEvent *ev)
{
    switch (ev->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        break;
    default:
        return QObject::eventFilter(obj, ev);
    }
    auto *me = static_cast<QMouseEvent *>(ev);
    if (!window_ || me->source() != Qt::MouseEventNotSynthesized)
        return true;
    QPoint p = window_->mapFromGlobal(me->globalPos());
    int x = qBound(0, p.x(), window_->width() - 1), y = qBound(0, p.y(), window_->height() - 1);
    if (ev->type() == QEvent::MouseButtonRelease) {
        if (down_ && me->buttons() == Qt::NoButton) {
            down_ = false;
            liftPending_ = true;
            qint64 held = pressed_.elapsed();
            if (held >= kMinHoldMs)
                lift();
            else
                QTimer::singleShot(kMinHoldMs - (int)held, this, &MouseTouch::lift);
        }
    } else if (ev->type() != QEvent::MouseMove || down_) {
        if (!down_) {
            lift(); // a quick second click: the first finger goes first
            pressed_.start();
        }
        down_ = true;
        plat_touch_feed(true, x, y);
    }
    return true; // the screens hear of it through the touch reader only
}

void MouseTouch::lift()
{
    if (!liftPending_)
        return;
    liftPending_ = false;
    plat_touch_feed(false, 0, 0);
}
