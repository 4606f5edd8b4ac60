#pragma once

#include "bus/DaliComProviderBase.h"

#include <QStringList>

#include <atomic>
#include <memory>

class SciPort;

// The provider of an SCI serial DALI interface ("SCI+ Direct") on a serial port: 5-byte frames with a
// check byte at 38400 baud. An interface of the extended kind (SCI+), found by a probe when the port
// opens, follows every frame with signal and noise levels, which the entries carry as PlcExtendedData.
// The line is read on a thread of its own (SciPort); a send waits there for what follows its own frame,
// which the interface does not report: frames of other senders that come first are logged and passed
// over (SciSendMatcher).
//
// Ports: the system's serial ports, then the device paths of the setting "SCIPlus/DevicePaths" that exist
// (by default the link of the SCI emulator, $XDG_RUNTIME_DIR/sci-emulator.tty).
//
// Threads: GUI thread, except Send, IsFrameTypeSupported and IsConnected (any thread).
class DaliSciProvider : public DaliComProviderBase
{
    Q_OBJECT

public:
    static constexpr int ProbeTimeoutMs = 2000;
    // The answer of a DALI frame follows within about 25 ms on the bus; the rest is the serial path.
    static constexpr int DefaultAnswerWindowMs = 100;

    explicit DaliSciProvider(QObject* parent = nullptr);
    ~DaliSciProvider() override;

    SendResult Send(int frameKind, quint32 frame, int flags) override;
    // The kinds Send sends: 16-bit frames (0) and 24-bit frames as eDALI (1).
    bool IsFrameTypeSupported(int frameKind) override;
    QString DisplayName() const override;
    QString TypeName() const override;
    DaliProvider* Clone() override;

    // The interface answered the probe as an SCI+ interface.
    bool IsSciPlus() const;
    // How long a send waits for what follows its frame once the wire is free for it, in milliseconds.
    void SetAnswerWindow(int milliseconds) { answerWindowMs = milliseconds; }
    // The line, while the provider has opened one; for tests and diagnostics.
    const SciPort* SerialLine() const { return serialPort.get(); }

    static QStringList DevicePaths();
    static QString DefaultEmulatorPath();

protected:
    DaliProvider::ConnectionStatus OpenConnection(const Port& port) override;
    void CloseConnection() override;
    QList<Port> EnumeratePorts() override;

private:
    // Made at the first open and kept, so that a send on another thread never meets a line being deleted.
    std::unique_ptr<SciPort> serialPort;
    std::atomic<SciPort*> activePort{nullptr};
    std::atomic<int> answerWindowMs{DefaultAnswerWindowMs};
};
