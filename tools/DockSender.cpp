/*
 * Carries out the sends of a dock's tabs and turns a failure into a translated warning. Each
 * function sends synchronously through the given communication object and returns an empty warning
 * on success.
 */
#include "tools/DockSender.h"

#include "bus/IDaliCommunication.h"
#include "bus/IManchesterSender.h"
#include "telegram/DaliCommandEntry.h"
#include "tools/SendCommandFrame.h"
#include "tools/SendDapcFrame.h"

#include <QCoreApplication>

namespace {

// The context is the dock widget's name, so translations are looked up there.
QString Text(const char* text)
{
    return QCoreApplication::translate("DaliCommandDefinitionsDockWidget", text);
}

// Any other status counts as sent, so a missing answer raises no warning unless it is reported as
// one of these two.
bool Failed(const SendResult& result)
{
    return result.status == SendResult::NotSent || result.status == SendResult::SendFailed;
}

DockSendWarning CommandWarning(const char* text)
{
    return {Text("Sending command failed"), Text(text)};
}

} // namespace

DockSendWarning SendDockCommand(IDaliCommunication& communication, int standard, quint32 value, bool twice,
                                const QString* dtrText)
{
    if (dtrText) {
        quint64 dtr = 0;
        // Hexadecimal text above one byte, such as "1FF", is refused before anything is sent.
        if (!ReadHexValue(*dtrText, dtr) || dtr > 0xFF)
            return CommandWarning(
                "The DTR is invalid. Enter a two-digit hexadecimal value or uncheck the DTR check box.");
        const SendFrame frame = DtrFrame(standard, quint8(dtr));
        if (Failed(communication.Send(frame.kind, frame.value, 0)))
            return CommandWarning("The DTR could not be sent correctly. The command was not sent.");
    }
    if (Failed(communication.Send(FrameKindOfStandard(standard), value, twice ? 1 : 0)))
        return CommandWarning("The command could not be sent correctly.");
    return {};
}

DockSendWarning SendDockDapc(IDaliCommunication& communication, quint16 value)
{
    if (Failed(communication.Send(DaliForward, value, 0)))
        return CommandWarning("The DAP command could not be sent correctly.");
    return {};
}

DockSendWarning SendDockBits(IDaliCommunication& communication, quint64 value, int bitCount, bool* sent)
{
    if (sent)
        *sent = false;
    auto* sender = qobject_cast<IManchesterSender*>(&communication);
    quint8 bytes[5];
    if (!sender || !PackBitPattern(value, bitCount, bytes))
        return {};
    // Set before the attempt: true means the pattern was handed to a sender, even if
    // SendManchester then fails and a warning is returned.
    if (sent)
        *sent = true;
    if (!sender->SendManchester(bytes, bitCount))
        return {Text("Sending bits failed"), Text("The bit pattern could not be sent correctly.")};
    return {};
}
