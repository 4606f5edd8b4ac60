#pragma once

// What the rule conditions read of a log entry, in one place.

#include "telegram/AddressByte.h"
#include "telegram/DaliCommand.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliLogEntry.h"
#include "telegram/EventFrame.h"
#include "telegram/InstanceByte.h"

namespace RuleEntryAccess {

enum {
    DaliForwardType = 0,
    EDaliForwardType = 1,
    BackwardFrameType = 2,
    Dali2ForwardType = 4,
    FwForwardType = 7,
};

// Resolved command types of a definition that the command conditions ask for.
enum { QueryCommandType = Definitions::Query, TwiceCommandType = Definitions::Twice };

using AddressKind = AddressByte;

struct AddressByteInfo {
    AddressByte::Type type;
    int number;
    int specialNumber;
};

inline int FrameTypeOf(const DaliCommandEntry* entry)
{
    return entry->frameType;
}

inline quint32 FrameValueOf(const DaliCommandEntry* entry)
{
    return entry->frameValue;
}

inline quint16 LineTagOf(const DaliLogEntry* entry)
{
    return entry->lineTag;
}

inline bool IsEvent(const DaliCommandEntry* entry)
{
    return entry->IsEvent();
}

inline AddressByteInfo AddressOf(const DaliCommandEntry* entry)
{
    const AddressByte a = entry->GetAddressByte();
    return {a.GetType(), a.Number(), a.SpecialCommandNumber()};
}

inline int ResolvedTypeOf(const DaliCommandEntry* entry)
{
    return entry->definition ? int(entry->definition->ResolvedType()) : -1;
}

inline int EventAddressScheme(quint32 v)
{
    return EventFrame::AddressScheme(v & 0xFFFFFFu);
}

inline int EventInstanceScheme(quint32 v)
{
    return EventFrame::InstanceScheme(v & 0xFFFFFFu);
}

// The kind of the instance byte (frame bits 15..8) of a 24-bit frame.
inline int InstanceKind(quint32 v)
{
    return int(InstanceByte::GetType(quint8(v >> 8)));
}

} // namespace RuleEntryAccess
