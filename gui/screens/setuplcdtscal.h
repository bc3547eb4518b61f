// Touch calibration: five targets tapped twice, a least-squares fit of the
// raw readings, and the tslib calibration file with its NAND copy.
#pragma once

#include "setupbase.h"

#include <QByteArray>
#include <QSaveFile>

class SetupLcdTscal : public QWidget
{
    Q_OBJECT
public:
    enum TSCAL_CNT {
        TSCAL1_TopLeft = 0,
        TSCAL2_TopRight,
        TSCAL3_BotRight,
        TSCAL4_BotLeft,
        TSCAL5_Middle,
        TSCAL6_TopLeft,
        TSCAL7_TopRight,
        TSCAL8_BotRight,
        TSCAL9_BotLeft,
        TSCAL10_Middle,
        TSCAL_MAX
    };
    struct calibration {
        int x[5], y[5];
        int xfb[5], yfb[5];
        int a[7];
    };

    explicit SetupLcdTscal(QWidget *parent);
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    void CalibrateProc(int x, int y);
    static int perform_calibration(calibration *cal);
    int taps() const { return touchcal_cnt; }

signals:
    void pressMainMenuExit(Md_Mode md);
    void SystemSendCmd(zvSystem_cmd cmd);
    void RetryInitCalibration();
    void reqSetSync();

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    bool readingsAgree() const;
    void saveProc();
    void retry();
    void leave();

    int touchcal_cnt = 0;
    int point_x[TSCAL_MAX] = {};
    int point_y[TSCAL_MAX] = {};
    calibration cal = {};
};

namespace tscal
{
// The calibration file's bytes: seven integers a1 a2 a0 a4 a5 a3 a6 and a NUL.
QByteArray fileBytes(const int a[7]);

// Writes one file of the calibration; a test overrides a step to fail it.
class Writer
{
public:
    virtual ~Writer() = default;
    virtual bool open(QSaveFile &f) { return f.open(QIODevice::WriteOnly); }
    virtual bool write(QSaveFile &f, const QByteArray &b) { return f.write(b) == b.size(); }
    virtual bool commit(QSaveFile &f) { return f.commit(); }
};

// Replaces the calibration file and its NAND copy with `bytes`. Each is
// written beside its target, synced and renamed over it, so that a failed
// step or a power cut leaves a whole file (old or new) at both places.
// False when a step failed (logged).
bool saveFiles(const QByteArray &bytes, Writer &w);
} // namespace tscal
