// The clip checks: integrity of one clip and deleted clips of one folder,
// both made by recorderd; this screen asks and shows the answers.
#pragma once

#include "filelistview.h"

#include <QLabel>
#include <QTimer>

// Declares a screen that keeps its mode, its open popup and the result of each check as separate
// state, so a result outlives the popup that announced it. Checks are asynchronous: a request
// leaves as a signal, pendingRow_ or pendingFolder_ remembers what it was for, and the two
// invokable "checked" methods complete it. Recording control and the change of screen also go out
// as signals.
class KSC5078Window : public QWidget
{
    Q_OBJECT
public:
    enum KSC5078_Md { KSMd_Main_Menu = 0, KSMd_Falsification_Menu, KSMd_Delete_Menu, KSMd_MAX };
    // The two Start values block touches in their mode; any other value but Popup_None waits for
    // the OK box. Impossible comes before False here, while the result lists put fail before
    // invalid, so these values can't be derived from a list number.
    enum Popup_Type {
        Popup_None = 0,
        Popup_Integrity_Start,
        Popup_Integrity_Truth,
        Popup_Integrity_Impossible,
        Popup_Integrity_False,
        Popup_Deletion_Start,
        Popup_Deletion_Truth,
        Popup_Deletion_Impossible,
        Popup_Deletion_False
    };
    // Indexes DelFolder and the name and position tables, so a new folder must go before F_MAX and
    // be added to those tables. Check_DetectDeletionFile carries the value plus one.
    enum DelFolder_Type { F_ALWA = 0, F_EVNT, F_MOTN, F_MAX };
    enum Label_Type { Label_Filename = 0, Label_Page, Label_IntegrityPath, Label_DeletionCnt };
    using SCROLL_Type = ListViewWindow::SCROLL_Type;
    using LIST_NUM = ListViewWindow::LIST_NUM;

    explicit KSC5078Window(QWidget *parent);
    ~KSC5078Window() override;
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    Q_INVOKABLE void WaitRecStartExitandGoMainMenu();
    // The daemon answered the check asked last (its result in KsResult): the
    // "checking" popup gives way to the answer.
    Q_INVOKABLE void integrityChecked();
    Q_INVOKABLE void deletionChecked();
    void KsExit();

    // What is shown, for the tests.
    KSC5078_Md mode() const { return curKS_mode; }
    Popup_Type popup() const { return Popup_Mode; }
    int ResultListCheck(int row) const;
    int delFolder(DelFolder_Type f) const { return DelFolder[f]; }
    // i must be 0 to 5; it is not checked.
    QString rowText(int i) const { return FileNameLabel[i]->text(); }
    QString pageText() const { return FilePageLabel[0]->text() + "/" + FilePageLabel[1]->text(); }
    QString integrityText() const { return IntegrityFilePath->text(); }
    QString deletionCount() const { return DetectDeletion_Cnt->text(); }
    QString deletionFolder() const { return DetectDeletion_Folder->text(); }
    QTimer *waitTimer() const { return secTimer; }

public slots:
    void slotWaittimeout();

signals:
    void pressMainMenuExit(Md_Mode md);
    void PlayerSendCmd(zvVideo_cmd cmd);
    void SystemSendCmd(zvSystem_cmd cmd);
    void Check_IntegrityFile(QString path);
    void Check_DetectDeletionFile(int folder);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void Init_KsFileList();
    void SetReadFileList(REC_Select sel);
    void PaintListPageScroll(SCROLL_Type t);
    void setPageStr();
    void setListLabel(Label_Type t, QLabel *l);
    void SetCheckIntegrityFile(LIST_NUM num);
    // -1 while no integrity check is out; the row indexes strList.
    int pendingRow_ = -1;    // the row whose integrity check is out
    int pendingFolder_ = -1; // the folder whose deletion check is out
    void AddToResultList(int num);
    void RemoveToResultList(const QString &name);
    void SetCheckDetectDeletionFile(DelFolder_Type f);
    void setDeletionFolderLabel(DelFolder_Type f);
    void setDeletionCountLabel(int n);
    void fillRows();
    void clearRows();
    QStringList *kindLists(int which);
    const QStringList *kindLists(int which) const;
    void touchMain(int x, int y);
    void touchFalsification(int x, int y);
    void touchDeletion(int x, int y);
    void paintFalsification(QPainter &p);
    void paintDeletion(QPainter &p);

    KSC5078_Md curKS_mode = KSMd_Main_Menu;
    QTimer *secTimer = nullptr;
    // 1 until the submenu is entered for the first time, then 0 for the life of this object.
    int Init_Falsification = 1, Init_Delete = 1;
    // The names behind the visible rows: row i of the screen is entry i.
    QStringList strList;
    // Names are filed by kind and result, and a name is removed from its kind's three lists before
    // it is checked again.
    QStringList Alwa_Success_List, Alwa_Fail_List, Alwa_Invalid_List;
    QStringList Evnt_Success_List, Evnt_Fail_List, Evnt_Invalid_List;
    QStringList Motn_Success_List, Motn_Fail_List, Motn_Invalid_List;
    QLabel *FileNameLabel[6];
    QLabel *FilePageLabel[2];
    QLabel *IntegrityFilePath = nullptr;
    QLabel *DetectDeletion_Cnt = nullptr;
    QLabel *DetectDeletion_Folder = nullptr;
    Popup_Type Popup_Mode = Popup_None;
    // Result per folder: 0 none, 1 no deleted clips, 2 some deleted, 3 check impossible.
    int DelFolder[F_MAX] = {0, 0, 0};
};
