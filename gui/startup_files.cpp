// MainWindow's start-up checks of the side files on the SD card and NAND:
// the user screen-saver image, the touch calibration and the voltage
// correction marker. Files are replaced whole (temporary file, sync, rename),
// so a power cut never leaves a torn calibration or image.
#include "mainwindow.h"

#include "config.h"
#include "platform/board_path.h"
#include "startup_files.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <cstdio>

namespace {

// Turns a path as the board knows it into the one to open here, by way of board_path.
QString bp(const QString &boardPath)
{
    return QString::fromStdString(board_path(boardPath.toStdString()));
}

// The text of a calibration file up to its first NUL, at most 256 bytes.
QByteArray calText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray b = f.read(256);
    // The default calibration is written with its closing NUL; cutting there lets it equal a file
    // that has the same text without one.
    int nul = b.indexOf('\0');
    return nul >= 0 ? b.left(nul) : b;
}

void syncRequest(MainWindow *w)
{
    printf("==== OSKE ==== %s] \n", "slotSetSync");
    w->sendEvent(SEND_ZV_SET_SYNC, 0, QString());
}

} // namespace

// Seven whole numbers with a last one that is not 0, as pointercalValid demands.
const char kDefaultPointercal[] = "69593 -163 -1340108 -467 74854 -1706372 65536";

// Until commit succeeds the old file stays in place, so a false return leaves the previous content
// untouched.
bool sideFileWrite(const QString &path, const QByteArray &data)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(data) != data.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

bool sideFileCopy(const QString &from, const QString &to)
{
    QFile src(from);
    if (!src.open(QIODevice::ReadOnly))
        return false;
    QByteArray data = src.readAll();
    // readAll also returns empty bytes on failure, so the error is checked before an empty or
    // partial result could replace the target.
    if (src.error() != QFileDevice::NoError)
        return false;
    return sideFileWrite(to, data);
}

// Accepts exactly seven integers parted by any white space, the last not 0: "1 0 0 0 1 0 1"
// passes, the same with a final 0 does not.
bool pointercalValid(const QByteArray &text)
{
    QStringList words = QString::fromLatin1(text).simplified().split(' ', Qt::SkipEmptyParts);
    if (words.size() != 7)
        return false;
    for (const QString &w : words) {
        bool ok = false;
        // Fails for a word that is not a number and for one beyond the range of int.
        w.toInt(&ok);
        if (!ok)
            return false;
    }
    return words[6].toInt() != 0;
}

// Moves a screen image from the card to NAND, then sets Exist_Screen by what NAND really holds,
// whether it came just now or earlier.
void MainWindow::isScreenFile()
{
    const QString card = bp(zvScreenFile), nand = bp(zvScreenNand);
    QFile f(card);
    if (f.open(QIODevice::ReadOnly)) {
        qint64 size = f.size();
        OSKE_LOG("[Found]!!! /mnt/mmc/screen.png (size : %d)\n", (int)size);
        f.close();
        // A file of exactly kScreenFileMax bytes is still taken. A larger one is deleted from the
        // card and the NAND image stays as it was.
        if (size > kScreenFileMax) {
            QFile::remove(card);
            OSKE_LOG("[Remove_size over]!!! /mnt/mmc/screen.png (size : %d)\n", (int)size);
        } else {
            if (QFileInfo::exists(nand))
                OSKE_LOG("[Found and Remove]!!! /mnt/nand/screen.png\n");
            // The new image replaces the old one in one step; the card file
            // goes only once the copy is safe.
            if (sideFileCopy(card, nand)) {
                OSKE_LOG("[Copy]!!!  /mnt/mmc/screen.png --> /mnt/nand/screen.png\n");
                QFile::remove(card);
                OSKE_LOG("[Remove]!!! /mnt/mmc/screen.png\n");
            } else {
                OSKE_LOG("[Copy FAILED]!!! /mnt/mmc/screen.png --> /mnt/nand/screen.png\n");
            }
        }
        // Asked for whenever the card file could be opened, even if the copy failed.
        syncRequest(this);
    } else {
        OSKE_LOG("[Not Found]!!! /mnt/mmc/screen.png\n");
    }
    QFile n(nand);
    if (n.open(QIODevice::ReadOnly)) {
        Exist_Screen = 1;
        OSKE_LOG("[Found]!!! /mnt/nand/screen.png\n");
    } else {
        Exist_Screen = 0;
        OSKE_LOG("[Not Found]!!! /mnt/nand/screen.png\n");
    }
}

