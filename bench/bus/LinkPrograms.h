#pragma once

#include "bench/bus/IsolatedFolders.h"
#include "bus/PebraRemoteCommunication.h"
#include "bus/PebraRemoteProvider.h"
#include "bus/QuenorCommunication.h"
#include "bus/QuenorConnectionBase.h"
#include "bus/ReceivedEntryQueue.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <memory>

// The real pebra-emulator and QuenorServer of this build in isolated folders, and the USB interface
// provider whose start started the server; a benchmark adds its own providers and interfaces.
struct LinkPrograms
{
    QTemporaryDir folder;
    QProcess emulator;
    std::unique_ptr<PebraRemoteProvider> prototype;
    QString error;

    // The serial number of the emulator's interface i (from 1).
    static QString Serial(int i) { return QStringLiteral("PB%1").arg(i, 6, 10, QLatin1Char('0')); }

    // The emulator with the interfaces at fast timing, so that the figures are the link's without the wire
    // time of the frames, and its senders at the rate in exchanges per second ("0": silent lines); then the
    // prototype, which starts the server of the build tree and connects. False with the error.
    bool Start(int interfaces, const char* rate)
    {
        if (!folder.isValid())
            return Fail("no temporary folder");
        const QString socket = UseIsolatedFolders(folder);

        emulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        emulator.start(QStringLiteral(TARVEX_BINARY_DIR "/emulators/pebra/pebra-emulator"),
                       {QStringLiteral("--socket"), socket, QStringLiteral("--interfaces"),
                        QString::number(interfaces), QStringLiteral("--timing"), QStringLiteral("fast"),
                        QStringLiteral("--rate"), QString::fromLatin1(rate), QStringLiteral("--exit-with-stdin")});
        QByteArray output;
        QDeadlineTimer deadline(10000);
        while (!output.contains("export PEBRA_EMULATOR_SOCKET") && !deadline.hasExpired()) {
            emulator.waitForReadyRead(100);
            output += emulator.readAllStandardOutput();
        }
        if (!output.contains("export PEBRA_EMULATOR_SOCKET"))
            return Fail("the emulator did not start");

        prototype = std::make_unique<PebraRemoteProvider>();
        if (!PebraRemoteCommunication::ProcessClient()->IsConnected())
            return Fail("no link to the server");
        prototype->Initialize();
        return true;
    }

    bool Fail(const char* text)
    {
        error = QString::fromLatin1(text);
        return false;
    }

    qint64 ServerPid() const { return PebraRemoteCommunication::ProcessClient()->Connection()->serverProcessId; }

    // A provider of interface i, a child of the prototype, with its settings in the folder, logging into
    // the queue, after its connect: the caller checks its status.
    DaliProvider* ConnectProvider(int i, const std::shared_ptr<ReceivedEntryQueue>& queue)
    {
        DaliProvider* provider = prototype->CreateInstance();
        QSettings settings(folder.filePath(QStringLiteral("p%1.ini").arg(i)), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Port"), Serial(i));
        provider->LoadSettings(&settings);
        provider->SetEntryQueue(queue);
        provider->Connect();
        return provider;
    }

    // Ends the prototype with its providers, the server (SIGTERM, up to 10 s) and the emulator.
    void Stop()
    {
        prototype.reset();
        const qint64 pid = ServerPid();
        if (pid > 0 && ::kill(pid_t(pid), SIGTERM) == 0) {
            QDeadlineTimer deadline(10000);
            while (::kill(pid_t(pid), 0) == 0 && !deadline.hasExpired())
                QThread::msleep(20);
        }
        emulator.closeWriteChannel();
        if (!emulator.waitForFinished(5000))
            emulator.kill();
    }
};
