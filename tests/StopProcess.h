#pragma once

#include <QProcess>

// Ends a program the test started: asked first, killed when it does not end in time.
inline void StopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}
