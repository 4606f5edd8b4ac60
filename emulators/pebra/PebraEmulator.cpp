/*
 * Emulates USB interfaces on simulated bus lines and serves them to clients over a local socket. A
 * connection's first message decides its role: an enumeration or control request is answered and
 * closed, an Open ties it to one interface. Its output reports then pass through the handshake in
 * HandleOutputReport to HandleSend, which puts frames on the line's wire. Deliver takes them off
 * when they are over, and Publish turns them into reports for the active connections of that line.
 * Connections hold the serial of their interface and look it up anew each time.
 */
#include "emulators/pebra/PebraEmulator.h"

#include "bus/link/HidEmulatorProtocol.h"
#include "bus/link/PebraSession.h"
#include "emulators/dalisim/DaliEDaliControl.h"
#include "emulators/dalisim/SimulatedLine.h"
#include "emulators/pebra/PebraBusReport.h"
#include "platform/Secrets.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <algorithm>
#include <cstring>

using namespace HidEmulatorProtocol;

namespace {

constexpr qint64 MaximumPendingOutput = 1 << 20; // a client that stops reading loses reports, not memory
constexpr qint64 BootRequestWindowMs = 2000;      // the second control request of the switch must follow soon
constexpr int RestartMs = 200;                      // how long a restarting interface is away from USB
const QString Manufacturer = QStringLiteral("Zelvikon");
// Wire tags of the frames a connection sent are its id; the other senders' frames carry
// SimulatedLine::Others, which is below every id.
constexpr int FirstConnectionId = 16;
constexpr size_t RecentFrameCount = 32; // frames a line remembers for "frames"

QString KindName(DaliSim::DaliTransmission::Kind kind)
{
    switch (kind) {
    case DaliSim::DaliTransmission::ForwardFrame:
        return QStringLiteral("forward");
    case DaliSim::DaliTransmission::BackwardFrame:
        return QStringLiteral("backward");
    case DaliSim::DaliTransmission::Garbled:
        return QStringLiteral("garbled");
    case DaliSim::DaliTransmission::TimingViolation:
        return QStringLiteral("violation");
    case DaliSim::DaliTransmission::NothingFollowed:
        break;
    }
    return QStringLiteral("nothing");
}

QString QualityName(DaliSim::DaliTransmission::Quality quality)
{
    switch (quality) {
    case DaliSim::DaliTransmission::GoodTiming:
        return QStringLiteral("good");
    case DaliSim::DaliTransmission::GreyAreaTiming:
        return QStringLiteral("grey");
    case DaliSim::DaliTransmission::BadTiming:
        break;
    }
    return QStringLiteral("bad");
}

} // namespace

// One connection of a client. Before its first request it is Pending; an Open makes it a device
// connection of one interface, with its own session.
struct PebraEmulator::Connection {
    // Waiting lasts from a successful Open to the first block of the host, and only Active
    // connections get the frames and states of the bus. Ended follows the closing handshake; a new
    // opening handshake makes the connection Active again.
    enum State { Pending, Waiting, Active, Ended };
    int id = 0; // the wire tag of the frames it sends
    QLocalSocket* socket = nullptr;
    QByteArray buffer;
    State state = Pending;
    QString serial; // the interface of a device connection
    // Deciphers requests and enciphers reports. It starts as the device key and becomes the link
    // key after an opening handshake with a SecondKey interface.
    QByteArray sessionKey;
    bool closed = false; // disconnected; removed from the list on the next pass of the event loop
};

// One bus line with its wire, the other senders on it, and the timer that hands out its frames.
struct PebraEmulator::Line {
    explicit Line(const DaliSim::SimulatedLine::Options& options) : simulated(options) {}

    DaliSim::SimulatedLine simulated;
    QTimer delivery;
    // the other senders' turn came while the wire was busy: they begin once it is free
    bool trafficOwed = false;
    std::deque<DaliSim::DaliTransmission> recent;
};

// Takes exactly three numbers of 0 to 255: 1.4.20 passes, 1.4 and 1.4.256 do not. The version is
// written only after all three have passed, so a failure leaves it as it was.
bool PebraEmulator::ParseVersion(const QString& text, Options::Version& version)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 3)
        return false;
    int numbers[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok || numbers[i] < 0 || numbers[i] > 255)
            return false;
    }
    version.major = quint8(numbers[0]);
    version.minor = quint8(numbers[1]);
    version.build = quint8(numbers[2]);
    return true;
}

// Ignores case and surrounding blanks. An unknown name leaves the variant unchanged; the names are
// those KeyVariantName gives back.
bool ParseKeyVariant(const QString& text, PebraKeyVariant& variant)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("first"))
        variant = PebraKeyVariant::FirstKey;
    else if (t == QLatin1String("second"))
        variant = PebraKeyVariant::SecondKey;
    else if (t == QLatin1String("plain"))
        variant = PebraKeyVariant::PlainEcho;
    else if (t == QLatin1String("silent"))
        variant = PebraKeyVariant::Silent;
    else
        return false;
    return true;
}

