// MouseTouch: on the simulated board's window, the mouse plays the finger. A
// press, a drag and a release become raw samples on the touch panel (the
// same device tslib reads on the board), and the mouse event itself is eaten,
// so the screens see touches only through the touch reader.
#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>

class MouseTouch : public QObject {
    Q_OBJECT
public:
    // Feeds the touches of mouse events on window (and its children).
    explicit MouseTouch(QWidget *window, QObject *parent = nullptr);
    // True where the mouse should play the finger: a feed exists and the
    // program draws on a real display.
    static bool wanted();

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    void lift();

    QPointer<QWidget> window_;
    bool down_ = false;
    bool liftPending_ = false;
    QElapsedTimer pressed_;
};
