/*
 * Drives an SCI interface through a SciPort that is made at the first open and reused for later
 * ones. The base's Connect reaches OpenConnection, which succeeds only when the port opens and the
 * interface answers a probe. Send turns 16-bit and 24-bit frames into SCI frames, while entries
 * from the line come back through a callback to AddEntry.
 */
#include "bus/DaliSciProvider.h"

#include "bus/SciPort.h"
#include "telegram/ApplicationSettings.h"
#include "telegram/DaliCommandEntry.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

DaliSciProvider::DaliSciProvider(QObject* parent) : DaliComProviderBase(parent) {}

DaliSciProvider::~DaliSciProvider()
{
    // Before the provider's own parts go: the line's thread hands its entries to AddEntry.
    activePort = nullptr;
    // With activePort already null, a Send or IsSciPlus that begins now returns early and does not
    // touch the port being destroyed.
    serialPort.reset();
}

QString DaliSciProvider::DisplayName() const
{
    return QStringLiteral("SCI+ Direct");
}

QString DaliSciProvider::TypeName() const
{
    return QStringLiteral("SCIPlus");
}

DaliProvider* DaliSciProvider::Clone()
{
    return new DaliSciProvider(this);
}

bool DaliSciProvider::IsFrameTypeSupported(int frameKind)
{
    return frameKind == DaliForward || frameKind == EDaliForward;
}

bool DaliSciProvider::IsSciPlus() const
{
    const SciPort* port = activePort;
    return port && port->IsOpen() && port->IsSciPlus();
}

SendResult DaliSciProvider::Send(int frameKind, quint32 frame, int flags)
{
    // The pointer is copied once, so the one tested is the one used. The status test also holds
    // sends back during the probe, when the port is open but not yet Connected.
    SciPort* port = activePort;
    if (!port || !port->IsOpen() || connectionStatus != Connected)
        return SendResult();
    SciFrame sciFrame;
    if (frameKind == DaliForward)
        sciFrame = SciFrame::Forward16Frame(frame);
    else if (frameKind == EDaliForward)
        sciFrame = SciFrame::Forward24Frame(frame);
    else
        return SendResult();
    // Bit 0 of the flags sends the frame twice, otherwise once; other bits have no effect here.
    return port->Transmit(sciFrame, frame, frameKind, (flags & 1) ? 2 : 1, answerWindowMs);
}

DaliProvider::ConnectionStatus DaliSciProvider::OpenConnection(const Port& port)
{
    if (!serialPort) {
        serialPort = std::make_unique<SciPort>([this](std::unique_ptr<DaliLogEntry> entry) { AddEntry(std::move(entry)); });
        // Queued, so that OnInterfaceLost closes the port from the event loop and not from inside
        // the call that reports the loss.
        connect(serialPort.get(), &SciPort::Lost, this, &DaliSciProvider::OnInterfaceLost, Qt::QueuedConnection);
        // Set last, so that Send finds the port only after its signal is connected.
        activePort = serialPort.get();
    }
    QString reason;
    if (!serialPort->Open(port.Key(), &reason)) {
        SetConnectionFailure(reason);
        CloseConnection();
        return ConnectionError;
    }
    // An open serial port does not prove that an interface is attached, so this waits for an
    // answer, at most ProbeTimeoutMs.
    if (serialPort->AwaitProbe(ProbeTimeoutMs) == SciProbeAnswer::None) {
        SetConnectionFailure(tr("no SCI interface answered on %1").arg(port.name));
        CloseConnection();
        return ConnectionError;
    }
    return Connected;
}

void DaliSciProvider::CloseConnection()
{
    // The SciPort object and activePort stay for the next open, which is why Send and IsSciPlus
    // also ask IsOpen.
    if (serialPort)
        serialPort->Close();
}

QList<DaliComProviderBase::Port> DaliSciProvider::EnumeratePorts()
{
    QList<Port> list = SerialPorts();
    for (const QString& path : DevicePaths()) {
        if (path.isEmpty() || !QFileInfo::exists(path))
            continue;
        // Keeps a path that the settings name twice from being listed twice.
        if (std::none_of(list.begin(), list.end(), [&](const Port& p) { return p.Key() == path; }))
            list.append(Port(path));
    }
    return list;
}

QStringList DaliSciProvider::DevicePaths()
{
    // A stored list replaces the default path and does not add to it.
    return ApplicationSettings().value(QStringLiteral("SCIPlus/DevicePaths"), QStringList{DefaultEmulatorPath()})
        .toStringList();
}

QString DaliSciProvider::DefaultEmulatorPath()
{
    // The same place the SCI emulator links its pseudo-terminal by default.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/sci-emulator.tty");
}