QString KeyVariantName(PebraKeyVariant variant)
{
    switch (variant) {
    case PebraKeyVariant::FirstKey:
        return QStringLiteral("first");
    case PebraKeyVariant::SecondKey:
        return QStringLiteral("second");
    case PebraKeyVariant::PlainEcho:
        return QStringLiteral("plain");
    case PebraKeyVariant::Silent:
        break;
    }
    return QStringLiteral("silent");
}

PebraEmulator::PebraEmulator(const Options& o, QObject* parent)
    : QObject(parent), options(o), nextConnectionId(FirstConnectionId)
{
    // At least one line must exist, because the interfaces take their line by a remainder of this
    // count and index the list with it.
    options.lineCount = std::max(1, options.lineCount);
    for (int k = 0; k < options.lineCount; ++k) {
        DaliSim::SimulatedLine::Options lineOptions;
        lineOptions.gearCount = options.gearCount;
        lineOptions.deviceCount = options.deviceCount;
        lineOptions.seed = options.seed + quint32(k); // line 1 is the bus of the seed itself
        lineOptions.timing = options.timing;
        lineOptions.varied = options.varied;
        lineOptions.deviationShare = options.deviationShare;
        auto line = std::make_unique<Line>(lineOptions);
        DaliSim::DaliBus& bus = line->simulated.Bus();
        for (int i = 0; i < options.eDaliCount; ++i) {
            DaliSim::DaliEDaliControl::Config config;
            config.shortAddress = i;
            // Classes run from 1 to 14 and types from 1 to 3, then start again: control 14 has
            // class 1 and type 3.
            config.classNumber = quint8(1 + i % 14);
            config.controlType = quint8(1 + i % 3);
            config.randomAddress = bus.Random()() & 0xFFFFFF;
            config.randomSeed = lineOptions.seed * 7919u + quint32(i) + 1;
            bus.AddEDaliControl(config);
        }
        line->delivery.setSingleShot(true);
        line->delivery.setTimerType(Qt::PreciseTimer);
        Line* l = line.get();
        connect(&line->delivery, &QTimer::timeout, this, [this, l]() { Deliver(*l); });
        lines.push_back(std::move(line));
    }
    // A list shorter than the serials repeats its last entry: with two versions the third serial
    // (index 2) takes entry 1. An empty list would make size() - 1 wrap around, so both uses test
    // for that first.
    const auto perSerial = [](const auto& list, int i) { return list[std::min(size_t(i), list.size() - 1)]; };
    for (int i = 0; i < options.serials.size(); ++i) {
        EmulatedInterface in;
        in.serial = options.serials[i];
        if (!options.variants.empty())
            in.variant = perSerial(options.variants, i);
        in.bootloader = options.bootloaderSerials.contains(in.serial);
        const Options::Version version = options.firmware.empty() ? Options::Version() : perSerial(options.firmware, i);
        in.firmware.versionMajor = version.major;
        in.firmware.versionMinor = version.minor;
        in.firmware.versionBuild = version.build;
        in.line = i % options.lineCount;
        in.firmware.buildYear = 2025;
        in.firmware.buildMonth = 3;
        in.firmware.buildDay = 14;
        in.firmware.revision = 412;
        in.firmware.flags = in.variant == PebraKeyVariant::SecondKey ? 0x02 : 0x00;
        in.firmware.idHigh = 0x50420000u | quint32(i);
        in.firmware.idLow = qHash(in.serial);
        interfaces.push_back(in);
    }
    trafficTimer.setTimerType(Qt::PreciseTimer);
    connect(&trafficTimer, &QTimer::timeout, this, &PebraEmulator::OnTrafficTick);
    clock.start();
}

// The sockets are cut off from this object before the server closes, so that no disconnected
// signal runs OnDisconnected during destruction.
PebraEmulator::~PebraEmulator()
{
    for (const std::unique_ptr<Connection>& c : connections)
        if (!c->closed) // a closed one's socket may be gone already
            c->socket->disconnect(this);
    if (server)
        server->close();
}

bool PebraEmulator::Start(QString* error)
{
    server = std::make_unique<QLocalServer>();
    // The option takes effect when listening starts, so it has to be set before; it limits the
    // socket to the user who runs the emulator.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(options.socketPath); // a socket file left by an emulator that died
    if (!server->listen(options.socketPath)) {
        if (error)
            *error = server->errorString();
        return false;
    }
    connect(server.get(), &QLocalServer::newConnection, this, &PebraEmulator::OnNewConnection);
    // The rate counts ticks per second, each one a turn for every line: 4 gives a tick every 250
    // ms, and above 1000 the interval stays at 1 ms. With 0 the other senders never start.
    if (options.trafficRate > 0)
        trafficTimer.start(std::max(1, int(1000.0 / options.trafficRate)));
    return true;
}

