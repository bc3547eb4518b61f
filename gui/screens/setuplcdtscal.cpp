/*
 * Collects ten taps, two rounds over the same five targets, and fits seven integers that turn raw
 * touch readings into screen positions. CalibrateProc() stores one reading per release; after the
 * tenth it either starts over through retry() or goes on to saveProc() and leave(). The tap count
 * is shared with paintEvent(), which picks the target to draw from it, so it has to be set before
 * each repaint. Saving treats the two calibration files as a pair that should end up equal.
 */
#include "setuplcdtscal.h"

#include "platform/board_path.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>

namespace
{

// Screen positions the taps stand for, in the order of TSCAL_CNT, so that readings i and i + 5
// both belong to target i.
const int kTargetX[5] = {30, 450, 450, 30, 240};
const int kTargetY[5] = {30, 30, 242, 242, 136};
// Top-left corners of the pointer picture, each 15 pixels left of and above its target: 450 gives
// 435, 136 gives 121.
const int kPointerX[5] = {15, 435, 435, 15, 225};
const int kPointerY[5] = {15, 15, 227, 227, 121};
// Largest difference per axis between the two readings of a target; 30 still passes, 31 does not.
constexpr int kAgree = 30;

QString boardFile(const QString &path)
{
    return QString::fromStdString(board_path(path.toStdString()));
}

// One fitted row: the inverse's row applied to (z, zx, zy).
struct Fit {
    float z = 0, zx = 0, zy = 0;
};

// The right-hand side of the normal equations for one screen axis. Each product is made in float,
// so large raw readings can't overflow an int.
Fit sums(const int *fb, const int *x, const int *y)
{
    Fit f;
    for (int i = 0; i < 5; i++) {
        f.z += fb[i];
        f.zx += float(fb[i]) * x[i];
        f.zy += float(fb[i]) * y[i];
    }
    return f;
}

// One file replaced whole (written beside it, synced, renamed over it).
bool writeWhole(const QString &path, const QByteArray &bytes, tscal::Writer &w)
{
    QSaveFile f(boardFile(path));
    if (w.open(f) && w.write(f, bytes) && w.commit(f))
        return true;
    f.cancelWriting();
    return false;
}

} // namespace

namespace tscal
{

QByteArray fileBytes(const int a[7])
{
    char text[128];
    // The fit puts the constant term first in each row (a[0] and a[3]), while the file has it
    // last.
    const int n = snprintf(text, sizeof text, "%d %d %d %d %d %d %d", a[1], a[2], a[0], a[4], a[5], a[3], a[6]);
    // Seven ints with six spaces need at most 83 characters, so nothing is cut off and n + 1 takes
    // in the closing NUL.
    return QByteArray(text, n + 1);
}

bool saveFiles(const QByteArray &bytes, Writer &w)
{
    QSaveFile etc(boardFile(calFile));
    QSaveFile nand(boardFile(calNandFile));
    QFile before(boardFile(calFile));
    // The old content has to be read before the commit below replaces it, as it is what a rollback
    // writes back. If the file could not be opened, the rollback removes the new one instead.
    const bool hadEtc = before.open(QIODevice::ReadOnly);
    const QByteArray oldEtc = hadEtc ? before.readAll() : QByteArray();
    // Both new files are complete on disk before either replaces its old one.
    if (!w.open(etc) || !w.write(etc, bytes) || !w.open(nand) || !w.write(nand, bytes)) {
        printf("==== OSKE ==== %s] [OPEN FAILED!!!] %s\n", "CalibrateProc", calFile.toUtf8().constData());
        etc.cancelWriting();
        nand.cancelWriting();
        return false;
    }
    // A failed first commit leaves both old files in place; cancelling the second keeps the pair
    // in agreement.
    if (!w.commit(etc)) {
        printf("==== OSKE ==== %s] [WRITE FAILED!!!] %s\n", "CalibrateProc", calFile.toUtf8().constData());
        nand.cancelWriting();
        return false;
    }
    // /etc is new; the NAND copy, which start-up makes /etc follow, must be
    // too: it is written once more, else /etc goes back so that both agree.
    bool copied = w.commit(nand) || writeWhole(calNandFile, bytes, w);
    printf("==== OSKE ==== %s] [Copy(%d)]!!! %s -> %s\n", "CalibrateProc", copied ? 0 : -1,
           calFile.toUtf8().constData(), calNandFile.toUtf8().constData());
    if (!copied) {
        const bool undone = hadEtc ? writeWhole(calFile, oldEtc, w) : QFile::remove(boardFile(calFile));
        printf("==== OSKE ==== %s] [%s]!!! %s\n", "CalibrateProc", undone ? "Restored" : "RESTORE FAILED",
               calFile.toUtf8().constData());
    }
    // The result is false even after a successful rollback, because the new calibration is then in
    // neither place.
    return copied;
}

} // namespace tscal

