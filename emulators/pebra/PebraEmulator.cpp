#include "emulators/pebra/PebraEmulator.h"

#include "bus/link/HidEmulatorProtocol.h"
#include "bus/link/PebraSession.h"
#include "platform/Secrets.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <algorithm>
#include <cstring>

using namespace HidEmulatorProtocol;

namespace {

constexpr qint64 MaximumPendingOutput = 1 << 20; // a client that stops reading loses reports, not memory
const QString Manufacturer = QStringLiteral("Zelvikon");

enum FrameFlag : quint8 { FlagViolation = 0x04, FlagIdle = 0x40, FlagDown = 0x80, FlagSystemFailure = 0x08 };

} // namespace

// One connection of a client. Before its first request it is Pending; an Open makes it a device
// connection of one interface, with its own session.
struct PebraEmulator::Connection {
    enum State { Pending, Waiting, Active, Ended };
    QLocalSocket* socket = nullptr;
    QByteArray buffer;
    State state = Pending;
    QString serial; // the interface of a device connection
    QByteArray sessionKey;
    bool closed = false; // disconnected; removed from the list on the next pass of the event loop
};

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
    : QObject(parent)
    , options(o)
    , bus(o.seed)
    , traffic(bus, o.seed ^ 0x5EED)
{
    bus.Populate(options.gearCount, options.deviceCount, options.seed);
    for (int i = 0; i < options.serials.size(); ++i) {
        EmulatedInterface in;
        in.serial = options.serials[i];
        if (!options.variants.empty())
            in.variant = options.variants[std::min(size_t(i), options.variants.size() - 1)];
        in.bootloader = options.bootloaderSerials.contains(in.serial);
        in.firmware.versionMajor = options.firmware[0];
        in.firmware.versionMinor = options.firmware[1];
        in.firmware.versionBuild = options.firmware[2];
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
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(options.socketPath); // a socket file left by an emulator that died
    if (!server->listen(options.socketPath)) {
        if (error)
            *error = server->errorString();
        return false;
    }
    connect(server.get(), &QLocalServer::newConnection, this, &PebraEmulator::OnNewConnection);
    if (options.trafficRate > 0)
        trafficTimer.start(std::max(1, int(1000.0 / options.trafficRate)));
    return true;
}

EmulatedInterface* PebraEmulator::Find(const QString& serial)
{
    for (EmulatedInterface& in : interfaces)
        if (in.serial == serial)
            return &in;
    return nullptr;
}

void PebraEmulator::SyncClock()
{
    bus.AdvanceTo(quint64(clock.nsecsElapsed() / 1000));
}

void PebraEmulator::OnNewConnection()
{
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        Connection* c = connection.get();
        connections.push_back(std::move(connection));
        connect(socket, &QLocalSocket::readyRead, this, [this, c]() { OnReadyRead(c); });
        connect(socket, &QLocalSocket::disconnected, this, [this, c]() { OnDisconnected(c); });
        if (socket->bytesAvailable() > 0)
            OnReadyRead(c);
    }
}

void PebraEmulator::OnDisconnected(Connection* connection)
{
    if (connection->closed)
        return;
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
        if (c->closed || c->socket->state() != QLocalSocket::ConnectedState)
            return;
    }
}

