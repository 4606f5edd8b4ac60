/*
 * Turns frames into calls of the bus-server library and the library's results and data words into
 * log entries. Outgoing frames pass through Send, which logs the frame and its answer from the
 * return value; data that the library delivers by itself enters at DataCallback and goes through
 * the virtual OnDllData to DecodeDataWord. Both paths depend on the access object, which a derived
 * class has to create before Initialize can succeed and which Deinitialize destroys, so the
 * methods test it for null.
 */
#include "bus/DaliAccessDaliProviderBase.h"

#include "bus/TDALIAccess.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliErrorEntry.h"

namespace {

// SendBusData results; any other value is an answer in its low 8 bits. Below -4 the library no longer
// has the port (its device or the server is gone), which no answer byte can stand for.
enum SendBusDataResult { PortGone = -5, BusError = -4, Garbled = -3, NoSendFunction = -2, NothingFollowed = -1 };

} // namespace

DaliAccessDaliProviderBase::DaliAccessDaliProviderBase(QObject* parent) : DaliComProviderBase(parent) {}

DaliAccessDaliProviderBase::~DaliAccessDaliProviderBase() = default;

// A kind outside this table gives 0, which makes Send return before it calls the library.
int DaliAccessDaliProviderBase::SendCodeOf(int frameKind)
{
    switch (frameKind) {
    case DaliForward:
        return DaliCode;
    case EDaliForward:
        return EDaliCode;
    case DsiFrame:
        return DsiCode;
    case Dali2Forward:
        return Dali2Code;
    default:
        return 0;
    }
}

// Only 2 to 14 count as connected. 0, values above 14 and negative values other than -1 all end as
// NoSuitableDeviceFound.
DaliProvider::ConnectionStatus DaliAccessDaliProviderBase::StatusOfOpen(int result)
{
    if (result == -1)
        return ConnectionError;
    if (result == 1)
        return NoDeviceFound;
    if (result >= 2 && result <= 14)
        return Connected;
    return NoSuitableDeviceFound;
}

std::unique_ptr<DaliLogEntry> DaliAccessDaliProviderBase::DecodeDataWord(quint32 word, const QDateTime& time)
{
    const quint8 low = quint8(word);
    const quint8 middle = quint8(word >> 8);
    // Only bits 24 to 26 choose the case; higher bits are ignored. 0x0300FF05 is kind 3 and gives
    // a command from the bytes 0xFF and 0x05. 0x04C10300 is kind 4 and passes 0x03, 0x00 and then
    // the highest frame byte 0xC1, in that argument order.
    switch ((word >> 24) & 7) {
    case 0:
        return std::make_unique<DaliErrorEntry>(time, Trash);
    case 1:
        return std::make_unique<DaliErrorEntry>(time, GenericError);
    case 2:
        return std::make_unique<DaliCommandEntry>(quint32(low), int(BackwardFrame), time);
    case 3:
        return std::make_unique<DaliCommandEntry>(middle, low, time);
    case 4:
        return std::make_unique<DaliCommandEntry>(middle, low, quint8(word >> 16), time);
    case 5:
        if (middle == 0)
            return std::make_unique<DaliCommandEntry>(quint32(low), int(DsiFrame), time);
        return std::make_unique<DaliErrorEntry>(time, UnrecognisedFrameType);
    case 6:
        return std::make_unique<DaliErrorEntry>(time, GenericError);
    // Kind 7 carries no frame: the low 24 bits are a status number.
    default:
        switch (word & 0xFFFFFF) {
        case 1:
            return std::make_unique<DaliErrorEntry>(time, InterfaceChecksumError);
        case 3:
            return std::make_unique<DaliErrorEntry>(time, Trash);
        default:
            return std::make_unique<DaliErrorEntry>(time, GenericError);
        }
    }
}