SetupLcdTscal::SetupLcdTscal(QWidget *parent) : QWidget(parent)
{
    screen::logLine("SetupLcdTscal");
    resize(gLcd.Width, gLcd.Height);
    touchcal_cnt = 0;
    screen::logLine("paintWidget");
}

void SetupLcdTscal::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "SetupLcdTscal -> paintEvent");
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    screen::drawImage(p, gCommonIcon.SetupBg.img, 0, 0);
    const IMAGE_Config &menu = gSetupLcd.Tscal.Menu;
    screen::drawImage(p, menu.img, menu.X, menu.Y);
    if (touchcal_cnt >= 0 && touchcal_cnt < TSCAL_MAX) {
        // The second round shows the same targets again: with seven taps done, 7 % 5 gives target
        // 2, the bottom right.
        const int t = touchcal_cnt % 5;
        screen::drawImage(p, gSetupLcd.Tscal.Pointer.img, kPointerX[t], kPointerY[t]);
    } else if (touchcal_cnt == TSCAL_MAX) {
        screen::drawImage(p, gPopup.Bg.img, 0, 0);
        screen::drawImage(p, gSetupLcd.Tscal.Popup.img, 110, 63);
    }
}

void SetupLcdTscal::touchEvent(int type, int x, int y)
{
    if (type != TOUCH_RELEASE)
        return;
    emit SystemSendCmd(scmd_TOUCHSOUND);
    CalibrateProc(x, y);
}

void SetupLcdTscal::CalibrateProc(int x, int y)
{
    // The count stays at TSCAL_MAX after a finished run, so the next tap starts at 0 and the index
    // stays inside the arrays.
    if (touchcal_cnt < 0 || touchcal_cnt >= TSCAL_MAX)
        touchcal_cnt = 0;
    point_x[touchcal_cnt] = x;
    point_y[touchcal_cnt] = y;
    touchcal_cnt++;
    if (touchcal_cnt < TSCAL_MAX) {
        repaint();
        return;
    }
    for (int i = 0; i < TSCAL_MAX; i++)
        printf("==== OSKE ==== %s] point  [%d] x=%d, y=%d\n", "CalibrateProc", i, point_x[i], point_y[i]);
    if (!readingsAgree()) {
        retry();
        return;
    }
    saveProc();
    leave();
}

bool SetupLcdTscal::readingsAgree() const
{
    for (int i = 0; i < 5; i++)
        if (std::abs(point_x[i] - point_x[i + 5]) > kAgree || std::abs(point_y[i] - point_y[i + 5]) > kAgree)
            return false;
    return true;
}

void SetupLcdTscal::saveProc()
{
    printf("==== OSKE ==== %s] Touch Cal === Save Proc ===\n", "CalibrateProc");
    for (int i = 0; i < 5; i++) {
        // The mean of both rounds, in whole units: 100 and 105 give 102.
        cal.x[i] = (point_x[i] + point_x[i + 5]) / 2;
        cal.y[i] = (point_y[i] + point_y[i + 5]) / 2;
        cal.xfb[i] = kTargetX[i];
        cal.yfb[i] = kTargetY[i];
        printf("==== OSKE ==== %s] cal  [%d] x=%d, y=%d\n", "CalibrateProc", i, cal.x[i], cal.y[i]);
    }
    // A failed fit returns before any file is touched; CalibrateProc() still goes on to leave().
    if (!perform_calibration(&cal)) {
        printf("==== OSKE ==== %s] Calibration failed.\n\n", "CalibrateProc");
        fflush(stdout);
        return;
    }
    printf("Calibration constants: ");
    for (int v : cal.a)
        printf("%d ", v);
    printf("\n");
    tscal::Writer writer;
    tscal::saveFiles(tscal::fileBytes(cal.a), writer);
    emit reqSetSync();
    printf("==== OSKE ==== %s] ******** Touch Calibration END!!!\n", "CalibrateProc");
    fflush(stdout);
}

