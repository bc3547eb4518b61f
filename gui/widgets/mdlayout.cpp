/*
 * Lays out a row of icons and reports a choice through selected(). A choice comes from an icon's
 * own signal by way of cbBtn, from coordinates given to touchEvent, or from setPressBtn, which
 * relTimeout follows up 300 ms later. pressBtn counts from 1 with 0 for none, so it is one above
 * the icon id.
 */
#include "mdlayout.h"

#include "iconwidget.h"
#include "runtime.h"

#include <QHBoxLayout>
#include <QTimer>
#include <cstdio>

MdLayout::MdLayout(QWidget *parent) : QWidget(parent)
{
    OSKE_LOG("MdLayout Start\n");
    setFixedSize(320, 100);
    OSKE_LOG("111Md\n");
    move(0, 70);
    pressBtn = 0;
    OSKE_LOG("222Md\n");
    timRelease = new QTimer(this);
    connect(timRelease, &QTimer::timeout, this, &MdLayout::relTimeout);
    OSKE_LOG("333Md\n");
    mdHLayout = new QHBoxLayout;
    OSKE_LOG("444Md\n");
}

MdLayout::~MdLayout()
{
    delete mdHLayout;
}

QSize MdLayout::addIcon(QHBoxLayout *layout, Item_Config icon, int id)
{
    // With pressBtn at 2, the icon with id 1 is added in its pressed look.
    icon.Image.Value = (pressBtn == id + 1) ? 1 : 0;
    auto *w = new IconWidget(this, 0, icon, id, 0, 0);
    if (id >= 0 && id < 3)
        wIcon[id] = w;
    if (layout)
        layout->addWidget(w);
    connect(w, &IconWidget::pressed, this, &MdLayout::cbBtn);
    return w->size();
}

// Shares the free space equally among the gaps, outer ones included: two icons 74 wide in a row of
// 320 give (320 - 148) / 3 = 57. A non-zero xitem takes precedence over yitem.
int MdLayout::getLayoutMargin(QSize size, int xitem, int yitem, QSize row)
{
    if (xitem)
        return (row.width() - size.width() * xitem) / (xitem + 1);
    if (yitem)
        return (row.height() - size.height() * yitem) / (yitem + 1);
    return 0;
}

int MdLayout::getLayoutMargin(QSize size, int xitem, int yitem) const
{
    return getLayoutMargin(size, xitem, yitem, this->size());
}

void MdLayout::setPressBtn(int btn)
{
    timRelease->setInterval(300);
    timRelease->start();
    pressBtn = btn;
}

void MdLayout::relTimeout()
{
    timRelease->stop();
    const int btn = pressBtn;
    // Back to no icon pressed, so that icons added later show released.
    pressBtn = 0;
    // Values 1 to 4 become ids 0 to 3; others end without a signal.
    if (btn >= 1 && btn <= 4)
        emit selected(btn - 1);
}

void MdLayout::cbBtn(int btnid)
{
    if (btnid != 0 && btnid != 1)
        return;
    OSKE_LOG("MdLayout touchEvent Start\n");
    emit selected(btnid);
}

void MdLayout::touchEvent(int type, int x, int y)
{
    OSKE_LOG("MdLayout touchEvent Start\n");
    if (type != TOUCH_RELEASE)
        return;
    // The bounds are inclusive, and a release outside both squares selects 3.
    if (x >= 65 && x <= 127 && y >= 40 && y <= 102)
        emit selected(0);
    else if (x >= 193 && x <= 255 && y >= 40 && y <= 102)
        emit selected(1);
    else
        emit selected(3);
}