// Bit 0 of flags asks for the frame to be sent twice. Each pass is logged on its own, and the
// caller gets the result of the last pass, so an answer to the first one appears only in the log.
// A lost port ends the loop at once.
SendResult DaliAccessDaliProviderBase::Send(int frameKind, quint32 frame, int flags)
{
    const int code = SendCodeOf(frameKind);
    if (connectionStatus != Connected || !access || code == 0)
        return SendResult();
    SendResult result;
    const int sends = (flags & 1) ? 2 : 1;
    for (int i = 0; i < sends; ++i) {
        const int r = access->Send(code, int(frame));
        const QDateTime now = QDateTime::currentDateTime();
        if (r <= PortGone) {
            // Nothing went out; the connection is ended on the provider's thread.
            QMetaObject::invokeMethod(this, &DaliAccessDaliProviderBase::OnInterfaceLost, Qt::QueuedConnection);
            return SendResult{SendResult::SendFailed, 0};
        }
        if (r == BusError) {
            AddEntry(std::make_unique<DaliErrorEntry>(now, GenericError));
            result = {SendResult::SendFailed, 0};
        } else if (r == Garbled) {
            AddEntry(std::make_unique<DaliErrorEntry>(now, Trash));
            result = {SendResult::Trash, 0};
        } else if (r == NoSendFunction || r == NothingFollowed) {
            AddEntry(std::make_unique<DaliCommandEntry>(frame, frameKind, now));
            result = {SendResult::NoAnswer, 0};
        } else {
            // The forward frame is added before the answer so that the log keeps the order on the
            // bus.
            AddEntry(std::make_unique<DaliCommandEntry>(frame, frameKind, now));
            AddEntry(std::make_unique<DaliCommandEntry>(quint32(quint8(r)), int(BackwardFrame), now));
            result = {SendResult::Answer, quint8(r)};
        }
    }
    return result;
}

bool DaliAccessDaliProviderBase::Initialize()
{
    return access ? InitializeAccess() : false;
}

// The callback is set before the base class starts. If that start fails, Deinitialize destroys the
// access, so a caller must test the pointer again afterwards. If only the library is absent, the
// result is also false but the access stays, and NoPortFailure can still ask it.
bool DaliAccessDaliProviderBase::InitializeAccess()
{
    if (access->IsLoaded())
        access->SetCallback(&DaliAccessDaliProviderBase::DataCallback, this);
    if (!DaliComProviderBase::Initialize()) {
        Deinitialize();
        return false;
    }
    return access->IsLoaded();
}

void DaliAccessDaliProviderBase::Deinitialize()
{
    access.reset();
}

int DaliAccessDaliProviderBase::PortNumberFromName(const QString& port) const
{
    if (!port.startsWith(QLatin1String("COM")))
        return 0;
    bool ok = false;
    const int number = port.midRef(3).toInt(&ok);
    return ok ? number : 0;
}

QString DaliAccessDaliProviderBase::PortName(int number) const
{
    return QStringLiteral("COM%1").arg(number);
}

void DaliAccessDaliProviderBase::OnDllData(int word, int type)
{
    Q_UNUSED(type)
    AddEntry(DecodeDataWord(quint32(word), QDateTime::currentDateTime()));
}

// The library hands over the kind first and the word second, while OnDllData takes them the other
// way round. The user pointer must be the same DaliAccessDaliProviderBase pointer that
// InitializeAccess registered, because the cast back from void is unchecked.
void DaliAccessDaliProviderBase::DataCallback(int wParam, int lParam, void* user)
{
    static_cast<DaliAccessDaliProviderBase*>(user)->OnDllData(lParam, wParam);
}

DaliProvider::ConnectionStatus DaliAccessDaliProviderBase::OpenConnection(const Port& port)
{
    const int result = access ? access->Open(PortNumberFromName(port.name)) : -1; // -1: no OpenPort
    // Without the library even a port number it would not take fails for want of the library.
    const bool loaded = access && access->IsLoaded();
    // The text is stored on success too, where it is empty and so replaces the reason of an
    // earlier failure.
    SetConnectionFailure(OpenFailureText(loaded ? result : -1, port.name));
    return StatusOfOpen(result);
}

QString DaliAccessDaliProviderBase::NoPortFailure() const
{
    return access && access->IsLoaded() ? DaliComProviderBase::NoPortFailure() : OpenFailureText(-1, QString());
}

QString DaliAccessDaliProviderBase::OpenFailureText(int result, const QString& portName)
{
    if (result == -1)
        return tr("bus-server access library not found");
    if (result == 0)
        return tr("the bus server has no port %1").arg(portName);
    if (result == 1)
        return tr("no device at %1").arg(portName);
    // Asks StatusOfOpen instead of repeating the range, so text and status agree: 2 gives no text,
    // 15 is reported as refused with its number.
    if (StatusOfOpen(result) == Connected)
        return QString();
    return tr("the bus server refused %1 (%2)").arg(portName).arg(result);
}

void DaliAccessDaliProviderBase::CloseConnection()
{
    if (access)
        access->Close();
}
