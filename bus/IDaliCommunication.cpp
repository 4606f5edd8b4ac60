/*
 * Holds the parts shared by all senders: an entry is unpacked into Send, and a standard is
 * supported when its forward frame type is.
 */
#include "bus/IDaliCommunication.h"

#include "telegram/DaliCommandEntry.h"

SendResult IDaliCommunication::SendEntry(const DaliCommandEntry* entry, int flags)
{
    return Send(entry->frameType, entry->frameValue, flags);
}

IDaliCommunication::IDaliCommunication(QObject* parent) : QObject(parent)
{
    // Queued connections look the pointer type up by this name at run time.
    qRegisterMetaType<DaliLogEntry*>("DaliLogEntry*");
}

bool IDaliCommunication::IsStandardSupported(Definitions::Standard::Type standard)
{
    switch (standard) {
    case Definitions::Standard::Dali:
        return IsFrameTypeSupported(DaliForward);
    case Definitions::Standard::EDali:
        return IsFrameTypeSupported(EDaliForward);
    case Definitions::Standard::Dali103:
        return IsFrameTypeSupported(Dali2Forward);
    default:
        return false;
    }
}
