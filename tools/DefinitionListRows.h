#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class DaliParser;
class QPixmap;

namespace Definitions {
class DaliCommand;
}

// The rows of the definitions dock's list, apart from the widgets.

// The definitions the list shows, in its order: the parser's built-in DAPC definition, the DALI table,
// the device-type tables in ascending device type, the eDALI classes 0 to 15, the DALI-2 device,
// instance and feature tables (no events) and the DALI-FW table, each in its key order.
QList<const Definitions::DaliCommand*> ListedDefinitions(const DaliParser& parser);
// The vertical header label of a definition's row (the DAPC row is labelled "DAPC" by the list itself):
// an int for the DALI commands, a text for the others.
QVariant DefinitionRowLabel(const Definitions::DaliCommand& definition);
const QPixmap& DefinitionRowIcon(const DaliParser& parser, const Definitions::DaliCommand& definition);
// Whether a row passes the filter text: every row for an empty text, a definition whose name or
// alternative name holds the text (ignoring case), or, for a decimal text, whose number or command
// value equals it.
bool DefinitionMatchesFilter(const Definitions::DaliCommand& definition, const QString& filterText);
// The resource name of a standard's icon, painted beside each row; empty for an unknown standard.
QString StandardIconName(int standard);
