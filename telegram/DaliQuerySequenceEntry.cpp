/*
 * Builds a query row that owns copies of the forward frame's command children and of the answer,
 * and lets the answer byte fill one column. The column methods ask Answer() for the first backward
 * frame among the children; with none, or for another column, they hand over to DaliCommandEntry.
 * Text, tooltip, icon and character set must agree on that test, so a change to one belongs in
 * all.
 */
#include "telegram/DaliQuerySequenceEntry.h"

#include "telegram/DaliCommand.h"
#include "telegram/DaliCommandEntryText.h"
#include "telegram/IconProvider.h"
#include "telegram/TextCharacters.h"

#include <QObject>

#include <typeinfo>

namespace {
// The answer's data is in the top 8 bits of the frame value: 0xFF000000 gives 0xFF. The answer
// must not be null.
quint8 AnswerByte(const DaliCommandEntry* answer)
{
    return quint8(answer->frameValue >> 24);
}
} // namespace

DaliQuerySequenceEntry::DaliQuerySequenceEntry(const DaliCommandEntry& forward, const DaliLogEntry* answer,
                                               const QDateTime&)
    : DaliCommandEntry(forward)
{
    for (const DaliLogEntry* child : forward.children) {
        const auto* command = dynamic_cast<const DaliCommandEntry*>(child);
        if (!command)
            continue;
        // The copy is a plain DaliCommandEntry, whatever kind the child has, and its parent must
        // be this sequence.
        auto copy = std::make_unique<DaliCommandEntry>(*command);
        copy->parent = this;
        children.append(copy.release());
    }
    lineTag = forward.lineTag;
    if (answer) {
        // Clone is virtual, so the answer keeps its own kind. It goes in after the copied
        // children; a backward frame among those would be found first by Answer().
        std::unique_ptr<DaliLogEntry> clone(answer->Clone());
        clone->parent = this;
        children.append(clone.release());
    }
}

const DaliCommandEntry* DaliQuerySequenceEntry::Answer() const
{
    for (const DaliLogEntry* child : children) {
        const auto* command = dynamic_cast<const DaliCommandEntry*>(child);
        if (command && command->frameType == BackwardFrame)
            return command;
    }
    return nullptr;
}

QString DaliQuerySequenceEntry::ToolTip(const QModelIndex& index) const
{
    return DaliLogEntry::ToolTip(index);
}

const QPixmap& DaliQuerySequenceEntry::Pixmap(const QModelIndex& index) const
{
    return DaliLogEntry::Pixmap(index);
}

QString DaliQuerySequenceEntry::AnswerIconPath(quint8 answer) const
{
    // Only 0xFF is a YES; any other byte, 0 included, gets the general backward-frame icon.
    return answer == 0xFF ? QStringLiteral(":/Entries/DaliYes") : QStringLiteral(":/Entries/Backward");
}

QString DaliQuerySequenceEntry::ColumnText(int column) const
{
    const DaliCommandEntry* answer = Answer();
    if (column != DaliEntryColumn::AdditionalData || !answer)
        return DaliCommandEntry::ColumnText(column);
    return DaliCommandEntryText::AnswerByteText(AnswerByte(answer), definition && definition->answerPattern);
}

QString DaliQuerySequenceEntry::ColumnToolTip(int column) const
{
    const DaliCommandEntry* answer = Answer();
    if (column != DaliEntryColumn::AdditionalData || !answer)
        return DaliCommandEntry::ColumnToolTip(column);
    const quint8 a = AnswerByte(answer);
    // The pattern comes before the YES test: with one, even 0xFF is explained by the pattern.
    // Without one, a byte other than 0xFF has no tooltip.
    if (definition && definition->answerPattern)
        return ParameterBlockHtml(a, definition->answerPattern,
                                  QObject::tr("<b>Backward frame</b><br/>", "DaliQuerySequenceEntry"));
    if (a == 0xFF)
        return QObject::tr("Dali YES", "DaliSequenceEntry");
    return QString();
}

const QPixmap& DaliQuerySequenceEntry::ColumnPixmap(int column) const
{
    const DaliCommandEntry* answer = Answer();
    if (column != DaliEntryColumn::AdditionalData || !answer)
        return DaliCommandEntry::ColumnPixmap(column);
    return IconProvider::Instance().Pixmap(AnswerIconPath(AnswerByte(answer)));
}

QString DaliQuerySequenceEntry::ColumnIconPath(int column) const
{
    const DaliCommandEntry* answer = Answer();
    if (column != DaliEntryColumn::AdditionalData || !answer)
        return DaliCommandEntry::ColumnIconPath(column);
    return AnswerIconPath(AnswerByte(answer));
}

quint64 DaliQuerySequenceEntry::ColumnCharacters(int column) const
{
    // A derived kind may override ColumnText, and a set computed here could then miss characters
    // of its text.
    return typeid(*this) == typeid(DaliQuerySequenceEntry) ? OwnColumnCharacters(column) : TextCharacters::Any;
}

quint64 DaliQuerySequenceEntry::OwnColumnCharacters(int column) const
{
    const DaliCommandEntry* answer = column == DaliEntryColumn::AdditionalData ? Answer() : nullptr;
    if (!answer)
        return DaliCommandEntry::OwnColumnCharacters(column);
    return DaliCommandEntryText::AnswerByteCharacters(AnswerByte(answer), definition && definition->answerPattern);
}
