// The user manual: one picture per page from NAND, turned by halves of the screen.
#pragma once

#include "screenbase.h"

#include <QLabel>
#include <QTimer>

// Declares a page viewer whose state is a manual index, a page kept between 1 and max_page, and a
// menu mode. Page turns go through SetManualSub(), which keeps the path, labels and timer in step
// with the page.
class ManualWindow : public QWidget
{
    Q_OBJECT
public:
    enum Warn_Mode { Warn_First = 0, Warn_Last };
    // Touch hits are cast straight to this type, so the boxes of the manual tables must use these
    // numbers.
    enum Icon_Select { Icon_None = 0, Icon_HOME, Icon_PREV, Icon_NEXT, Icon_MAX };

    explicit ManualWindow(QWidget *parent);
    ~ManualWindow() override;
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    void SetManualSub(Icon_Select icon);
    void SetFilePath();
    void PageSetStrLabel();
    void WarningSetStrLabel(Warn_Mode md);
    void paintWidget();

    // What is shown, for the tests.
    int manualId() const { return manual_id; }
    int page() const { return cur_page; }
    int maxPage() const { return max_page; }
    int menuMode() const { return menu_md; }
    QString filePath() const { return strFilePath; }
    QString pageText() const { return PageLabel->text(); }
    QString warnText() const { return WarnLabel->text(); }

public slots:
    void slotMenuOff();

signals:
    void pressMainMenuExit(Md_Mode md);
    void SystemSendCmd(zvSystem_cmd cmd);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void styleLabel(QLabel *label, int x0, int y0, int x1, int y1);

    QTimer *secTimer = nullptr;
    QLabel *PageLabel = nullptr;
    QLabel *WarnLabel = nullptr;
    QString strCurPage;
    QString strFilePath;
    // 0: picture only; 1: home icon and page number too; 2: the warning as well.
    int menu_md = 1;
    int manual_id = 0;
    int cur_page = 1;
    int max_page = 1;
};