// The pointer leads into the interface list, so code that runs later, such as a timer, keeps the
// serial and asks again.
EmulatedInterface* PebraEmulator::Find(const QString& serial)
{
    for (EmulatedInterface& in : interfaces)
        if (in.serial == serial)
            return &in;
    return nullptr;
}

// A closed connection counts as gone although it may still be in the list. Ids only count up, so a
// frame still on the wire after its sender left is not taken for a newer connection's.
PebraEmulator::Connection* PebraEmulator::FindConnection(int id)
{
    for (const std::unique_ptr<Connection>& c : connections)
        if (c->id == id)
            return c->closed ? nullptr : c.get();
    return nullptr;
}

void PebraEmulator::OnNewConnection()
{
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        auto connection = std::make_unique<Connection>();
        connection->id = nextConnectionId++;
        connection->socket = socket;
        Connection* c = connection.get();
        connections.push_back(std::move(connection));
        connect(socket, &QLocalSocket::readyRead, this, [this, c]() { OnReadyRead(c); });
        connect(socket, &QLocalSocket::disconnected, this, [this, c]() { OnDisconnected(c); });
        // Data that came before the signal was connected raises no readyRead any more, so it is
        // read here.
        if (socket->bytesAvailable() > 0)
            OnReadyRead(c);
    }
}

void PebraEmulator::OnDisconnected(Connection* connection)
{
    if (connection->closed)
        return;
    // abort() can bring this signal while the same connection is being handled, so closed is set
    // at once and the handlers up the stack test it.
    connection->closed = true;
    connection->socket->disconnect(this);
    connection->socket->deleteLater();
    // callers up the stack may still hold the connection; it goes once they have returned
    QTimer::singleShot(0, this, [this]() {
        connections.erase(std::remove_if(connections.begin(), connections.end(),
                                         [](const std::unique_ptr<Connection>& c) { return c->closed; }),
                          connections.end());
    });
}

// Takes as many whole messages from the buffer as it holds; the start of the next one stays for
// the next read. The state is tested for each message, so an Open and the first reports may come
// in one read.
void PebraEmulator::OnReadyRead(Connection* c)
{
    if (c->closed)
        return;
    c->buffer.append(c->socket->readAll());
    for (;;) {
        Message message;
        const TakeResult result = TakeMessage(c->buffer, message);
        if (result == TakeResult::NeedMore)
            return;
        if (result == TakeResult::Invalid) {
            ++badMessages;
            c->buffer.clear();
            c->socket->abort(); // disconnected() removes it
            return;
        }
        if (c->state == Connection::Pending)
            HandleRequest(c, message.type, message.payload);
        else if (message.type == OutputReport)
            HandleOutputReport(c, message.payload);
        else
            ++badMessages;
        // A request may have closed the connection, or be closing it behind its reply; what is
        // left in the buffer is then not handled.
        if (c->closed || c->socket->state() != QLocalSocket::ConnectedState)
            return;
    }
}

// Answers the first message of a connection. Enumerate and Control write one reply and disconnect,
// which still sends what has been written; a successful Open keeps the socket and leaves the
// Pending state; an unknown type is counted and cut off.
void PebraEmulator::HandleRequest(Connection* c, const quint8 type, const QByteArray& payload)
{
    PayloadReader reader(payload);
    if (type == HidEmulatorProtocol::Enumerate) {
        const quint16 vendor = reader.U16();
        const quint16 product = reader.U16();
        std::vector<HidDeviceInfo> list;
        if (reader.ok()) {
            for (const EmulatedInterface& in : interfaces) {
                // A vendor or product of 0 matches any. An unplugged interface is left out, so the
                // host sees a restart as a device that goes and comes back.
                if (!in.plugged || (vendor && vendor != PebraVendorId) || (product && product != PebraProductId))
                    continue;
                HidDeviceInfo d;
                d.path = "emulator:" + in.serial.toLatin1();
                d.vendorId = PebraVendorId;
                d.productId = PebraProductId;
                d.serialNumber = in.serial.toStdWString();
                d.releaseNumber = quint16(in.firmware.versionMajor << 8 | in.firmware.versionMinor);
                d.manufacturer = Manufacturer.toStdWString();
                d.product = in.bootloader ? PebraBootloaderProductString : PebraProductString;
                list.push_back(d);
            }
        }
        c->socket->write(Frame(EnumerationReply, EncodeDeviceList(list)));
        c->socket->disconnectFromServer();
        return;
    }
    if (type == HidEmulatorProtocol::Control) {
        const QString command = reader.String();
        QString reply;
        const bool ok = reader.ok() && Execute(command, reply);
        QByteArray answer;
        answer.append(char(ok ? 0 : 1));
        AppendString(answer, reply);
        c->socket->write(Frame(ControlReply, answer));
        c->socket->disconnectFromServer();
        return;
    }
    if (type == HidEmulatorProtocol::Open) {
        const quint16 vendor = reader.U16();
        const quint16 product = reader.U16();
        const QString serial = reader.String();
        EmulatedInterface* in = nullptr;
        if (reader.ok() && vendor == PebraVendorId && product == PebraProductId) {
            // An empty serial opens the first interface that is plugged in.
            for (EmulatedInterface& candidate : interfaces)
                if (candidate.plugged && (serial.isEmpty() || candidate.serial == serial)) {
                    in = &candidate;
                    break;
                }
        }
        QByteArray answer;
        answer.append(char(in ? Opened : NoSuchDevice));
        AppendString(answer, in ? QStringLiteral("emulator:") + in->serial : QString());
        c->socket->write(Frame(OpenReply, answer));
        if (!in) {
            c->socket->disconnectFromServer();
            return;
        }
        c->serial = in->serial;
        // The device key holds until a handshake chooses another, so a host that sends requests
        // without one is understood under this key.
        c->sessionKey = Secrets::Current().DeviceKey();
        // reports are held back until the host has written its first block: a handshake answer must be
        // the first report the host reads
        c->state = Connection::Waiting;
        return;
    }
    ++badMessages;
    c->socket->abort();
}

