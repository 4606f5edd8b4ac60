#pragma once

#include <QString>
#include <QVector>

class DaliCommandEntry;
namespace Definitions {
class DaliCommand;
}

// The column texts of a command entry. DaliCommandEntry's text slots answer with these; every text is
// built from the entry's fields and its definition when asked for and never kept.
namespace DaliCommandEntryText {

QString ColumnText(const DaliCommandEntry& entry, int column);
// The export's short forms: only the address column differs.
QString CompactColumnText(const DaliCommandEntry& entry, int column, bool compact);
QString AddressText(const DaliCommandEntry& entry, bool compact);
QString InstanceText(const DaliCommandEntry& entry);
QString NameText(const DaliCommandEntry& entry);
QString DataText(const DaliCommandEntry& entry);
QString BinaryText(const DaliCommandEntry& entry);

// "0x%1 (%2)" of an answer byte, lower-case hexadecimal and decimal, with "..." behind it when the
// answer has a layout that the tooltip explains.
QString AnswerByteText(quint8 answer, bool explained);

// The data byte of a frame: bits 7..0, or bits 23..16 of a DALI FW frame.
quint8 DataByte(const DaliCommandEntry& entry);
bool IsPowerNotification(const DaliCommandEntry& entry);
bool IsManualConfiguration(const DaliCommandEntry& entry);
// The event definitions that may describe an event frame: its own definition, or for the generic event
// that no instance type narrows down, every event definition of its table with a known instance type.
QVector<const Definitions::DaliCommand*> EventCandidates(const DaliCommandEntry& entry);

} // namespace DaliCommandEntryText
