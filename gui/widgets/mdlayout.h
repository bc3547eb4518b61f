// A 320 by 100 row for up to three icons, with a 300 ms release timer.
#pragma once

#include "config.h"

#include <QSize>
#include <QWidget>

class QHBoxLayout;
class QTimer;

class MdLayout : public QWidget {
    Q_OBJECT
public:
    explicit MdLayout(QWidget *parent);
    ~MdLayout() override;

    void mdSetLayout() {}
    QSize addIcon(QHBoxLayout *layout, Item_Config icon, int id);
    static int getLayoutMargin(QSize size, int xitem, int yitem, QSize row);
    int getLayoutMargin(QSize size, int xitem, int yitem) const;
    void setPressBtn(int btn);
    void touchEvent(int type, int x, int y);
    QHBoxLayout *rowLayout() const { return mdHLayout; }
    QWidget *icon(int id) const { return (id >= 0 && id < 3) ? wIcon[id] : nullptr; }
    QTimer *releaseTimer() const { return timRelease; }
    int pressed() const { return pressBtn; }

signals:
    void selected(int id);

public slots:
    void cbBtn(int btnid);
    void relTimeout();

private:
    QHBoxLayout *mdHLayout = nullptr; // not installed on the widget: owned here
    QWidget *wIcon[3] = {};
    QTimer *timRelease = nullptr;
    int pressBtn = 0;
};
