// A 320 by 38 title bar: a background, a centred text and one or two touch
// areas at its ends.
#pragma once

#include "config.h"

#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>

class TitleLayout : public QWidget {
    Q_OBJECT
public:
    TitleLayout(QWidget *parent, int type, Title_Config config);

    void setBackground();
    void delBackground() {}
    int type() const { return titleType; }

signals:
    void selected(int id);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void setTitleAttribute(int type, const Title_Config &config);

    Title_Config title;
    int titleType = 0;
    QString titleStr;
    std::unique_ptr<QRect> strRect;
    int titleHeight = 38;
    int fontSize = 0;
    QString bgImgPath;
    QString backImgPath, homeImgPath, bootImgPath;
    QRect *backRect = nullptr;
    QRect *homeRect = nullptr;
};