void PebraEmulator::HandleRequest(Connection* c, const quint8 type, const QByteArray& payload)
{
    PayloadReader reader(payload);
    if (type == HidEmulatorProtocol::Enumerate) {
        const quint16 vendor = reader.U16();
        const quint16 product = reader.U16();
        std::vector<HidDeviceInfo> list;
        if (reader.ok()) {
            for (const EmulatedInterface& in : interfaces) {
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
        c->sessionKey = Secrets::Current().DeviceKey();
        // reports are held back until the host has written its first block: a handshake answer must be
        // the first report the host reads
        c->state = Connection::Waiting;
        return;
    }
    ++badMessages;
    c->socket->abort();
}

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

void PebraEmulator::SendBusData(Connection* c, quint8 subKind, const QuenorReport& report)
{
    for (const UsbReport::Block& block : UsbReport::BuildBusDataBlocks(subKind, report))
        SendBlock(c, block);
}

void PebraEmulator::SendBusState(Connection* c)
{
    QuenorReport report;
    report.frameFlags = !bus.IsPowered() ? quint8(FlagDown | (systemFailure ? FlagSystemFailure : 0)) : quint8(FlagIdle);
    SendBusData(c, QuenorTelegram::BusState, report);
}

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
            c->sessionKey = in->variant == PebraKeyVariant::SecondKey ? secrets.LinkKey() : secrets.DeviceKey();
            c->state = Connection::Active;
            SendBusState(c);
        } else { // the closing handshake ends the session
            c->sessionKey = secrets.DeviceKey();
            c->state = Connection::Ended;
        }
        return;
    }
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
        }
        return;
    }
    HandleSend(c, request);
}

void PebraEmulator::HandleSend(Connection* c, const QuenorRequest& request)
{
    quint8 frame[5] = {};
    int bits = 0;
    if (request.frameKind == QuenorTelegram::DataAndValueFrameKind) {
        bits = std::min<int>(request.bitCount, QuenorTelegram::MaxBits);
        std::memcpy(frame, request.frame, 5);
    } else if (request.frameKind == 0) {
        bits = std::min<int>(request.bitCount, QuenorTelegram::MaxBits);
        std::memcpy(frame, request.frame, 5);
    }
    QuenorReport result;
    result.echoFrameKind = request.frameKind & 15;
    result.echoFlags = request.sendFlags & 15;
    result.echoBitCount = request.bitCount;
    std::memcpy(result.echoData, request.frame, 5);
    result.echoValue = request.value;
    // refused: nothing to send, a frame kind the interface does not know, or no bus power
    if (bits < 1 || (request.frameKind != 0 && request.frameKind != QuenorTelegram::DataAndValueFrameKind) ||
        !bus.IsPowered()) {
        result.resultCode = 1;
        SendBlock(c, UsbReport::BuildSendResultBlock(result));
        return;
    }
    SyncClock();
    const int transmissions = (request.sendFlags & 1) ? 2 : 1;
    for (int t = 0; t < transmissions; ++t) {
        result.resultCode = 0;
        SendBlock(c, UsbReport::BuildSendResultBlock(result));
        // the repetition of a "send twice" frame follows at the shortest forward-frame spacing
        for (const DaliSim::DaliTransmission& transmission : bus.Send(frame, bits, t == 0 ? 3 : 1, true))
            Publish(transmission, c);
    }
}

void PebraEmulator::Publish(const DaliSim::DaliTransmission& t, Connection* own)
{
    QuenorReport report;
    report.settlingTime = t.settlingTimeUs;
    report.bitCount = quint8(std::min(t.bitCount, int(QuenorTelegram::MaxBits)));
    std::memcpy(report.data, t.data.data(), 5);
    report.timingCount = quint8(std::min<size_t>(t.levels.size(), QuenorTelegram::MaxTimings));
    for (int i = 0; i < report.timingCount; ++i)
        report.bitTimings[i] = t.levels[size_t(i)];
    quint8 subKind = QuenorTelegram::ForwardFrameReceived;
    switch (t.kind) {
    case DaliSim::DaliTransmission::ForwardFrame:
        break;
    case DaliSim::DaliTransmission::BackwardFrame:
        subKind = QuenorTelegram::BackwardFrameReceived;
        break;
    case DaliSim::DaliTransmission::Garbled:
    case DaliSim::DaliTransmission::TimingViolation:
        subKind = QuenorTelegram::ReceiveError;
        report.frameFlags = FlagViolation;
        report.violationIndex = quint8(std::max(0, t.violationIndex));
        break;
    case DaliSim::DaliTransmission::NothingFollowed:
        subKind = QuenorTelegram::SendFinished;
        report.bitCount = 0;
        report.timingCount = 0;
        break;
    }
    for (const std::unique_ptr<Connection>& c : connections) {
        if (c->state != Connection::Active || c->closed)
            continue;
        const EmulatedInterface* in = Find(c->serial);
        if (!in || in->bootloader || !in->plugged)
            continue;
        const bool mine = c.get() == own;
        if (t.kind == DaliSim::DaliTransmission::NothingFollowed && !mine)
            continue; // only the sender learns that nothing followed its frame
        QuenorReport r = report;
        r.errorFlag = mine && t.kind == DaliSim::DaliTransmission::ForwardFrame ? 1 : 0;
        SendBusData(c.get(), subKind, r);
    }
}

