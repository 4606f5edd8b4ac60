#pragma once

#include "MachineStore.h"
#include "ProviderPorts.h"
#include "TakeEntries.h"
#include "tests/StopProcess.h"

#include "bus/DaliComProviderBase.h"
#include "bus/PebraRemoteCommunication.h"
#include "bus/QuenorCommunication.h"
#include "bus/QuenorConnectionBase.h"
#include "bus/ReceivedEntryQueue.h"
#include "bus/link/HidEmulatorBackend.h"
#include "telegram/DaliStatusEntry.h"
#include "telegram/DaliTextEntry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>

#include <csignal>
#include <memory>
#include <vector>

// Helpers of the tests that run the provider against the real QuenorServer and pebra-emulator.

// A program of this build.
inline QString Binary(const QString& relative)
{
    return QDir(QString::fromLocal8Bit(qgetenv("TARVEX_TEST_BINARY_DIR"))).filePath(relative);
}

inline bool ProcessRuns(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// Points this process and the programs it starts at an installation in the folder: the installer's record
// of the server of this build, and the socket of the emulator, which it returns (empty when the record
// could not be written).
inline QString UseEmulatedInstallation(const QString& folder)
{
    const QString machine = QDir(folder).filePath(QStringLiteral("machine"));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(machine));
    if (!WriteInstallLocation(machine, Binary(QStringLiteral("server"))))
        return QString();
    const QString socket = QDir(folder).filePath(QStringLiteral("pebra.sock"));
    qputenv("PEBRA_EMULATOR_SOCKET", QFile::encodeName(socket));
    return socket;
}

// Starts the pebra-emulator program with these arguments, ending with the test's standard input, and
// waits until it listens. Its banner is read to its last line, so that what the test reads from its
// output afterwards are the replies to its commands.
inline bool StartEmulator(QProcess& emulator, const QString& program, QStringList arguments)
{
    emulator.start(program, arguments << QStringLiteral("--exit-with-stdin"));
    if (!emulator.waitForStarted(5000))
        return false;
    const QByteArray lastLine("export PEBRA_EMULATOR_SOCKET");
    QByteArray banner;
    QDeadlineTimer deadline(10000);
    while (!banner.contains(lastLine) && !deadline.hasExpired()) {
        emulator.waitForReadyRead(50);
        banner += emulator.readAllStandardOutput();
    }
    return banner.contains(lastLine);
}

// Ends an emulator started with StartEmulator: its standard input ends, and it is stopped when it does
// not quit by itself.
inline void StopEmulator(QProcess& emulator)
{
    emulator.closeWriteChannel();
    if (!emulator.waitForFinished(5000))
        StopProcess(emulator);
}

// Ends the server that this process's link started (detached, so by its id), then the emulator.
inline void StopServerAndEmulator(QProcess& emulator)
{
    const qint64 pid = PebraRemoteCommunication::ProcessClient()->Connection()->serverProcessId;
    if (ProcessRuns(pid)) {
        ::kill(pid_t(pid), SIGTERM);
        QDeadlineTimer deadline(10000);
        while (ProcessRuns(pid) && !deadline.hasExpired())
            QThread::msleep(20);
    }
    StopEmulator(emulator);
}

// A frame of an emulated line as the emulator's model made it ("frames SERIAL"): its kind ("forward",
// "backward", "garbled", "violation", "nothing"), bits, settling time and end in bus microseconds.
struct WireFrame
{
    QString kind;
    int bits = 0;
    QByteArray data;
    quint32 settlingUs = 0;
    quint64 endUs = 0;
    QString quality;
};

// The last frames of the line of an interface, oldest first; empty when the emulator did not answer.
inline std::vector<WireFrame> WireFrames(const QString& socket, const QString& serial)
{
    HidEmulatorBackend backend(socket);
    QString reply;
    std::vector<WireFrame> frames;
    if (!backend.Control(QStringLiteral("frames ") + serial, &reply))
        return frames;
    const QRegularExpression form(
        QStringLiteral("^(\\w+) bits=(\\d+) data=([0-9a-f]*) settling=(\\d+) end=(\\d+) quality=(\\w+)$"));
    for (const QString& line : reply.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = form.match(line);
        if (!match.hasMatch())
            continue;
        WireFrame frame;
        frame.kind = match.captured(1);
        frame.bits = match.captured(2).toInt();
        frame.data = QByteArray::fromHex(match.captured(3).toLatin1());
        frame.settlingUs = match.captured(4).toUInt();
        frame.endUs = match.captured(5).toULongLong();
        frame.quality = match.captured(6);
        frames.push_back(frame);
    }
    return frames;
}

// Everything a provider handed over, kept in arrival order across calls.
struct Received
{
    std::vector<std::unique_ptr<DaliLogEntry>> entries;

    void Take(DaliProvider& provider)
    {
        for (std::unique_ptr<DaliLogEntry>& entry : TakeEntries(provider))
            entries.push_back(std::move(entry));
    }
    // Waits (running the event loop, which the provider's slots need) until an entry matches.
    template <typename Match>
    DaliLogEntry* WaitFor(DaliProvider& provider, Match match, int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        size_t looked = 0;
        for (;;) {
            Take(provider);
            for (; looked < entries.size(); ++looked)
                if (match(entries[looked].get()))
                    return entries[looked].get();
            if (deadline.hasExpired())
                return nullptr;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
    }
    // The codes of the interface's status entries (not the bus states).
    QList<int> StatusCodes() const
    {
        QList<int> codes;
        for (const auto& entry : entries)
            if (auto* status = dynamic_cast<DaliStatusEntry*>(entry.get()); status && !dynamic_cast<DaliTextEntry*>(status)
                && status->code >= InterfaceConnected && status->code <= InterfaceDisconnected)
                codes << status->code;
        return codes;
    }
    // Forgets everything handed over so far.
    void Clear(DaliProvider& provider)
    {
        Take(provider);
        entries.clear();
    }
};
