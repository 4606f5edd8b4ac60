#pragma once

#include "emulators/dalisim/SimulatedLine.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <memory>
#include <random>

class QSocketNotifier;

// An SCI serial DALI interface on the far end of a pseudo-terminal, on a simulated bus. The analyzer opens
// the terminal's device (or the link to it) as a serial port. Frames of 5 bytes with a check byte, the XOR
// of the four before it:
//   from the analyzer  A3 00 hi lo    16-bit forward frame      A4 b1 b2 b3   24-bit forward frame
//                      E0 42 17 23    probe for an SCI+ interface
//   to the analyzer    03 00 hi lo    16-bit forward frame      04 b1 b2 b3   24-bit forward frame
//                      02 00 00 v     backward frame            07 00 00 s    status: 2 error, 3 garbled
//                      D0 11 17 2A    SCI+ answer to the probe  00 00 00 01   plain answer to the probe
// An SCI+ interface follows every frame it reports with an extension frame D0 eca S N (signal and noise
// levels). The interface does not report the frames it sends, only what followed them.
//
// The interface's frames and those of the other senders share one wire: a frame the analyzer sends waits
// for the bus (the frame on it and the settling time of its priority), and every frame is reported when
// it is over on the wire (real timing) or as soon as the bus has made it (fast timing, for tests that
// need only the logic). A frame whose timing the interface grades bad cannot be decoded and is reported
// as an error status. Everything runs on the thread of the emulator's event loop.
class SciEmulator : public QObject
{
    Q_OBJECT

public:
    struct Options {
        bool sciPlus = true;
        double trafficRate = 2.0; // exchanges of other senders per second; 0: none
        quint32 seed = 1;
        int gearCount = 8;
        int deviceCount = 2;
        QString linkPath; // a symbolic link to the terminal's device; none when empty
        DaliSim::WireTiming timing = DaliSim::WireTiming::Real;
    };

    // One frame of the interface's own last send, or what followed it, as the wire carried it.
    struct WireFrame {
        DaliSim::DaliTransmission transmission;
        quint64 reportedUs = 0; // the wire's clock when the interface reported it (or would have)
    };

    explicit SciEmulator(const Options& options, QObject* parent = nullptr);
    ~SciEmulator() override;

    // Opens the pseudo-terminal and starts the traffic; false with a message when that fails.
    bool Start(QString* error);
    // Closes the terminal: whoever has the device open finds it gone.
    void Stop();
    bool IsRunning() const { return master >= 0; }

    // The terminal's device, and the link when there is one.
    QString DevicePath() const { return devicePath; }
    QString LinkPath() const { return options.linkPath; }

    // Carries out one control command ("help" lists them); the reply text and whether it succeeded.
    bool Execute(const QString& command, QString& reply);
    // Bytes as they are, for lines that deliver garbage or cut frames. Returns how many the terminal took.
    qint64 WriteRaw(const QByteArray& bytes);
    // The next exchange of the other senders: now when the wire is free, else as soon as it is. False when
    // it has to wait.
    bool GenerateTraffic();
    void SetSciPlus(bool on) { options.sciPlus = on; }
    // What the interface tells the analyzer of a frame that is over on the wire: nothing of its own
    // forward frames, an error status for a frame it cannot decode.
    void ReportTransmission(const DaliSim::DaliTransmission& t, bool own);

    int FramesReceived() const { return framesReceived; }
    int ProbesReceived() const { return probesReceived; }
    qint64 BytesDropped() const { return bytesDropped; }
    // When the last frame on the wire is over; the next one waits its settling time after it.
    quint64 WireFreeUs() { return line.Bus().LastEnd(); }
    // The frames of the last send from the analyzer that is over on the wire, in wire order: its forward
    // frame and the answer, garbage or the closed answer window that followed (both frames of a pair
    // sent twice); empty before the first send is over.
    const std::vector<WireFrame>& LastSend() const { return lastSend; }
    // The times of LastSend as one line of text, as the command "lastsend" replies.
    QString LastSendText() const;

    // The link the analyzer looks for when no other path is configured.
    static QString DefaultLinkPath();

signals:
    // A frame from the analyzer with a correct check byte.
    void FrameReceived(QByteArray frame);

private:
    void OnReadable();
    void OnFrame(const std::array<quint8, 5>& frame);
    void Report(quint8 b0, quint8 b1, quint8 b2, quint8 b3, bool weak = false);
    // Reports the frames whose end has come and arms the delivery timer for the next one.
    void DeliverDue();
    void ArmDelivery();

    Options options;
    DaliSim::SimulatedLine line;
    std::mt19937 random;
    QTimer traffic;
    QTimer delivery; // single shot, at the end of the next frame on the wire
    bool trafficWaiting = false; // an exchange of the others is due as soon as the wire is free
    std::vector<WireFrame> lastSend;
    std::vector<WireFrame> currentSend; // of the send still on the wire
    size_t ownWaiting = 0; // frames of the analyzer's sends still on the wire
    int master = -1;
    int slave = -1; // kept open, so that the terminal lives while the analyzer has it closed
    QString devicePath;
    std::unique_ptr<QSocketNotifier> notifier;
    std::array<quint8, 5> window{};
    int filled = 0;
    int framesReceived = 0;
    int probesReceived = 0;
    qint64 bytesDropped = 0;
};
