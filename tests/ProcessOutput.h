#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

// Reads what a program the test started writes to its standard error into seen, until seen matches the
// text or the time is up; false also when the program ends first.
inline bool WaitForStandardError(QProcess& process, QByteArray& seen, const QRegularExpression& text, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        process.waitForReadyRead(100);
        seen += process.readAllStandardError();
        if (QString::fromUtf8(seen).contains(text))
            return true;
        if (process.state() == QProcess::NotRunning)
            return false;
    }
    return false;
}
