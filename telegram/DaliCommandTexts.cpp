/*
 * Prepares once what the data texts of a definition's entries share: labels, pattern runs, a
 * length to reserve and, for events, the candidate definitions. A parameter list takes precedence
 * over the address and command patterns.
 */
#include "telegram/DaliCommandTexts.h"

#include "telegram/CommandTable.h"
#include "telegram/DaliCommand.h"
#include "telegram/TextCharacters.h"

namespace Definitions {

namespace {

// The label of a reference in the data column: its pattern's text, else its byte label, else "?".
QString ReferenceLabel(const ParameterReference& reference)
{
    if (reference.pattern)
        return reference.pattern->pattern;
    if (!reference.byteLabel.isEmpty())
        return reference.byteLabel;
    return QStringLiteral("?");
}

// Every field is "label=0x" and its digits, then two blanks; a value has at most eight digits.
constexpr int FieldLength = 14;

} // namespace

DaliCommandTexts::DaliCommandTexts(const DaliCommand& command)
    : name(command.DisplayName(false)), nameCharacters(TextCharacters::Of(name))
{
    if (const ParameterList* list = command.parameterList.get()) {
        if (!list->separate) {
            // Two hexadecimal digits per joined byte, so two references reserve 8 characters.
            dataLength = 4 + 2 * list->references.size();
        } else {
            for (const ParameterReference& reference : list->references) {
                referenceLabels.append(ReferenceLabel(reference));
                // A label of four characters adds 18.
                dataLength += referenceLabels.last().size() + FieldLength;
            }
        }
    } else {
        // For a pattern that starts this way addressRuns stays empty, so it adds nothing to the
        // length below.
        if (command.addressPattern && !command.addressPattern->pattern.startsWith(QLatin1String("YAAAAAA")))
            addressRuns = PatternRuns(command.addressPattern->pattern);
        if (command.commandPattern)
            commandRuns = PatternRuns(command.commandPattern->pattern);
        for (const PatternRuns* runs : {&addressRuns, &commandRuns}) {
            for (int run = 0; run < runs->Count(); ++run)
                dataLength += runs->Letter(run).size() + FieldLength;
        }
    }
    if (command.infoPattern && !command.infoPattern->pattern.isEmpty())
        infoRuns = PatternRuns(command.infoPattern->pattern);
    if (command.ResolvedType() != Event)
        return;
    // Keeps the record's address, so the record must not move or go away before this object.
    ownCandidate.append(&command);
    if (command.instanceType != 0 || !command.table)
        return;
    // A generic event collects the table's events with a known instance type and no fixed event
    // info; 255 is left out.
    for (const DaliCommand& other : command.table->commands) {
        if (other.ResolvedType() == Event && other.instanceType != 255 && other.eventInfo < 0)
            genericCandidates.append(&other);
    }
}

} // namespace Definitions
