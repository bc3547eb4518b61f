/*
 * Shows a full-screen popup and reports how the user leaves it. The constructors all go through
 * initPopup, which stores the texts, takes the screen size and builds buttons for Popup_Confirm
 * alone. Title touches arrive through touchEvent or through the bar made by paintTitle, and both
 * ways end in processTitle, which emits escapePopup. Answers leave through confirm(), sent by
 * processLeft and processRight.
 */
#include "popuplayout.h"

#include "titlelayout.h"

#include <QIcon>
#include <QPainter>
#include <QPushButton>
#include <cstdio>

PopupLayout::PopupLayout(QWidget *parent, Popup_Type type, String_Config str) : QWidget(parent)
{
    initPopup(type, Title_Config(), QString(), str, String_Config(), String_Config(), QString(), QString());
}

PopupLayout::PopupLayout(QWidget *parent, Popup_Type type, QString bgimg) : QWidget(parent)
{
    initPopup(type, Title_Config(), bgimg, String_Config(), String_Config(), String_Config(), QString(), QString());
}

// str1 and str2 are painted for Popup_Info only; a Popup_Confirm built this way has no centred
// text, as forstr is passed empty.
PopupLayout::PopupLayout(QWidget *parent, Popup_Type type, Title_Config title, QString bgimg, String_Config str1,
                         String_Config str2)
    : QWidget(parent)
{
    initPopup(type, title, bgimg, String_Config(), str1, str2, QString(), QString());
}

PopupLayout::PopupLayout(QWidget *parent, Popup_Type type, Title_Config title, QString bgimg, String_Config forstr,
                         QString lbtn, QString rbtn)
    : QWidget(parent)
{
    initPopup(type, title, bgimg, forstr, String_Config(), String_Config(), lbtn, rbtn);
}

// The buttons are children; deleting them here keeps the order of the
// original teardown (buttons before the widget).
PopupLayout::~PopupLayout()
{
    // Deleting a child also takes it off the parent's list, so QWidget does not delete it again.
    // For kinds without buttons both pointers are null and nothing happens.
    delete leftBtn;
    delete rightBtn;
}

void PopupLayout::initPopup(Popup_Type type, const Title_Config &, const QString &bgimg,
                            const String_Config &forstr, const String_Config &str1, const String_Config &str2,
                            const QString &lbtn, const QString &rbtn)
{
    initData(type, bgimg, forstr, str1, str2);
    setFixedSize(g_lcdWidth, g_lcdHeight);
    if (type != Popup_Confirm)
        return;
    leftBtn = new QPushButton(this);
    // The buttons span x 40 to 152 and 168 to 280, which leaves 16 between them and, on a 320 wide
    // screen, 40 at each side.
    leftBtn->setGeometry(40, 170, 112, 42);
    rightBtn = new QPushButton(this);
    rightBtn->setGeometry(168, 170, 112, 42);
    setButton(leftBtn, lbtn);
    setButton(rightBtn, rbtn);
    connect(leftBtn, &QPushButton::pressed, this, &PopupLayout::slotLeft);
    connect(rightBtn, &QPushButton::clicked, this, &PopupLayout::slotRight);
}

// Stores only the arguments its kind takes: Popup_Info drops forstr, and Popup_Image keeps nothing
// but the background. An unlisted kind leaves the texts and background at their defaults.
void PopupLayout::initData(Popup_Type type, const QString &bgimg, const String_Config &forstr,
                           const String_Config &str1, const String_Config &str2)
{
    popType = type;
    lcdSize = QSize(gLcd.Width, gLcd.Height);
    switch (type) {
    case Popup_Image: popBgImg = bgimg; break;
    case Popup_String:
        popBgImg = bgimg;
        popForStr = forstr;
        break;
    case Popup_Confirm:
        popBgImg = bgimg;
        popForStr = forstr;
        popStr1 = str1;
        popStr2 = str2;
        break;
    case Popup_Info:
        popBgImg = bgimg;
        popStr1 = str1;
        popStr2 = str2;
        break;
    default: break;
    }
}

// The icon size is read from the button, so the geometry must be set first, as initPopup does;
// here it gives 112 by 42.
void PopupLayout::setButton(QPushButton *btn, const QString &iconpath)
{
    btn->setStyleSheet("background: transparent;color:rgb(255,255,255);");
    btn->setFocusPolicy(Qt::NoFocus);
    btn->setIcon(QIcon(iconpath));
    btn->setIconSize(btn->size());
}

void PopupLayout::paintTitle(Popup_Type type, Title_Config title)
{
    if (type != Popup_Confirm && type != Popup_Info)
        return;
    // Type 2 gives the bar both touch areas, so ids 0 and 1 can arrive. The popup is its parent
    // and thus deletes it.
    auto *t = new TitleLayout(this, 2, title);
    connect(t, &TitleLayout::selected, this, &PopupLayout::pressTitle);
}

void PopupLayout::pressTitle(int id)
{
    // The kind is checked here because processTitle tests only the id.
    if ((id == 0 || id == 1) && hasTitleStrip())
        processTitle(id);
}

void PopupLayout::processTitle(int id)
{
    if (id == 0 || id == 1)
        emit escapePopup(id);
}

void PopupLayout::processLeft()
{
    emit confirm(0);
}

void PopupLayout::processRight()
{
    emit confirm(1);
}

void PopupLayout::slotLeft() {}
void PopupLayout::slotRight() {}

void PopupLayout::touchEvent(int type, int x, int y)
{
    // Rows 1 to 37 count as the title strip. Within it x from 1 to 59 gives id 1 and x from 261
    // gives id 0, the ids a type 2 TitleLayout sends; a release between them is dropped.
    if (type != TOUCH_RELEASE || !hasTitleStrip() || y < 1 || y > 37)
        return;
    if (x >= 1 && x <= 59)
        processTitle(1);
    else if (x >= 261)
        processTitle(0);
}

void PopupLayout::paintEvent(QPaintEvent *)
{
    printf("==== OSKE ==== %s] PopupLayout\n", "paintEvent");
    QPainter p(this);
    p.setOpacity(1.0);
    QImage bg = skinImage(popBgImg);
    if (!bg.isNull())
        p.drawImage(0, 0, bg);
    // An image popup ends with its background; kinds from Popup_Max up have no text to draw
    // either.
    if (popType == Popup_Image || popType >= Popup_Max)
        return;
    p.setFont(QFont(gFont.Family, gFont.Size.Default, 75, false));
    p.setPen(Qt::white);
    if (popType == Popup_Info) {
        p.drawText(popStr1.Rect, Qt::AlignLeft | Qt::AlignVCenter, popStr1.String);
        p.drawText(popStr2.Rect, Qt::AlignLeft | Qt::AlignVCenter, popStr2.String);
    } else {
        // Reached by Popup_String and Popup_Confirm, which share the one centred text.
        p.drawText(popForStr.Rect, Qt::AlignCenter, popForStr.String);
    }
}
