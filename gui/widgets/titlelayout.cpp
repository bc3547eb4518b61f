/*
 * Paints a title bar and turns releases at its ends into selected(). The constructor runs
 * setTitleAttribute first, because the resize and setBackground read the height and image path it
 * stores.
 */
#include "titlelayout.h"

#include <QMouseEvent>
#include <QPainter>

TitleLayout::TitleLayout(QWidget *parent, int type, Title_Config config) : QWidget(parent)
{
    setTitleAttribute(type, config);
    resize(320, titleHeight);
    setBackground();
}

void TitleLayout::setTitleAttribute(int type, const Title_Config &config)
{
    title = config;
    titleHeight = 38;
    fontSize = config.Text.Size;
    titleType = type;
    bgImgPath = config.Image;
    strRect = std::make_unique<QRect>(0, 0, 320, 38);
}

void TitleLayout::setBackground()
{
    setStyleSheet("QWidget#titleLayout{background-image: " + cssUrl(skinUrl(bgImgPath)) + ";}");
}

// Accepts the press, so it does not reach the parent widget.
void TitleLayout::mousePressEvent(QMouseEvent *) {}

void TitleLayout::mouseReleaseEvent(QMouseEvent *e)
{
    const int x = e->pos().x(), y = e->pos().y();
    if (y < 1 || y > 37)
        return;
    // Type 1 answers at the right end only, with id 0; type 2 also answers at the left with id 1.
    // A release at x = 150 does nothing.
    if ((titleType == 1 || titleType == 2) && x >= 261 && x <= 319)
        emit selected(0);
    else if (titleType == 2 && x >= 1 && x <= 59)
        emit selected(1);
}

void TitleLayout::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(1.0);
    QImage bg = skinImage(bgImgPath);
    if (!bg.isNull())
        p.drawImage(0, 0, bg);
    p.setFont(QFont(gFont.Family, fontSize, 75, false));
    p.setPen(Qt::white);
    p.drawText(*strRect, Qt::AlignCenter, titleStr);
}