// The limit is tested before the write, so the output may pass it by one report. A dropped report
// is only counted, and the client gets no sign of it in the stream.
void PebraEmulator::SendRaw(Connection* c, const UsbReport::Block& block)
{
    if (c->socket->bytesToWrite() > MaximumPendingOutput) {
        ++droppedReports;
        return;
    }
    c->socket->write(Frame(InputReport, QByteArray(reinterpret_cast<const char*>(block.data()), UsbReport::BlockSize)));
}

void PebraEmulator::SendBlock(Connection* c, const UsbReport::Block& plain, bool encipher)
{
    SendRaw(c, encipher ? UsbReport::Encipher(plain, c->sessionKey, Secrets::Current().Chain()) : plain);
}

// Frames and bus states both come through here, so either way of muting holds back both. Send
// results and information answers take other paths: only MuteEntirely stops the results.
void PebraEmulator::SendBusData(Connection* c, quint8 subKind, const QuenorReport& report)
{
    const EmulatedInterface* in = Find(c->serial);
    if (in && in->mute != EmulatedInterface::Speaking)
        return;
    for (const UsbReport::Block& block : UsbReport::BuildBusDataBlocks(subKind, report))
        SendBlock(c, block);
}

void PebraEmulator::SendBusState(Connection* c)
{
    const EmulatedInterface* in = Find(c->serial);
    if (!in)
        return;
    const bool powered = lines[size_t(in->line)]->simulated.Bus().IsPowered();
    SendBusData(c, QuenorTelegram::BusState, PebraBusReport::BusState(powered, systemFailure));
}