void SetupLcdTscal::retry()
{
    printf("==== OSKE ==== %s] Touch Cal === Retry ===\n", "CalibrateProc");
    fflush(stdout);
    // This count makes paintEvent() draw the popup, and repaint() paints at once, so it is on
    // screen before the signal goes out. A directly connected receiver runs to its end while the
    // popup shows; then the first target returns.
    touchcal_cnt = TSCAL_MAX;
    repaint();
    emit RetryInitCalibration();
    touchcal_cnt = 0;
    repaint();
}

void SetupLcdTscal::leave()
{
    if (tscal_by_key) {
        // The flag is used up here, so it decides this exit only and a later calibration returns
        // to the LCD page unless it is set again.
        tscal_by_key = 0;
        emit pressMainMenuExit(Md_Preview_On);
    } else {
        emit pressMainMenuExit(Md_SetupLCD);
    }
}

// Finds r0, r1 and r2 for each screen axis so that r0 + r1 * x + r2 * y comes closest to the
// targets, by least squares over the five averaged readings. Returns 1 on success, or 0 with
// cal->a left unchanged.
int SetupLcdTscal::perform_calibration(calibration *cal)
{
    const float n = 5;
    float x = 0, y = 0, x2 = 0, y2 = 0, xy = 0;
    for (int j = 0; j < 5; j++) {
        x += cal->x[j];
        y += cal->y[j];
        x2 += float(cal->x[j]) * cal->x[j];
        y2 += float(cal->y[j]) * cal->y[j];
        xy += float(cal->x[j]) * cal->y[j];
    }
    // Determinant of the matrix with rows (n, x, y), (x, x2, xy) and (y, xy, y2). It is zero when
    // the readings all lie on one line, where no unique fit exists, hence the test before the
    // divisions.
    const float det = n * (x2 * y2 - xy * xy) + x * (xy * y - x * y2) + y * (x * xy - y * x2);
    if (det < 0.1f && det > -0.1f) {
        printf("ts_calibrate: determinant is too small -- %f\n", det);
        return 0;
    }
    // The inverse of the symmetric normal matrix: its adjugate over det.
    const float a = (x2 * y2 - xy * xy) / det;
    const float b = (xy * y - x * y2) / det;
    const float c = (x * xy - y * x2) / det;
    const float e = (n * y2 - y * y) / det;
    const float f = (x * y - n * xy) / det;
    const float i = (n * x2 - x * x) / det;
    const Fit fits[2] = {sums(cal->xfb, cal->x, cal->y), sums(cal->yfb, cal->x, cal->y)};
    for (int k = 0; k < 2; k++) {
        const Fit &s = fits[k];
        const float r0 = a * s.z + b * s.zx + c * s.zy;
        const float r1 = b * s.z + e * s.zx + f * s.zy;
        const float r2 = c * s.z + f * s.zx + i * s.zy;
        printf("%f %f %f\n", r0, r1, r2);
        // The factors are stored in units of 1/65536, cut towards zero: 0.5 becomes 32768. Row 0
        // fills a[0] to a[2], row 1 fills a[3] to a[5].
        cal->a[3 * k] = int(r0 * 65536);
        cal->a[3 * k + 1] = int(r1 * 65536);
        cal->a[3 * k + 2] = int(r2 * 65536);
    }
    // The common divisor that undoes the scaling when the file's reader applies the constants.
    cal->a[6] = 65536;
    return 1;
}
