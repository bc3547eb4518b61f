/*
 * Draws one menu icon and reports a release on it. The constructor lets initData fix the geometry
 * for the type and then sizes the widget from it. paintEvent stacks the image, an optional text
 * background, the main text and the value text, while a release in the middle columns emits the
 * id.
 */
#include "iconwidget.h"

#include <QMouseEvent>
#include <QPainter>

IconWidget::IconWidget(QWidget *parent, int type, Item_Config icon, int id, int issetted, int isdisable)
    : QWidget(parent)
{
    initData(type, icon, id, issetted, isdisable);
    // Type 0 gives 64 + 10 by 64 + 20, so 74 by 84; other types give 85 by 64.
    resize(imgWid + 10, imgHei + 20);
}

void IconWidget::initData(int type, const Item_Config &icon, int id, int issetted, int isdisable)
{
    mType = type;
    curIcon = icon;
    btnid = id;
    isSettedValue = issetted;
    isDisable = isdisable;
    imgPx = 5;
    imgPy = 0;
    if (type == 0) {
        imgWid = 64;
        imgHei = 64;
        textHei = 18;
        textRect = QRect(0, 66, 74, 18);
    } else {
        imgWid = 75;
        imgHei = 44;
        textHei = 38;
        textRect = QRect(0, type == 1 ? 40 : 46, 85, 38);
    }
}

QString IconWidget::imagePath() const
{
    const Image_Config &img = curIcon.Image;
    // Type 3 picks one of five images by value; other types use entry 0, pressed for a non-zero
    // value.
    if (mType == 3)
        return (img.Value >= 0 && img.Value < 5) ? img.Image[img.Value].ReleaseImage : QString();
    return img.Value ? img.Image[0].PressImage : img.Image[0].ReleaseImage;
}

QString IconWidget::valueText() const
{
    const int v = curIcon.Image.Value;
    if (isSettedValue || v < 0 || v >= 5)
        return QString();
    return curIcon.Text.ValueString[v];
}

// The empty handler leaves the press accepted, so it does not pass on to the parent.
void IconWidget::mousePressEvent(QMouseEvent *) {}

void IconWidget::mouseReleaseEvent(QMouseEvent *e)
{
    if (isDisable == 1)
        return;
    const int x = e->pos().x();
    // Both bounds are exclusive: a 64 wide image answers for x from 11 to 53.
    if (x > 10 && x < imgWid - 10)
        emit pressed(btnid);
}

void IconWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QImage img = skinImage(imagePath());
    if (!img.isNull())
        p.drawImage(imgPx, imgPy, img);
    if (!curIcon.Text.Bg.isEmpty()) {
        QImage bg = skinImage(curIcon.Text.Bg);
        if (!bg.isNull())
            p.drawImage(textRect.x() + imgPx, textRect.y(), bg);
    }
    p.setPen(Qt::white);
    const int size = curIcon.Text.Size + (isSettedValue ? 2 : 0);
    // QFont needs a point size above zero, hence the floor of 1.
    p.setFont(QFont(gFont.Family, size > 0 ? size : 1, 25, false));
    p.drawText(textRect, Qt::AlignCenter, curIcon.Text.String);
    const QString value = valueText();
    if (!value.isEmpty())
        p.drawText(textRect.translated(0, 25), Qt::AlignCenter, value);
}
