#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class DaliCommandEntry;
class DaliLogEntry;

// One bus command as one line of script text in the syntax of the script API ("dali(sa(5), 0x90); //
// QUERY STATUS"), so that commands can be collected into a script. Empty for frame types that have no
// script form (backward frames, DSI, errors, raw bits).
QString CommandEntryToScript(const DaliCommandEntry* entry, bool twice);

// The script lines of log entries, in their order, for "Add to script": one per command telegram, each
// ended by "\n"; other entries, backward frames and an entry listed again (a row selected in several
// columns) give none. Each command counts as sent twice when it was received twice.
QStringList SelectedCommandsToScript(const QList<const DaliLogEntry*>& entries);
