// The generic widgets: sizes, hit areas, what they draw by value.
#include "gui_fixture.h"

#include "iconwidget.h"
#include "mdlayout.h"
#include "popuplayout.h"
#include "titlelayout.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Popups, title bars, icons and the icon row are built directly, without the main window, and
// checked for geometry, hit areas and emitted numbers. Touches reach them as touchEvent calls or
// as mouse releases sent straight to the widget. A QSignalSpy collects the signals, and the tests
// compare their first arguments in order, so a missing, extra or swapped signal fails. Sizes and
// coordinates are fixed pixel values, so a change of layout has to be repeated here.
class WidgetTest : public ::testing::Test {
protected:
    // Qt needs its application object before the first QWidget is built.
    void SetUp() override { guiApp(); }
    // sendEvent delivers at once and does no hit testing, so the point may lie outside the widget
    // and the widget's own check decides.
    static void release(QWidget *w, int x, int y)
    {
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(x, y), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    static QList<int> ids(const QSignalSpy &spy)
    {
        QList<int> out;
        for (const auto &args : spy)
            out << args.at(0).toInt();
        return out;
    }
};

TEST_F(WidgetTest, PopupTitleStripEscapesOnlyOnItsKinds)
{
    // These sizes are global and keep their values after the test. The popup has to be built after
    // they are set, as its size is compared with them.
    g_lcdWidth = 480;
    g_lcdHeight = 272;
    PopupLayout info(nullptr, Popup_Info, Title_Config(), QString(), String_Config(), String_Config());
    EXPECT_EQ(info.size(), QSize(480, 272));
    QSignalSpy esc(&info, &PopupLayout::escapePopup);
    // Only two of the five touches may escape: the left end gives 1 and the right end gives 0. The
    // middle, y = 38 just below the strip, and a press give nothing.
    info.touchEvent(TOUCH_RELEASE, 30, 20);
    info.touchEvent(TOUCH_RELEASE, 300, 20);
    info.touchEvent(TOUCH_RELEASE, 150, 20);
    info.touchEvent(TOUCH_RELEASE, 30, 38);
    info.touchEvent(TOUCH_PRESS, 30, 20);
    EXPECT_EQ(ids(esc), (QList<int>{1, 0}));

    String_Config s;
    s.String = "text";
    PopupLayout str(nullptr, Popup_String, s);
    QSignalSpy none(&str, &PopupLayout::escapePopup);
    str.touchEvent(TOUCH_RELEASE, 30, 20);
    str.touchEvent(TOUCH_RELEASE, 300, 20);
    // Even a direct call for a title button stays silent on this kind of popup.
    str.pressTitle(0);
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(str.leftButton(), nullptr);
}

TEST_F(WidgetTest, ConfirmHasTwoSilentButtons)
{
    PopupLayout c(nullptr, Popup_Confirm, Title_Config(), QString(), String_Config(), QString(), QString());
    ASSERT_NE(c.leftButton(), nullptr);
    // The pair is centred on a width of 320: 40 + 112 + 16 + 112 + 40.
    EXPECT_EQ(c.leftButton()->geometry(), QRect(40, 170, 112, 42));
    EXPECT_EQ(c.rightButton()->geometry(), QRect(168, 170, 112, 42));
    QSignalSpy confirm(&c, &PopupLayout::confirm);
    c.leftButton()->click();
    c.rightButton()->click();
    EXPECT_EQ(confirm.count(), 0);
    // The signal comes from processRight, not from the click.
    c.processRight();
    EXPECT_EQ(ids(confirm), QList<int>{1});
}

TEST_F(WidgetTest, TitleBarAreasByType)
{
    TitleLayout one(nullptr, 1, Title_Config());
    TitleLayout two(nullptr, 2, Title_Config());
    EXPECT_EQ(one.size(), QSize(320, 38));
    QSignalSpy s1(&one, &TitleLayout::selected), s2(&two, &TitleLayout::selected);
    // Both bars get the same five points. x = 300 gives 0 on both and x = 30 gives 1 on the second
    // type only. y = 38 is one row below the bar, and 60 and 260 lie between the two areas.
    for (QPoint p : {QPoint(300, 20), QPoint(30, 20), QPoint(300, 38), QPoint(60, 20), QPoint(260, 20)}) {
        release(&one, p.x(), p.y());
        release(&two, p.x(), p.y());
    }
    EXPECT_EQ(ids(s1), QList<int>{0});
    EXPECT_EQ(ids(s2), (QList<int>{0, 1}));
}

TEST_F(WidgetTest, IconSizesReleaseAreaAndLooks)
{
    Item_Config item;
    item.Image.Value = 2;
    // Each string carries its index, so the expectations show which entry was picked: t0 takes
    // image 0 but the text of Value 2, while t3 takes image 2.
    for (int i = 0; i < 5; i++) {
        item.Image.Image[i].PressImage = QString("p%1").arg(i);
        item.Image.Image[i].ReleaseImage = QString("r%1").arg(i);
        item.Text.ValueString[i] = QString("v%1").arg(i);
    }
    IconWidget t0(nullptr, 0, item, 7, 0, 0);
    IconWidget t1(nullptr, 1, item, 7, 0, 0);
    IconWidget t3(nullptr, 3, item, 7, 1, 0);
    EXPECT_EQ(t0.size(), QSize(74, 84));
    EXPECT_EQ(t1.size(), QSize(85, 64));
    EXPECT_EQ(t1.textArea(), QRect(0, 40, 85, 38));
    EXPECT_EQ(t3.textArea(), QRect(0, 46, 85, 38));
    EXPECT_EQ(t0.imagePath(), "p0");
    EXPECT_EQ(t0.valueText(), "v2");
    EXPECT_EQ(t3.imagePath(), "r2");
    EXPECT_EQ(t3.valueText(), "") << "a set value shows no value text";

    QSignalSpy pressed(&t0, &IconWidget::pressed);
    // 10 and 54 are just outside and 11 and 53 just inside, hence two signals. y = 200 is far
    // below the 84 pixel icon and still counts.
    for (int x : {10, 54, 11, 53})
        release(&t0, x, 200);
    EXPECT_EQ(ids(pressed), (QList<int>{7, 7}));
    // The last argument 1 silences the icon, even at an x that t0 would accept.
    IconWidget off(nullptr, 0, item, 3, 0, 1);
    QSignalSpy none(&off, &IconWidget::pressed);
    release(&off, 30, 30);
    EXPECT_EQ(none.count(), 0);
}

TEST_F(WidgetTest, IconRowTouchesTimerAndMargins)
{
    QWidget parent;
    MdLayout row(&parent);
    EXPECT_EQ(row.size(), QSize(320, 100));
    EXPECT_EQ(row.pos(), QPoint(0, 70));
    QSignalSpy sel(&row, &MdLayout::selected);
    row.touchEvent(TOUCH_PRESS, 10, 10);
    row.touchEvent(TOUCH_RELEASE, 10, 10);
    row.touchEvent(TOUCH_RELEASE, 65, 40);
    row.touchEvent(TOUCH_RELEASE, 255, 102);
    row.cbBtn(2);
    row.cbBtn(1);
    EXPECT_EQ(ids(sel), (QList<int>{3, 0, 1, 1}));

    sel.clear();
    // Buttons count from 1 here and icons from 0, so button 2 belongs to icon 1, and 0 means that
    // none is pressed.
    row.setPressBtn(2);
    EXPECT_EQ(row.releaseTimer()->interval(), 300);
    QHBoxLayout layout;
    Item_Config item;
    item.Image.Image[0] = {"pressed", "released"};
    // Icon 1 is added before icon 0, so icon() has to look up by this number and not by the order
    // of adding.
    QSize sz = row.addIcon(&layout, item, 1);
    row.addIcon(&layout, item, 0);
    EXPECT_EQ(sz, QSize(74, 84));
    EXPECT_EQ(static_cast<IconWidget *>(row.icon(1))->imagePath(), "pressed") << "icon pressBtn - 1";
    EXPECT_EQ(static_cast<IconWidget *>(row.icon(0))->imagePath(), "released");
    // Called directly instead of waiting 300 ms. It reports button 2 as 1, clears the pressed
    // button and leaves the timer stopped.
    row.relTimeout();
    EXPECT_EQ(ids(sel), QList<int>{1});
    EXPECT_EQ(row.pressed(), 0);
    EXPECT_FALSE(row.releaseTimer()->isActive());

    // Three icons take 222 of 320 pixels, and the remaining 98 over four gaps give 24. A count in
    // the third argument works on the height instead: (100 - 84) / 2 = 8. With both counts zero
    // the margin is 0.
    EXPECT_EQ(MdLayout::getLayoutMargin(QSize(74, 84), 3, 0, QSize(320, 100)), (320 - 222) / 4);
    EXPECT_EQ(MdLayout::getLayoutMargin(QSize(74, 84), 0, 1, QSize(320, 100)), 8);
    EXPECT_EQ(MdLayout::getLayoutMargin(QSize(74, 84), 0, 0, QSize(320, 100)), 0);
    EXPECT_EQ(MdLayout::getLayoutMargin(QSize(400, 84), 1, 0, QSize(320, 100)), -40) << "rounds toward zero";
}

} // namespace
