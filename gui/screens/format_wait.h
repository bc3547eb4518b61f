// The bound on a started card format: the daemon may end its format request
// with neither a result notice nor a restart, so a screen that waits gives up
// after this long and shows the failure.
#pragma once

#include <QTimer>

namespace screen
{
constexpr int kFormatResultTimeoutMs = 60000;

// A single-shot timer owned by `owner` that calls `onTimeout` once.
template <class T> QTimer *makeFormatTimer(T *owner, void (T::*onTimeout)())
{
    auto *t = new QTimer(owner);
    t->setSingleShot(true);
    t->setInterval(kFormatResultTimeoutMs);
    QObject::connect(t, &QTimer::timeout, owner, onTimeout);
    return t;
}
} // namespace screen
