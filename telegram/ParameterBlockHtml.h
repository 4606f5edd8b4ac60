#pragma once

#include <QString>

namespace Definitions {
struct BytePattern;
}

// The HTML description of the variables of a byte pattern for a value: the prefix, the pattern's name in
// bold, then "parameter: value name (value)" or "parameter: value (0x..)" for every variable run that a
// parameter of the pattern names, each closed by "<br/>". Empty without a pattern.
QString ParameterBlockHtml(quint8 value, const Definitions::BytePattern* pattern, const QString& prefix);
QString ParameterBlockHtml(quint16 value, const Definitions::BytePattern* pattern, const QString& prefix);
QString ParameterBlockHtml(quint32 value, const Definitions::BytePattern* pattern, const QString& prefix);
// Raw frames of more than 32 bits need the full value.
QString ParameterBlockHtml(quint64 value, const Definitions::BytePattern* pattern, const QString& prefix);