// Handles one block from the host: the test pattern first, as it opens or closes a session, then a
// request under the session key. The pattern in plain form is the closing handshake, under the
// device key the opening one, whatever the session key is at that moment.
void PebraEmulator::HandleOutputReport(Connection* c, const QByteArray& payload)
{
    EmulatedInterface* in = Find(c->serial);
    // a report is the report id 0 and one block; anything else is not for this interface
    if (!in || payload.size() != UsbReport::ReportSize || payload[0] != 0) {
        ++badMessages;
        return;
    }
    UsbReport::Block block;
    std::memcpy(block.data(), payload.constData() + 1, UsbReport::BlockSize);
    const Secrets& secrets = Secrets::Current();
    // A bootloader has no handshake or session: each block is under the device key, and the
    // connection stays Waiting, so it gets no bus reports.
    if (in->bootloader) {
        HandleBootloaderBlock(c, UsbReport::Decipher(block, secrets.DeviceKey(), secrets.Chain()));
        return;
    }
    const QByteArray pattern = secrets.Pattern();
    const bool plainPattern = std::memcmp(block.data(), pattern.constData(), UsbReport::BlockSize) == 0;
    const UsbReport::Block underDeviceKey = UsbReport::Decipher(block, secrets.DeviceKey(), secrets.Chain());
    const bool openingPattern = std::memcmp(underDeviceKey.data(), pattern.constData(), UsbReport::BlockSize) == 0;
    if (plainPattern || openingPattern) {
        UsbReport::Block challenge;
        std::memcpy(challenge.data(), pattern.constData(), UsbReport::BlockSize);
        switch (in->variant) {
        case PebraKeyVariant::FirstKey:
            SendRaw(c, UsbReport::Encipher(challenge, secrets.DeviceKey(), secrets.Chain()));
            break;
        case PebraKeyVariant::SecondKey:
            SendRaw(c, UsbReport::Encipher(challenge, secrets.LinkKey(), secrets.Chain()));
            break;
        case PebraKeyVariant::PlainEcho:
            SendRaw(c, challenge);
            break;
        case PebraKeyVariant::Silent:
            break;
        }
        if (openingPattern) {
            // The order matters: the handshake answer is already queued, then the key is set, and
            // only then does the bus state go out behind it, enciphered under that key.
            c->sessionKey = in->variant == PebraKeyVariant::SecondKey ? secrets.LinkKey() : secrets.DeviceKey();
            c->state = Connection::Active;
            SendBusState(c);
        } else { // the closing handshake ends the session
            c->sessionKey = secrets.DeviceKey();
            c->state = Connection::Ended;
        }
        return;
    }
    // A host may go straight to requests without a handshake; its first block starts the flow of
    // bus reports.
    if (c->state == Connection::Waiting)
        c->state = Connection::Active;
    quint8 kind = 0, code = 0;
    QuenorRequest request;
    if (!UsbReport::ParseRequestBlock(UsbReport::Decipher(block, c->sessionKey, secrets.Chain()), kind, code, request)) {
        ++badMessages; // an unknown request or one under another key
        return;
    }
    if (kind == QuenorTelegram::Information) {
        QuenorReport report;
        if (code == 0) {
            report.firmwareInfo = in->firmware;
            SendBlock(c, UsbReport::BuildInformationBlock(QuenorTelegram::FirmwareInformation, report));
        } else if (code == 4) {
            report.extendedInfo[0] = 0x01; // hardware revision 1, one bus line
            report.extendedInfo[2] = 0x01;
            in->firmware.ToBytes(report.extendedInfo + 4);
            SendBlock(c, UsbReport::BuildInformationBlock(QuenorTelegram::ExtendedInformation, report));
        } else if (code == 1) {
            // The switch to the bootloader takes two requests: code 1 notes the time, code 2 acts
            // on it. With code 1 at 10000 ms, code 2 at 11500 ms restarts the interface, at 12500
            // ms it does nothing.
            in->bootRequestAt = clock.elapsed();
        } else if (code == 2) {
            const bool armed = in->bootRequestAt >= 0 && clock.elapsed() - in->bootRequestAt <= BootRequestWindowMs;
            // -1 stands for no first request, so each attempt needs a new pair.
            in->bootRequestAt = -1;
            if (armed)
                RestartInBootloader(in->serial);
        }
        return;
    }
    HandleSend(c, request);
}

// Answers a send request with its result at once and puts the frame on the wire; the echo and what
// follows come later through Deliver. Muting cuts this short at two points: before the result, or
// after it, so that the host believes the frame was taken.
void PebraEmulator::HandleSend(Connection* c, const QuenorRequest& request)
{
    EmulatedInterface* in = Find(c->serial);
    if (!in || in->mute == EmulatedInterface::MuteEntirely)
        return;
    Line& line = *lines[size_t(in->line)];
    quint8 frame[5] = {};
    // This stays 0 for another frame kind, which the test below refuses.
    int bits = 0;
    if (request.frameKind == 0 || request.frameKind == QuenorTelegram::DataAndValueFrameKind) {
        bits = std::min<int>(request.bitCount, QuenorTelegram::MaxBits);
        std::memcpy(frame, request.frame, 5);
        PebraBusReport::FromFirmwareForm(frame, bits, PebraBusReport::UsesNew25BitForm(in->firmware));
    }
    QuenorReport result;
    result.echoFrameKind = request.frameKind & 15;
    result.echoFlags = request.sendFlags & 15;
    result.echoBitCount = request.bitCount;
    // The echo repeats the request as the host wrote it, from request.frame and not from the
    // converted copy.
    std::memcpy(result.echoData, request.frame, 5);
    result.echoValue = request.value;
    // refused: nothing to send, a frame kind the interface does not know, or no bus power
    if (bits < 1 || (request.frameKind != 0 && request.frameKind != QuenorTelegram::DataAndValueFrameKind) ||
        !line.simulated.Bus().IsPowered()) {
        result.resultCode = 1;
        SendBlock(c, UsbReport::BuildSendResultBlock(result));
        return;
    }
    // Bit 0 of the flags asks for sending twice, and the host gets one result for each copy.
    const int transmissions = (request.sendFlags & 1) ? 2 : 1;
    for (int t = 0; t < transmissions; ++t) {
        result.resultCode = 0;
        SendBlock(c, UsbReport::BuildSendResultBlock(result));
    }
    if (in->mute != EmulatedInterface::Speaking)
        return; // taken, and never seen on the bus
    // The frame waits for the wire behind what is on it; the repetition of a "send twice" frame follows
    // at the shortest forward-frame spacing.
    DaliSim::DaliWire& wire = line.simulated.Wire();
    wire.Sync();
    for (int t = 0; t < transmissions; ++t)
        wire.Schedule(line.simulated.Bus().Send(frame, bits, t == 0 ? 3 : 1, true), c->id);
    ArmDelivery(line);
}

