#pragma once

#include <QLoggingCategory>

// Per-message debug output of the analyzer's link to the interface server ("tarvex.link"). Off by
// default; QT_LOGGING_RULES="tarvex.link.debug=true" turns it on.
Q_DECLARE_LOGGING_CATEGORY(lcLink)