void PebraEmulator::OnTrafficTick()
{
    SyncClock();
    for (const DaliSim::DaliTransmission& t : traffic.Next())
        Publish(t, nullptr);
}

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
        if (in->wrongCheckWord)
            lo = quint8(lo ^ 0x5A);
        reply(lo, hi);
        return;
    }
    case 6:
        ++log.start;
        in->loaded.clear();
        reply(in->refuseFirmware ? 0xEE : 0xFF);
        return;
    case 7:
        ++log.blocks;
        log.lastBlock = QByteArray(reinterpret_cast<const char*>(&plain[1]), 32);
        if (in->unplugAfterBlocks > 0 && log.blocks >= in->unplugAfterBlocks) {
            in->unplugAfterBlocks = 0;
            in->plugged = false;
            DropConnections(in->serial);
            return;
        }
        if (in->loaded.size() < 4 * 1024 * 1024)
            in->loaded.append(reinterpret_cast<const char*>(&plain[1]), 32);
        reply(in->refuseFirmware || log.blocks == in->refuseBlock ? 0xEE : 0xFF);
        return;
    case 8:
        ++log.end;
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

void PebraEmulator::DropConnections(const QString& serial)
{
    std::vector<QLocalSocket*> sockets;
    for (const std::unique_ptr<Connection>& c : connections)
        if (c->state != Connection::Pending && !c->closed && c->serial == serial)
            sockets.push_back(c->socket);
    for (QLocalSocket* socket : sockets)
        socket->abort(); // the host's next read fails: the interface is gone
}

void PebraEmulator::SetBusPowered(bool powered, bool failure)
{
    SyncClock();
    systemFailure = !powered && failure;
    bus.SetPowered(powered);
    for (const std::unique_ptr<Connection>& c : connections)
        if (c->state == Connection::Active && !c->closed)
            SendBusState(c.get());
}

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
                               "bootlog SERIAL, busdown, systemfailure, busup, stats, quit");
        return true;
    }
    if (command == QLatin1String("list")) {
        QStringList lines;
        for (const EmulatedInterface& in : interfaces)
            lines << QStringLiteral("%1 %2 %3 key=%4 firmware=%5.%6.%7")
                         .arg(in.serial, in.plugged ? QStringLiteral("plugged") : QStringLiteral("unplugged"),
                              in.bootloader ? QStringLiteral("bootloader") : QStringLiteral("normal"),
                              KeyVariantName(in.variant))
                         .arg(in.firmware.versionMajor)
                         .arg(in.firmware.versionMinor)
                         .arg(in.firmware.versionBuild);
        reply = lines.join(QLatin1Char('\n'));
        return true;
    }
    if (command == QLatin1String("stats")) {
        int open = 0;
        for (const std::unique_ptr<Connection>& c : connections)
            open += c->state != Connection::Pending;
        reply = QStringLiteral("open=%1 bad=%2 dropped=%3").arg(open).arg(badMessages).arg(droppedReports);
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
        in->plugged = false;
        DropConnections(in->serial);
        in->bootloader = command == QLatin1String("bootloader");
        in->plugged = true;
    } else if (command == QLatin1String("refuse")) {
        bool counted = false;
        const int block = option.toInt(&counted);
        in->refuseBlock = counted ? block : 0;
        in->refuseFirmware = !counted && onOff();
    } else if (command == QLatin1String("badcheck")) {
        in->wrongCheckWord = onOff();
    } else if (command == QLatin1String("silent")) {
        in->bootSilent = onOff();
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