// Sends one transmission to the active connections whose interface is on this line, plugged in and
// not in the bootloader. The report is built for each of them, since the echo mark and the
// firmware's 25-bit form can differ. With own null all of them see it as another sender's.
void PebraEmulator::Publish(const Line& line, const DaliSim::DaliTransmission& t, Connection* own)
{
    for (const std::unique_ptr<Connection>& c : connections) {
        if (c->state != Connection::Active || c->closed)
            continue;
        const EmulatedInterface* in = Find(c->serial);
        if (!in || in->bootloader || !in->plugged || lines[size_t(in->line)].get() != &line)
            continue;
        const bool mine = c.get() == own;
        if (t.kind == DaliSim::DaliTransmission::NothingFollowed && !mine)
            continue; // only the sender learns that nothing followed its frame
        const PebraBusReport::Report report =
            PebraBusReport::Of(t, mine, PebraBusReport::UsesNew25BitForm(in->firmware));
        SendBusData(c.get(), report.subKind, report.report);
    }
}

// Gives every line one exchange of the other senders. On a busy wire the turn is only noted, and
// as it is a flag, several missed ticks make up one exchange later and not a burst.
void PebraEmulator::OnTrafficTick()
{
    for (const std::unique_ptr<Line>& line : lines) {
        if (line->simulated.GenerateTraffic())
            ArmDelivery(*line);
        else
            line->trafficOwed = true;
    }
}

// Runs when the delivery timer fires: frames that are over are remembered and published in wire
// order, then an owed turn of the others is tried, and the timer is set again for what waits now.
void PebraEmulator::Deliver(Line& line)
{
    for (const DaliSim::DaliWire::Due& due : line.simulated.TakeDue()) {
        line.recent.push_back(due.transmission);
        if (line.recent.size() > RecentFrameCount)
            line.recent.pop_front();
        // A frame whose sender has left finds no connection and is published as a foreign one.
        Publish(line, due.transmission, due.tag >= FirstConnectionId ? FindConnection(due.tag) : nullptr);
    }
    if (line.trafficOwed && line.simulated.GenerateTraffic())
        line.trafficOwed = false;
    ArmDelivery(line);
}

// Sets the timer for the next frame or, with none waiting but a turn owed, for the end of the last
// one. With neither it is not started, so whoever schedules frames has to call this afterwards.
void PebraEmulator::ArmDelivery(Line& line)
{
    int ms = line.simulated.MsUntilNext();
    if (ms < 0 && line.trafficOwed) {
        // nothing waits, but the last frame is not over yet: the others begin when it is
        const DaliSim::DaliWire& wire = line.simulated.Wire();
        const quint64 end = line.simulated.Bus().LastEnd();
        const quint64 now = wire.NowUs();
        // Rounded up so that the wire is free when the timer fires: 1500 us left give 2 ms.
        ms = end > now ? int(std::min<quint64>((end - now + 999) / 1000, 1u << 30)) : 0;
    }
    if (ms >= 0)
        line.delivery.start(ms);
}

// One line for each remembered frame, oldest first. The data shows the bytes the bits need: 25
// bits take 4 bytes, 24 take 3.
QString PebraEmulator::FramesText(const Line& line) const
{
    QStringList text;
    for (const DaliSim::DaliTransmission& t : line.recent)
        text << QStringLiteral("%1 bits=%2 data=%3 settling=%4 end=%5 quality=%6")
                    .arg(KindName(t.kind))
                    .arg(t.bitCount)
                    .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(t.data.data()),
                                                        (std::max(0, t.bitCount) + 7) / 8)
                                                 .toHex()))
                    .arg(t.settlingTimeUs)
                    .arg(t.endUs)
                    .arg(QualityName(t.quality));
    return text.join(QLatin1Char('\n'));
}

