// One menu icon: an image chosen by the item's value, a text under it and a
// release area.
#pragma once

#include "config.h"

#include <QRect>
#include <QWidget>

class IconWidget : public QWidget {
    Q_OBJECT
public:
    IconWidget(QWidget *parent, int type, Item_Config icon, int id, int issetted, int isdisable);

    // The image path the paint uses for the item's value.
    QString imagePath() const;
    // The value text drawn under the main text (empty when none).
    QString valueText() const;
    QRect textArea() const { return textRect; }

signals:
    void pressed(int id);

public slots:
    void slotBtn() { emit pressed(btnid); }

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void initData(int type, const Item_Config &icon, int id, int issetted, int isdisable);

    int isSettedValue = 0;
    int isDisable = 0;
    Item_Config curIcon;
    QRect textRect;
    int imgWid = 0, imgHei = 0;
    int imgPx = 5, imgPy = 0;
    int textHei = 0;
    int mType = 0;
    int btnid = 0;
};
