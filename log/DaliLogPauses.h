#pragma once

#include <QList>
#include <QMap>

class DaliLogEntry;
class PauseEntry;

// The open pauses of the log by 16-bit line key (the main window uses the key 0, one pause for the
// whole log). The pause rows belong to the tree; a pause row that leaves the tree while it is open here
// is kept alive by the log until its pause is closed or forgotten.
//
// GUI thread only.
class DaliLogPauses
{
public:
    // Replaces any pause open on that key.
    void Open(quint16 line, PauseEntry* pause) { open.insert(line, pause); }
    // Null when the line has no open pause.
    PauseEntry* OpenPause(quint16 line) const { return open.value(line); }
    void Close(quint16 line) { open.remove(line); }
    // The keys of the open pauses, in ascending order.
    QList<quint16> OpenLines() const { return open.keys(); }
    // Whether the entry is the row of an open pause.
    bool HoldsRow(const DaliLogEntry* entry) const;
    void Forget() { open.clear(); }

private:
    QMap<quint16, PauseEntry*> open; // not owned
};
