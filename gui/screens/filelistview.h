// The clip list: six clips of one kind a page; a row plays its clip.
#pragma once

#include "filelist.h"
#include "screenbase.h"

#include <QLabel>
#include <QTimer>

enum List_ViewStatus { List_NONE = 0, List_FRONT, List_REAR };

// What a row's file name says: recording time and camera letter.
struct View_List {
    int tm_year, tm_month, tm_day, tm_hour, tm_min, tm_sec;
    List_ViewStatus status;
    char view;
};

// Parses a clip name of the kind shown into `v`; the row text, or "Unknown".
QString clipRowText(REC_Type kind, const QString &name, View_List &v);

// The list screens' label style: grey page numbers, other texts in the
// preview colour, centred.
void styleListLabel(QLabel *l, bool page);

class ListViewWindow : public QWidget
{
    Q_OBJECT
public:
    enum Label_Type { Label_Filename = 0, Label_Page };
    enum SCROLL_Type { PAGE_UP = 0, PAGE_DOWN, PAGE_MAX, PAGE_MIN };
    enum LIST_NUM { LIST_NUM1 = 0, LIST_NUM2, LIST_NUM3, LIST_NUM4, LIST_NUM5, LIST_NUM6 };

    explicit ListViewWindow(QWidget *parent);
    ~ListViewWindow() override;
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    Q_INVOKABLE void FileListExit();
    Q_INVOKABLE void WaitRecStartExitandGoMainMenu();
    Q_INVOKABLE void WaitVideoStartandGoPlayback();
    Q_INVOKABLE void WaitPlaybackErrorPopup();

    QString rowText(int i) const { return FileNameLabel[i]->text(); }
    QString pageText() const { return FilePageLabel[0]->text() + "/" + FilePageLabel[1]->text(); }
    QTimer *waitTimer() const { return secTimer; }

public slots:
    void slotWaittimeout();

signals:
    void pressMainMenuExit(Md_Mode md);
    void goPlayVideo(QString path);
    void PlayerSendCmd(zvVideo_cmd cmd);
    void SystemSendCmd(zvSystem_cmd cmd);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void SetReadFileList(REC_Select sel);
    void PaintListPageScroll(SCROLL_Type t);
    void SetPlayVideo(LIST_NUM num);
    void setFilenameStr();
    void setPageStr();
    void setListLabel(Label_Type t, QLabel *l);
    void placeRows();
    void clearRows();
    void refreshList();
    void publishRows() const;
    void restartWait(int ms);
    int touchBox(int x, int y) const;

    QTimer *secTimer = nullptr;
    QLabel *FileNameLabel[6];
    QLabel *FilePageLabel[2];
    View_List ListView[6];
    QStringList strList;
};
