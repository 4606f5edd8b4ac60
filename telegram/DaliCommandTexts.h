#pragma once

#include "telegram/BitPattern.h"

#include <QList>
#include <QString>
#include <QVector>

namespace Definitions {

class DaliCommand;

// What the column texts of every entry of one definition have in common: the shown name, the runs and
// labels of the data column. Made from the record once,
// when an entry first asks, so that no entry text formats the record again.
class DaliCommandTexts
{
public:
    explicit DaliCommandTexts(const DaliCommand& command);

    QString name; // DisplayName(false)
    quint64 nameCharacters = 0;

    // The data column of a command: the references of a separate parameter list with their labels, else
    // the runs of the address byte (empty when its fields are not shown) and of the command byte.
    QList<QString> referenceLabels;
    PatternRuns addressRuns;
    PatternRuns commandRuns;
    // The data column of an event, from its info pattern.
    PatternRuns infoRuns;
    // Events: the record alone, and the event definitions of its table that describe a generic event
    // (see DaliCommandEntryText::EventCandidates).
    QVector<const DaliCommand*> ownCandidate;
    QVector<const DaliCommand*> genericCandidates;
    // Room for the data column's text of a command.
    int dataLength = 0;
};

} // namespace Definitions
