/*
 * Turns a recorded command entry into the script line that would send it. The frame type decides
 * which byte is the address and which script call is written; the remaining bytes follow as
 * hexadecimal arguments. A null entry or another frame type gives an empty string.
 */
#include "scripting/CommandEntryToScript.h"

#include "telegram/AddressByte.h"
#include "telegram/DaliCommand.h"
#include "telegram/DaliCommandEntry.h"


namespace {

// Keeps only the lowest byte, so callers can pass a shifted frame unmasked: 0x1234 gives "34".
QString Hex(quint32 byte)
{
    return QStringLiteral("%1").arg(byte & 0xFF, 2, 16, QLatin1Char('0'));
}

} // namespace

QString CommandEntryToScript(const DaliCommandEntry* entry, bool twice)
{
    if (!entry)
        return QString();
    const quint32 frame = entry->frameValue;
    const int type = entry->frameType;
    quint8 addressValue = 0;
    switch (type) {
    case DaliForward:
    case EDaliForward:
        addressValue = quint8(frame >> 8);
        break;
    case Dali2Forward:
        addressValue = quint8(frame >> 16);
        break;
    case DaliFwForward:
        addressValue = quint8(frame >> 24);
        break;
    // Leaving here for other types is why the second switch needs no default.
    default:
        return QString();
    }
    const AddressByte address(addressValue, type != Dali2Forward);
    // An event frame of DALI-2 (lowest bit clear) has no short address to write as sa().
    const bool shortAddress =
        address.GetType() == AddressByte::ShortAddress && (type != Dali2Forward || (addressValue & 1));
    const QString addressText =
        shortAddress ? QStringLiteral("sa(%1)").arg(address.Number()) : QStringLiteral("0x") + Hex(addressValue);
    const QString twiceText = twice ? QStringLiteral(", twice") : QString();

    QString line;
    switch (type) {
    case DaliForward:
        line = QStringLiteral("dali(%1, 0x%2%3);").arg(addressText, Hex(frame), twiceText);
        break;
    case EDaliForward:
        // The highest byte goes last: 0x08A103 has address byte 0xA1, then 0x03, then 0x08.
        line = QStringLiteral("ed(%1, 0x%2, 0x%3%4);").arg(addressText, Hex(frame), Hex(frame >> 16), twiceText);
        break;
    case Dali2Forward:
        // The opcode comes before the instance in the call, although the instance is the middle byte.
        line = QStringLiteral("d3(%1, 0x%2, 0x%3%4);").arg(addressText, Hex(frame), Hex(frame >> 8), twiceText);
        break;
    case DaliFwForward:
        line = QStringLiteral("d4(%1, 0x%2, 0x%3, 0x%4%5);")
                   .arg(addressText, Hex(frame >> 16), Hex(frame >> 8), Hex(frame), twiceText);
        break;
    }
    const QString name = entry->definition ? entry->definition->DisplayName(false) : QString();
    // The name follows as a script comment, so the line still runs as it stands.
    return name.isEmpty() ? line : QStringLiteral("%1 // %2").arg(line, name);
}
