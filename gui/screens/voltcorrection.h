// Service screen: measures the battery voltage and stores the correction
// that brings it to 11.9 V.
#pragma once

#include "screenbase.h"

#include <QLabel>
#include <QTimer>

class VoltCorrectionWindow : public QWidget
{
    Q_OBJECT
public:
    enum VoltCorr_Mode { Corr_None = 0, Corr_WaitForSave, Corr_WaitForError };
    enum { MIN_VOLCORR = -10, MAX_VOLCORR = 10 };

    explicit VoltCorrectionWindow(QWidget *parent);
    ~VoltCorrectionWindow() override;
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    // The daemon answered the save (its result in VoltCorrResult).
    Q_INVOKABLE void voltSaveAnswered();

    VoltCorr_Mode mode() const { return CorrMd; }
    bool readingShownStale() const { return readingStale; }
    QString voltText() const { return CurVoltLabel->text(); }
    QString popupText() const { return PopupLabel->text(); }
    QString cableText() const { return CableLabel->text(); }
    QTimer *timer() const { return secTimer; }

public slots:
    void slotVoltLabel();

signals:
    void pressMainMenuExit(Md_Mode md);
    void SystemSendCmd(zvSystem_cmd cmd);
    void GetPreviewInfo();
    void SendSaveVoltCorrection(int value);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void SaveAndWait();
    void setCurVoltStr();
    void setPopupStr();
    void CableSetStrLabel();
    void setLabel(QLabel *l, const QString &text);
    void restart(int ms);
    void showOutcome();
    void publishState();

    QTimer *secTimer = nullptr;
    QLabel *CurVoltLabel, *PopupLabel, *CableLabel;
    QString strCurVolt, strPopup, strCable;
    int adc_corr = 0;
    int shownReading = 0; // tenths of a volt, as the label shows it
    QString published;
    VoltCorr_Mode CorrMd = Corr_None;
    bool readingStale = false;
    bool saving_ = false; // a save is out: no second one
};