// Keeps a working calibration at calFile and a stored one at calNandFile. It first makes sure the
// working file is not missing or empty, then drops an unusable stored one, then decides: a request
// file on the card or no stored copy asks for a touch calibration, otherwise the stored copy wins
// over a differing working file.
void MainWindow::isCalibration()
{
    const QString cal = bp(calFile), nandCal = bp(calNandFile);
    isNeedCalibration = false;
    bool reqSync = false;
    QFileInfo ci(cal), ni(nandCal);
    OSKE_LOG("/etc/pointercal [%d] size[%d]\n", ci.exists() ? 1 : 0, (int)ci.size());
    OSKE_LOG("/mnt/nand/pointercal [%d] size[%d]\n", ni.exists() ? 1 : 0, (int)ni.size());

    if (!ci.exists() || ci.size() == 0) {
        if (ci.exists()) {
            QFile::remove(cal);
            reqSync = true;
            OSKE_LOG("[Removed!!!] /etc/pointercal\n");
        }
        // sizeof counts the closing NUL, so it is written to the file too; calText cuts it off
        // again when reading.
        if (sideFileWrite(cal, QByteArray(kDefaultPointercal, sizeof(kDefaultPointercal)))) {
            reqSync = true;
            OSKE_LOG("[Save_Force]!!! /etc/pointercal\n");
        } else {
            OSKE_LOG("[Open_Foece FAILED!!!] /etc/pointercal\n");
        }
    }
    // An empty or unusable NAND copy is no calibration at all.
    bool nandExists = ni.exists();
    if (nandExists && (ni.size() == 0 || !pointercalValid(calText(nandCal)))) {
        QFile::remove(nandCal);
        reqSync = true;
        OSKE_LOG("[Removed!!!]  /mnt/nand/pointercal\n");
        // ni may still hold what it read before the removal, so the flag is cleared by hand for
        // the choice below.
        nandExists = false;
    }

    // Comes before the stored copy, so a request is honoured even when a good calibration exists.
    // The file is removed so that one request does not repeat at each start.
    if (QFileInfo::exists(bp(zvtscalFile))) {
        OSKE_LOG("[Found]!!! /mnt/mmc/zvtscal -> goto touch calibration\n");
        isNeedCalibration = true;
        QFile::remove(bp(zvtscalFile));
        reqSync = true;
    } else if (nandExists) {
        OSKE_LOG("[Found]!!! /mnt/nand/pointercal\n");
        QByteArray nandText = calText(nandCal), calBuf = calText(cal);
        OSKE_LOG("[Read] calnand_buf (%s)\n", nandText.constData());
        OSKE_LOG("[Read] cal_buf (%s)\n", calBuf.constData());
        // Only the text before the first NUL is compared; equal files are left alone, which spares
        // a write and a sync.
        if (nandText != calBuf) {
            if (QFileInfo::exists(cal))
                OSKE_LOG("[Removed]!!! /etc/pointercal\n");
            if (sideFileCopy(nandCal, cal))
                OSKE_LOG("[Copy]!!! /mnt/nand/pointercal -> /etc/pointercal\n");
            else
                OSKE_LOG("[Copy FAILED]!!! /mnt/nand/pointercal -> /etc/pointercal\n");
            reqSync = true;
        } else {
            OSKE_LOG("[SKIP_SAME]!!! /mnt/nand/pointercal = /etc/pointercal\n");
        }
    } else {
        OSKE_LOG("[Not Found]!!! /mnt/nand/pointercal -> goto touch calibration\n");
        isNeedCalibration = true;
    }
    // The steps above only note that something changed, so one request covers them all.
    if (reqSync)
        syncRequest(this);
}

// Only whether the marker opens counts; its content is not read, and it is left on the card.
void MainWindow::isVoltCorrection()
{
    QFile f(bp(zvvoltcorrFile));
    if (f.open(QIODevice::ReadOnly)) {
        OSKE_LOG("[Found]!!! /mnt/mmc/zvvoltcorr -> goto voltage correction\n");
        isNeedVoltCorrection = true;
    } else {
        OSKE_LOG("[Not Found]!!! /mnt/mmc/zvvoltcorr\n");
        isNeedVoltCorrection = false;
    }
    // Touch calibration goes first when both are asked for, so isCalibration must have run before
    // this.
    if (isNeedCalibration)
        isNeedVoltCorrection = false;
}
