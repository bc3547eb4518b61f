/*
 * Keeps a window's colour twice: in the palette for painting and as a property for wsBackground to
 * read back.
 */
#include "ws_background.h"

#include <QVariant>
#include <QWidget>

void setWsBackground(QWidget *top, const QColor &c)
{
    top->setProperty("wsBackground", c);
    QPalette pal = top->palette();
    pal.setBrush(QPalette::Window, QBrush(c));
    top->setPalette(pal);
}

QColor wsBackground(const QWidget *top)
{
    return top->property("wsBackground").value<QColor>();
}
