#pragma once

#include <QLoggingCategory>

// Debug output of the script engine, its page and batch mode ("tarvex.scripting"). Off by default;
// QT_LOGGING_RULES="tarvex.scripting.debug=true" turns it on.
Q_DECLARE_LOGGING_CATEGORY(lcScripting)
