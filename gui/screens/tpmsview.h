// The tyre-pressure monitor: pressure and temperature of the four wheels.
#pragma once

#include "screenbase.h"

#include <QLabel>
#include <QTimer>

class TPMSWindow : public QWidget
{
    Q_OBJECT
public:
    enum Label_Type {
        Label_FL_TEMP = 0,
        Label_FR_TEMP,
        Label_RL_TEMP,
        Label_RR_TEMP,
        Label_FL_PSI,
        Label_FR_PSI,
        Label_RL_PSI,
        Label_RR_PSI
    };

    explicit TPMSWindow(QWidget *parent);
    ~TPMSWindow() override;
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    void SaveAndExit();
    void UpdateAllStr();
    void InitialAllStr();

    // Texts as shown, wheel 0..3 (front left, front right, rear left, rear right).
    QString tempText(int wheel) const { return tempLabel(wheel)->text(); }
    QString psiText(int wheel) const { return psiLabel(wheel)->text(); }
    int repaints() const { return paints; }

public slots:
    void slotTpmsRepaint();

signals:
    void pressMainMenuExit(Md_Mode md);
    void SystemSendCmd(zvSystem_cmd cmd);
    void GetTpmsInfo();

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void setLabel(Label_Type type, QLabel *label, const QString &text);
    QLabel *tempLabel(int wheel) const;
    QLabel *psiLabel(int wheel) const;
    void paintWidget();

    QTimer *secTimer = nullptr;
    QLabel *FL_PSI_Label;
    QString str_FL_PSI;
    QLabel *FR_PSI_Label;
    QString str_FR_PSI;
    QLabel *RL_PSI_Label;
    QString str_RL_PSI;
    QLabel *RR_PSI_Label;
    QString str_RR_PSI;
    QLabel *FL_TEMP_Label;
    QString str_FL_TEMP;
    QLabel *FR_TEMP_Label;
    QString str_FR_TEMP;
    QLabel *RL_TEMP_Label;
    QString str_RL_TEMP;
    QLabel *RR_TEMP_Label;
    QString str_RR_TEMP;
    int paints = 0;
};

// Whether a wheel's warning picture is shown (valid data out of range).
bool tpmsWarning(const gTpmsDataUI &t, int wheel);
