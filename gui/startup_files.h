// Helpers of the start-up side-file checks (MainWindow::isScreenFile,
// isCalibration): whole-file replacement and the calibration's form.
#pragma once

#include <QByteArray>
#include <QString>

// Largest user screen-saver image taken from the card (3 MiB).
enum : long long { kScreenFileMax = 3145728 };

// The calibration written when no usable one exists (with a NUL after it).
extern const char kDefaultPointercal[];

// Replaces the file whole: temporary file, sync, rename. False when any step
// fails (the old file is then unchanged).
bool sideFileWrite(const QString &path, const QByteArray &data);
bool sideFileCopy(const QString &from, const QString &to);

// True for tslib's calibration form: seven integers, the last (the divisor)
// not zero.
bool pointercalValid(const QByteArray &text);
