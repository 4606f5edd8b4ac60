#pragma once

#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliLogEntry.h"

#include <QString>
#include <QVector>

namespace Definitions {
class DaliCommand;
}

// The column texts of a command entry. DaliCommandEntry's text slots answer with these; every text is
// built from the entry's fields and its definition (with what its definition's texts share) when asked
// for, and never kept per entry.
namespace DaliCommandEntryText {

// What the address part of a frame names. The address column, its compact form, its tooltip and its icon
// are all made from it, so that they cannot disagree.
struct FrameAddress
{
    enum Kind {
        None,                 // no address: answers, raw bits, a power notification without its fields
        ShortAddress,         // number: the short address
        Group,                // number: the (device) group
        Broadcast,
        BroadcastUnaddressed,
        Special,              // number: the special command number, or for DALI-2 0xC1 the instance byte
        InstanceType,         // events: number is the instance type
        InstanceGroup,        // events: number is the instance group
        Reserved              // a reserved address byte, instance byte or event scheme
    };
    Kind kind = None;
    int number = -1;
    int lowestGroup = -1; // power notifications: the lowest device group when it is valid
};
FrameAddress AddressOf(const DaliCommandEntry& entry);

QString ColumnText(const DaliCommandEntry& entry, int column);
// The characters (TextCharacters) of ColumnText (entry, column) for the searched columns 0 to 4, found
// without making the text: the same text forms write either. TextCharacters::Any for raw bit frames,
// whose texts have forms of their own, and for the other columns.
quint64 ColumnCharacters(const DaliCommandEntry& entry, int column);
void SearchedColumnCharacters(const DaliCommandEntry& entry, quint64 (&characters)[DaliEntryColumn::SearchedColumnCount]);
// The export's short forms: only the address column differs.
QString CompactColumnText(const DaliCommandEntry& entry, int column, bool compact);
QString AddressText(const DaliCommandEntry& entry, bool compact);
QString InstanceText(const DaliCommandEntry& entry);
QString NameText(const DaliCommandEntry& entry);
QString DataText(const DaliCommandEntry& entry);
QString BinaryText(const DaliCommandEntry& entry);
// The name column's tooltip for a frame without definition or custom command.
QString UnrecognizedText(const DaliCommandEntry& entry);

// "0x%1 (%2)" of an answer byte, lower-case hexadecimal and decimal, with "..." behind it when the
// answer has a layout that the tooltip explains.
QString AnswerByteText(quint8 answer, bool explained);
// Its characters (TextCharacters).
quint64 AnswerByteCharacters(quint8 answer, bool explained);

// The data byte of a frame: bits 7..0, or bits 23..16 of a DALI FW frame. Asked for every new row by
// the decoding, so it is inline.
inline quint8 DataByte(const DaliCommandEntry& entry)
{
    return quint8(entry.frameType == DaliFwForward ? entry.frameValue >> 16 : entry.frameValue);
}
bool IsPowerNotification(const DaliCommandEntry& entry);
bool IsManualConfiguration(const DaliCommandEntry& entry);
// An event of the scheme that IEC 62386-103 reserves (bits 23, 22 and 15 set), the power notification
// aside. The device events inside it count too: the standard defines none there.
bool IsReservedEvent(const DaliCommandEntry& entry);
// The event definitions that may describe an event frame: its own definition, or for the generic event
// that no instance type narrows down, every event definition of its table with a known instance type.
QVector<const Definitions::DaliCommand*> EventCandidates(const DaliCommandEntry& entry);

} // namespace DaliCommandEntryText
