#pragma once

#include <QString>

class DaliCommandEntry;

// One bus command as one line of script text in the syntax of the script API ("dali(sa(5), 0x90); //
// QUERY STATUS"), so that commands can be collected into a script. Empty for frame types that have no
// script form (backward frames, DSI, errors, raw bits).
QString CommandEntryToScript(const DaliCommandEntry* entry, bool twice);
