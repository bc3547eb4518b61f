// A full-screen popup of four kinds: an image, an image with one centred
// text, a confirmation with two buttons, an information page of two lines.
#pragma once

#include "config.h"
#include "runtime.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// A text and the area it is drawn in, in the popup's own coordinates.
struct String_Config {
    QRect Rect;
    QString String;
};

// The kind is fixed at construction and decides what is painted, whether buttons exist and whether
// title touches count.
class PopupLayout : public QWidget {
    Q_OBJECT
public:
    PopupLayout(QWidget *parent, Popup_Type type, String_Config str);
    PopupLayout(QWidget *parent, Popup_Type type, QString bgimg);
    PopupLayout(QWidget *parent, Popup_Type type, Title_Config title, QString bgimg, String_Config str1,
                String_Config str2);
    PopupLayout(QWidget *parent, Popup_Type type, Title_Config title, QString bgimg, String_Config forstr,
                QString lbtn, QString rbtn);
    ~PopupLayout() override;

    // Q_INVOKABLE lets it be called by name through the meta-object system. The coordinates are
    // compared with fixed title areas, and only releases count.
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    void paintTitle(Popup_Type type, Title_Config title);
    // Emits escapePopup for ids 0 and 1 whatever the kind; pressTitle and touchEvent check the
    // kind before calling it.
    void processTitle(int id);
    void processLeft();
    void processRight();

    Popup_Type kind() const { return popType; }
    // Both button getters return null unless the kind is Popup_Confirm.
    QPushButton *leftButton() const { return leftBtn; }
    QPushButton *rightButton() const { return rightBtn; }

signals:
    // key is 0 from processLeft and 1 from processRight.
    void confirm(int key);
    // id is 0 for the right end of the title strip and 1 for the left end.
    void escapePopup(int id);

public slots:
    void pressTitle(int id);
    void slotLeft();
    void slotRight();

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void initPopup(Popup_Type type, const Title_Config &title, const QString &bgimg, const String_Config &forstr,
                   const String_Config &str1, const String_Config &str2, const QString &lbtn, const QString &rbtn);
    void initData(Popup_Type type, const QString &bgimg, const String_Config &forstr, const String_Config &str1,
                  const String_Config &str2);
    void setButton(QPushButton *btn, const QString &iconpath);
    // Gate for title touches: an image or plain text popup ignores them.
    bool hasTitleStrip() const { return popType == Popup_Confirm || popType == Popup_Info; }

    Popup_Type popType = Popup_Max;
    Title_Config popTitle;
    QString popBgImg;
    // Centred text of Popup_String and Popup_Confirm.
    String_Config popForStr;
    // The two left-aligned lines of Popup_Info.
    String_Config popStr1, popStr2;
    QString popLBtn, popRBtn;
    QSize lcdSize;
    QLabel *strlabel = nullptr;
    // Created in initPopup for Popup_Confirm and deleted in the destructor.
    QPushButton *leftBtn = nullptr;
    QPushButton *rightBtn = nullptr;
};
