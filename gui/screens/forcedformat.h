// Start-up format of the card the daemon found unusable.
#pragma once

#include "screenbase.h"

#include <QTimer>

// Declares the widget for a format at start-up, whose single state value covers both cards: each
// card has its own ready, starting, end and failed value, so the state alone tells which card is
// meant. Touches and the daemon's answers come in through invokable methods, and requests go out
// as signals.
class ForcedFormatWindow : public QWidget
{
    Q_OBJECT
public:
    // The microSD values repeat the SD values in the same order, four higher: FFormatMd_SD_Failed
    // is 3, FFormatMd_microSD_Failed is 7.
    enum FFormat_Md {
        FFormatMd_SD_Ready = 0,
        FFormatMd_SD_Starting,
        FFormatMd_SD_End,
        FFormatMd_SD_Failed,
        FFormatMd_microSD_Ready,
        FFormatMd_microSD_Starting,
        FFormatMd_microSD_End,
        FFormatMd_microSD_Failed,
        FormatMd_MAX
    };
    explicit ForcedFormatWindow(QWidget *parent);
    ~ForcedFormatWindow() override;
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    Q_INVOKABLE void paintForcedFormatSuccess();
    Q_INVOKABLE void paintForcedFormatFailed();
    // The daemon answered the format start: the wait for its result begins.
    Q_INVOKABLE void formatAnswered();
    FFormat_Md state() const { return curFFormat_md; }
    QTimer *resultTimer() const { return formatTimer; }

public slots:
    void slotFormatTimeout();

signals:
    void goFormat(int card);
    void SystemSendCmd(zvSystem_cmd cmd);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void applyResult(bool ok, const char *fn);
    void publishState();

    FFormat_Md curFFormat_md = FFormatMd_SD_Ready;
    int startedCard = 0; // 0: no format started
    QTimer *formatTimer = nullptr;
    QString published;
};
