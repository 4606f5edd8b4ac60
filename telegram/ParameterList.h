#pragma once

#include "telegram/DefinitionTypes.h"

#include <QList>
#include <QString>
#include <memory>

class DaliCommandEntry;

namespace Definitions {

// One token of a definition's "params" text and the frame byte or DTR it names.
struct ParameterReference
{
    QString token;     // as written in params
    QString byteLabel; // the byte the token lies in
    QString label;
    BytePattern* pattern = nullptr;
    Parameter* parameter = nullptr;

    // The frame byte or DTR copy of the entry that this reference names; 0 when it names nothing.
    quint8 ByteValue(const DaliCommandEntry* entry) const;
    // The same from the parts of an entry (dtrValues: DTR0, DTR1, DTR2 or null).
    quint8 ByteValue(const DaliCommand* definition, quint32 frameValue, int frameType,
                     const quint8* dtrValues) const;
};

// The parsed "params" text of a definition: tokens joined by ":" form one value (a joined list), tokens
// separated by "," are read one by one (a separate list). Immutable once built and shared by every copy
// of the record.
struct ParameterList
{
    bool separate = true;
    QList<ParameterReference> references;

    // Builds the list from the record's params text and patterns; null for empty params.
    static std::shared_ptr<const ParameterList> Build(const DaliCommand& command);

    // Value of a joined list read from the entry; -1 for a separate list or without an entry.
    int JoinedValue(const DaliCommandEntry* entry) const;
    int JoinedValue(const DaliCommand* definition, quint32 frameValue, int frameType,
                    const quint8* dtrValues) const;
};

} // namespace Definitions