// Serves the bootloader's blocks, whose first byte is the command; 0xFF accepts and 0xEE refuses,
// except that the check word comes back as two bytes. bootLog counts the commands since the last
// hello, and its block count also triggers the refusal of one block and the unplugging.
void PebraEmulator::HandleBootloaderBlock(Connection* c, const UsbReport::Block& plain)
{
    EmulatedInterface* in = Find(c->serial);
    if (!in)
        return;
    const Secrets& secrets = Secrets::Current();
    const auto reply = [&](quint8 b0, quint8 b1 = 0) {
        if (in->bootSilent)
            return;
        UsbReport::Block answer{};
        answer[0] = b0;
        answer[1] = b1;
        SendRaw(c, UsbReport::Encipher(answer, secrets.DeviceKey(), secrets.Chain()));
    };
    EmulatedInterface::BootLog& log = in->bootLog;
    switch (plain[0]) {
    case 0: // hello after opening: no answer
        log = EmulatedInterface::BootLog();
        log.hello = 1;
        return;
    case 2: { // leave the bootloader: the interface restarts in normal mode
        ++log.leave;
        if (in->bootSilent)
            return; // a hung bootloader does not even restart
        const QString serial = in->serial;
        in->plugged = false;
        DropConnections(serial);
        QTimer::singleShot(300, this, [this, serial]() {
            if (EmulatedInterface* again = Find(serial)) {
                again->bootloader = false;
                again->plugged = true;
            }
        });
        return;
    }
    case 3: { // the check word of the loaded firmware: its first two bytes
        ++log.check;
        quint8 lo = in->loaded.size() > 0 ? quint8(in->loaded[0]) : 0xFF;
        const quint8 hi = in->loaded.size() > 1 ? quint8(in->loaded[1]) : 0xFF;
        // The exclusive or always changes the byte, so the word is sure to be wrong: 0x12 becomes
        // 0x48.
        if (in->wrongCheckWord)
            lo = quint8(lo ^ 0x5A);
        reply(lo, hi);
        return;
    }
    case 6:
        ++log.start;
        // A new transfer starts from nothing, while the block count goes on from the hello.
        in->loaded.clear();
        reply(in->refuseFirmware ? 0xEE : 0xFF);
        return;
    case 7:
        ++log.blocks;
        log.lastBlock = QByteArray(reinterpret_cast<const char*>(&plain[1]), 32);
        // The block that reaches the count is neither stored nor answered. The setting goes back
        // to 0 so that the next transfer after a replug is not cut off too.
        if (in->unplugAfterBlocks > 0 && log.blocks >= in->unplugAfterBlocks) {
            in->unplugAfterBlocks = 0;
            in->plugged = false;
            DropConnections(in->serial);
            return;
        }
        if (in->loaded.size() < 4 * 1024 * 1024)
            in->loaded.append(reinterpret_cast<const char*>(&plain[1]), 32);
        // Blocks count from 1, so a refuseBlock of 0 refuses none.
        reply(in->refuseFirmware || log.blocks == in->refuseBlock ? 0xEE : 0xFF);
        return;
    case 8:
        ++log.end;
        // Header bytes 1, 4, 7 at offsets 2 to 4 give version 1.4.7. With it change the release
        // number in the enumeration and the choice of the 25-bit form.
        if (in->loaded.size() >= 5) { // the firmware now reports the version of the file's header
            in->firmware.versionMajor = quint8(in->loaded[2]);
            in->firmware.versionMinor = quint8(in->loaded[3]);
            in->firmware.versionBuild = quint8(in->loaded[4]);
        }
        reply(0xFF);
        return;
    default:
        reply(0xEE);
        return;
    }
}

// While unplugged the interface is missing from the enumeration and cannot be opened; after
// RestartMs it comes back as a bootloader, and the host has to open it anew.
void PebraEmulator::RestartInBootloader(const QString& serial)
{
    EmulatedInterface* in = Find(serial);
    if (!in)
        return;
    in->plugged = false;
    DropConnections(serial);
    QTimer::singleShot(RestartMs, this, [this, serial]() {
        if (EmulatedInterface* again = Find(serial)) {
            again->bootloader = true;
            again->plugged = true;
        }
    });
}

// Pending connections are spared: they belong to no interface, and one of them may carry the
// control request that caused this. The sockets are collected first because abort() can run
// OnDisconnected at once.
void PebraEmulator::DropConnections(const QString& serial)
{
    std::vector<QLocalSocket*> sockets;
    for (const std::unique_ptr<Connection>& c : connections)
        if (c->state != Connection::Pending && !c->closed && c->serial == serial)
            sockets.push_back(c->socket);
    for (QLocalSocket* socket : sockets)
        socket->abort(); // the host's next read fails: the interface is gone
}

// failure counts only while the power is off, so busup clears it. All buses are switched before
// any state is reported, since SendBusState reads the power from the line.
void PebraEmulator::SetBusPowered(bool powered, bool failure)
{
    systemFailure = !powered && failure;
    for (const std::unique_ptr<Line>& line : lines) {
        line->simulated.Wire().Sync();
        line->simulated.Bus().SetPowered(powered);
    }
    for (const std::unique_ptr<Connection>& c : connections)
        if (c->state == Connection::Active && !c->closed)
            SendBusState(c.get());
}

// Runs one control command and leaves the answer or the error text in reply. Commands for the
// whole emulator are handled first; from the lookup on, the second word must be the serial of an
// interface.
bool PebraEmulator::Execute(const QString& commandLine, QString& reply)
{
    const QStringList words = commandLine.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        reply = QStringLiteral("empty command");
        return false;
    }
    const QString command = words[0].toLower();
    const QString argument = words.value(1);
    if (command == QLatin1String("help")) {
        reply = QStringLiteral("commands: list, unplug SERIAL [BLOCKS], replug SERIAL, bootloader SERIAL, normal SERIAL, "
                               "refuse SERIAL on|off|BLOCK, badcheck SERIAL on|off, silent SERIAL on|off, "
                               "bootlog SERIAL, mute SERIAL on|all|off, frames SERIAL, deviations SHARE, busdown, systemfailure, busup, "
                               "stats, quit");
        return true;
    }
    if (command == QLatin1String("list")) {
        QStringList text;
        for (const EmulatedInterface& in : interfaces)
            text << QStringLiteral("%1 %2 %3 key=%4 firmware=%5.%6.%7%8")
                        .arg(in.serial, in.plugged ? QStringLiteral("plugged") : QStringLiteral("unplugged"),
                             in.bootloader ? QStringLiteral("bootloader") : QStringLiteral("normal"),
                             KeyVariantName(in.variant))
                        .arg(in.firmware.versionMajor)
                        .arg(in.firmware.versionMinor)
                        .arg(in.firmware.versionBuild)
                        .arg(lines.size() > 1 ? QStringLiteral(" line=%1").arg(in.line + 1) : QString());
        reply = text.join(QLatin1Char('\n'));
        return true;
    }
    if (command == QLatin1String("stats")) {
        int open = 0;
        for (const std::unique_ptr<Connection>& c : connections)
            open += c->state != Connection::Pending;
        reply = QStringLiteral("open=%1 bad=%2 dropped=%3").arg(open).arg(badMessages).arg(droppedReports);
        return true;
    }
    if (command == QLatin1String("deviations")) {
        bool number = false;
        const double share = argument.toDouble(&number);
        if (!number || share < 0 || share > 1) {
            reply = QStringLiteral("deviations takes a share of 0 to 1");
            return false;
        }
        for (const std::unique_ptr<Line>& line : lines)
            line->simulated.SetDeviationShare(share);
        reply = QStringLiteral("deviations %1").arg(share);
        return true;
    }
    if (command == QLatin1String("busdown") || command == QLatin1String("systemfailure") || command == QLatin1String("busup")) {
        SetBusPowered(command == QLatin1String("busup"), command == QLatin1String("systemfailure"));
        reply = command;
        return true;
    }
    if (command == QLatin1String("quit")) {
        reply = QStringLiteral("bye");
        emit quitRequested();
        return true;
    }
    EmulatedInterface* in = Find(argument);
    if (!in) {
        reply = argument.isEmpty() ? QStringLiteral("unknown command: %1").arg(command)
                                   : QStringLiteral("no interface %1").arg(argument);
        return false;
    }
    const QString option = words.value(2);
    // A missing word counts as on.
    const auto onOff = [&option]() { return option != QLatin1String("off"); };
    if (command == QLatin1String("unplug")) {
        bool counted = false;
        const int blocks = option.toInt(&counted);
        if (counted && blocks > 0) { // later: while a firmware transfer runs
            in->unplugAfterBlocks = blocks;
        } else {
            in->plugged = false;
            DropConnections(in->serial);
        }
    } else if (command == QLatin1String("replug")) {
        in->plugged = true;
    } else if (command == QLatin1String("bootloader") || command == QLatin1String("normal")) {
        // The open connections are cut before the mode changes, so the host meets the new mode
        // only on a new connection.
        in->plugged = false;
        DropConnections(in->serial);
        in->bootloader = command == QLatin1String("bootloader");
        in->plugged = true;
    } else if (command == QLatin1String("refuse")) {
        bool counted = false;
        const int block = option.toInt(&counted);
        // A number refuses only that block and a word applies to everything: "refuse S 3" sets
        // block 3, "refuse S on" refuses all, and "refuse S off" clears both.
        in->refuseBlock = counted ? block : 0;
        in->refuseFirmware = !counted && onOff();
    } else if (command == QLatin1String("badcheck")) {
        in->wrongCheckWord = onOff();
    } else if (command == QLatin1String("silent")) {
        in->bootSilent = onOff();
    } else if (command == QLatin1String("mute")) {
        if (option == QLatin1String("all"))
            in->mute = EmulatedInterface::MuteEntirely;
        else
            in->mute = onOff() ? EmulatedInterface::MuteAfterAccepting : EmulatedInterface::Speaking;
    } else if (command == QLatin1String("frames")) {
        reply = FramesText(*lines[size_t(in->line)]);
        return true;
    } else if (command == QLatin1String("bootlog")) {
        const EmulatedInterface::BootLog& log = in->bootLog;
        reply = QStringLiteral("hello=%1 start=%2 blocks=%3 end=%4 check=%5 leave=%6 loaded=%7 last=%8")
                    .arg(log.hello)
                    .arg(log.start)
                    .arg(log.blocks)
                    .arg(log.end)
                    .arg(log.check)
                    .arg(log.leave)
                    .arg(in->loaded.size())
                    .arg(QString::fromLatin1(log.lastBlock.toHex()));
        return true;
    } else {
        reply = QStringLiteral("unknown command: %1").arg(command);
        return false;
    }
    reply = QStringLiteral("%1 %2").arg(command, in->serial);
    return true;
}
