/*
 * Decides whether a log entry meets the conditions of a rule, and supplies the texts and icons
 * that describe those conditions. Matches checks the frame fields, then the line, then the text,
 * and gives up at the first that fails; entries without a frame go straight to MatchesText. The
 * text search works on the column texts and character sets cached in EntryTexts, which rules
 * evaluated for the same entry can share. Prepare stores a folded search text to speed this up,
 * and SetText discards it. The item lists near the end feed the menus, the icon lookups and
 * Description.
 */
#include "log/DaliRuleConditions.h"

#include "telegram/AddressByte.h"
#include "telegram/DaliCommand.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/EventFrame.h"
#include "telegram/IconProvider.h"
#include "telegram/InstanceByte.h"
#include "telegram/TextCharacters.h"

#include <QObject>

namespace {

// The scheme fields of a DALI-2 event, from frame bits 0..23.
int EventAddressScheme(quint32 v)
{
    // Bits above 23 are not part of the event frame and are cut off before the scheme is read.
    return EventFrame::AddressScheme(v & 0xFFFFFFu);
}

int EventInstanceScheme(quint32 v)
{
    return EventFrame::InstanceScheme(v & 0xFFFFFFu);
}

// The kind of the instance byte (frame bits 15..8) of a 24-bit frame.
int InstanceKind(quint32 v)
{
    return int(InstanceByte::GetType(quint8(v >> 8)));
}

int ResolvedTypeOf(const DaliCommandEntry* entry)
{
    // An entry without a definition gives -1, so the callers can compare the type without a null
    // check of their own.
    return entry->definition ? int(entry->definition->ResolvedType()) : -1;
}

// The number of a DALI-2 event: six bits for a short address, five for the group and instance forms.
int EventNumber(quint32 v)
{
    // Bit 23 selects the form. When it is set, bit 22 is left out of the number: 0xC60000 >> 17 is
    // 99, and 99 & 31 is 3. With bit 23 clear all six bits count, so 0x0A0000 gives 5.
    return (v & 0x800000u) ? int((v >> 17) & 31) : int((v >> 17) & 63);
}

int EventInstanceField(quint32 v)
{
    // Bits 14..10 of the event; MatchesInstance reads them as an instance number or an instance
    // type, depending on the instance scheme.
    return int((v >> 10) & 31);
}

bool MatchesAddress(const DaliRuleConditions& c, const DaliCommandEntry* entry, int frameType, quint32 v)
{
    using AT = DaliRuleConditions::AddressType;
    // A backward frame carries no address, so it fails every address condition, even one that
    // accepts any number.
    if (frameType == BackwardFrame)
        return false;
    const AddressByte a = entry->GetAddressByte();
    const AddressByte::Type type = a.GetType();
    switch (c.addressType) {
    case AT::Broadcast:
        return type == AddressByte::Broadcast;
    case AT::BroadcastUnaddressed:
        return type == AddressByte::BroadcastUnaddressed;
    case AT::Group:
    case AT::ShortAddress: {
        const bool group = c.addressType == AT::Group;
        if (entry->IsEvent()) {
            if (EventAddressScheme(v) != (group ? 1 : 0))
                return false;
            if (c.address >= 0 && EventNumber(v) != c.address)
                return false;
        }
        if (type != (group ? AddressByte::Group : AddressByte::ShortAddress))
            return false;
        return c.address < 0 || a.Number() == c.address;
    }
    case AT::Special:
        return type == AddressByte::Special && (c.address < 0 || a.SpecialCommandNumber() == c.address);
    default:
        return true;
    }
}

bool MatchesCommand(const DaliRuleConditions& c, const DaliCommandEntry* entry, int frameType, quint32 v)
{
    using CT = DaliRuleConditions::CommandType;
    switch (c.commandType) {
    case CT::Command: {
        if (c.command < 0)
            return true;
        // The command byte of a DALI-FW frame sits in bits 23..16, that of the other frames in the
        // lowest eight bits: the frame 0x01A0 matches command 160.
        const int byte = frameType == DaliFwForward ? int((v >> 16) & 0xFF) : int(v & 0xFF);
        return byte == c.command;
    }
    case CT::Special:
        return entry->GetAddressByte().GetType() == AddressByte::Special;
    case CT::Query:
        return ResolvedTypeOf(entry) == Definitions::Query;
    // What the menu calls a configuration command is one whose definition resolves to the type
    // Twice.
    case CT::Configuration:
        return ResolvedTypeOf(entry) == Definitions::Twice;
    case CT::Event:
        return entry->IsEvent();
    case CT::BackwardFrame:
        return frameType == BackwardFrame;
    default:
        return true;
    }
}

bool MatchesClass(const DaliRuleConditions& c, int frameType, quint32 v)
{
    using ET = DaliRuleConditions::EDaliClassType;
    if (frameType != EDaliForward)
        return false;
    // The class is in bits 19..16. 0 means no class and 15 all classes, so a condition on any
    // class, given as a negative number, accepts 1 to 14 only.
    const int cls = int((v >> 16) & 0x0F);
    switch (c.eDaliClassType) {
    case ET::NoClass:
        return cls == 0;
    case ET::AllClasses:
        return cls == 15;
    case ET::Class:
        return c.eDaliClass < 0 ? (cls != 0 && cls != 15) : cls == c.eDaliClass;
    default:
        return true;
    }
}

// Instances exist only in DALI-2 forward frames. An event states its instance through the two
// scheme fields, another frame through its instance byte, so the two are decoded separately.
bool MatchesInstance(const DaliRuleConditions& c, const DaliCommandEntry* entry, int frameType, quint32 v)
{
    using IT = DaliRuleConditions::InstanceAddressType;
    if (frameType != Dali2Forward)
        return false;
    if (entry->IsEvent()) {
        const int addressScheme = EventAddressScheme(v);
        const int instanceScheme = EventInstanceScheme(v);
        switch (c.instanceType) {
        case IT::Instance:
            return instanceScheme == 4 && (c.instance < 0 || EventInstanceField(v) == c.instance);
        case IT::InstanceGroup:
            // Under address scheme 3 the instance group takes the place of the address, which is
            // why its number comes from EventNumber and not from the instance field.
            return addressScheme == 3 && (c.instance < 0 || EventNumber(v) == c.instance);
        case IT::InstanceType:
            // The instance type can stand in the address part, in the instance part or in both.
            // With a number given, each part that carries a type has to agree with it; one
            // mismatch rejects the event.
            if (addressScheme != 2 && instanceScheme != 2)
                return false;
            if (c.instance >= 0) {
                if (addressScheme == 2 && EventNumber(v) != c.instance)
                    return false;
                if (instanceScheme == 2 && EventInstanceField(v) != c.instance)
                    return false;
            }
            return true;
        case IT::Device:
        case IT::Broadcast:
            // An event is never addressed to a device as a whole or to all instances.
            return false;
        default:
            return true;
        }
    }
    const int k = InstanceKind(v);
    // The low five bits of the instance byte are the number: an instance byte of 0x23 names number
    // 3. Device and Broadcast have no number, so they leave this result unused.
    const bool numberOk = c.instance < 0 || int((v >> 8) & 31) == c.instance;
    switch (c.instanceType) {
    case IT::Instance:
        // Each type accepts two kinds, the plain one and its feature form; MatchesFeature is what
        // tells them apart.
        return (k == 0 || k == 32) && numberOk;
    case IT::InstanceGroup:
        return (k == 128 || k == 160) && numberOk;
    case IT::InstanceType:
        return (k == 192 || k == 96) && numberOk;
    case IT::Device:
        return k == 254 || k == 252;
    case IT::Broadcast:
        return k == 255 || k == 253;
    default:
        return true;
    }
}

// The two tests are lists of excluded kinds, not each other's negation. A frame other than DALI-2
// forward fails Feature but passes NoFeature, and a kind found in neither list passes both.
bool MatchesFeature(const DaliRuleConditions& c, int frameType, quint32 v)
{
    using FT = DaliRuleConditions::InstanceFeatureType;
    switch (c.featureType) {
    case FT::Feature: {
        if (frameType != Dali2Forward)
            return false;
        const int k = InstanceKind(v);
        return k != 0 && k != 128 && k != 192 && k != 254 && k != 255;
    }
    case FT::NoFeature: {
        if (frameType != Dali2Forward)
            return true;
        const int k = InstanceKind(v);
        return k != 32 && k != 96 && k != 160 && k != 249 && k != 252 && k != 253;
    }
    default:
        return true;
    }
}

using TextCharacters::FoldCase;

// The longest search text and text searched by the folding search below; longer ones go to Qt.
constexpr int MaxFoldedNeedle = 64;
constexpr int MaxFoldedHaystack = 1024;

// Folds a search text into out (room for MaxFoldedNeedle); false when the text has surrogates, which Qt
// folds as pairs, or is too long, so that Qt's search must be asked.
bool FoldNeedle(const QString& needle, char16_t* out)
{
    // A text of exactly MaxFoldedNeedle characters still fits the caller's buffer. No terminator
    // is written, so the length has to come from the needle.
    if (needle.size() > MaxFoldedNeedle)
        return false;
    for (int j = 0; j < needle.size(); ++j) {
        const QChar c = needle.at(j);
        if (c.isSurrogate())
            return false;
        out[j] = FoldCase(c.unicode());
    }
    return true;
}

// The case-insensitive search of QString::contains for a folded needle of m > 0 characters, without
// Qt's set-up cost, which dominates for the short texts of log columns. A haystack surrogate never equals
// a needle character, folded either way.
bool FoldedContains(const QString& haystack, const char16_t* needle, int m)
{
    const int n = haystack.size();
    if (m > n)
        return false;
    const char16_t first = needle[0];
    const char16_t* h = reinterpret_cast<const char16_t*>(haystack.constData());
    // The last position where the needle still fits, so at[j] never runs past the text: with n =
    // 10 and m = 3 the starts are 0 to 7. The length check above keeps n - m from going negative.
    const char16_t* last = h + (n - m);
    for (const char16_t* at = h; at <= last; ++at) {
        if (FoldCase(*at) != first)
            continue;
        int j = 1;
        while (j < m && FoldCase(at[j]) == needle[j])
            ++j;
        if (j == m)
            return true;
    }
    return false;
}

// Tests the one bit that belongs to the frame type; a rule may select several standards at once.
// The caller skips this test when no standard is selected.
bool MatchesStandard(int standards, int frameType)
{
    using S = DaliRuleConditions::Standard;
    switch (frameType) {
    case DaliForward:
        return standards & S::Dali;
    case EDaliForward:
        return standards & S::EDali;
    case BackwardFrame:
        return standards & S::BackwardFrame;
    case Dali2Forward:
        return standards & S::Dali103;
    case DaliFwForward:
        return standards & S::Dali105;
    default:
        // DSI, invalid and raw frames carry no standard of their own.
        return true;
    }
}

} // namespace

// Keeps the text of a column and marks it as built in a bit mask, one bit per column: column 3
// sets bit value 8.
const QString& DaliRuleConditions::EntryTexts::BuildText(int column)
{
    m_texts[column] = m_entry->ColumnText(column);
    m_built |= 1u << column;
    return m_texts[column];
}

// Goes through Text, so the character set describes exactly the text that will be searched, and
// keeps the result under its own bit mask.
quint64 DaliRuleConditions::EntryTexts::CountCharacters(int column)
{
    m_characters[column] = TextCharacters::Of(Text(column));
    m_counted |= 1u << column;
    return m_characters[column];
}

// Asks the entry once which characters each column may hold, and adds the union of these sets,
// against which TextFound can reject an entry without looking at single columns.
void DaliRuleConditions::EntryTexts::AskPossible()
{
    m_entry->SearchedColumnCharacters(m_possible);
    m_possibleInAny = 0;
    for (const quint64 characters : m_possible)
        m_possibleInAny |= characters;
    m_asked = true;
}

// The cheap comparisons of numbers come first and the text last, because searching may mean
// building column texts. A null entry never matches.
bool DaliRuleConditions::Matches(const DaliCommandEntry* entry, EntryTexts* texts) const
{
    if (!entry || !MatchesFrame(entry))
        return false;
    if (!lines.isEmpty() && !MatchesLineTag(entry->lineTag))
        return false;
    return MatchesText(entry, true, texts);
}

// Every condition that is set must hold; one left at Any, or a standards mask of 0, is skipped.
bool DaliRuleConditions::MatchesFrame(const DaliCommandEntry* entry) const
{
    const int frameType = entry->frameType;
    const quint32 v = entry->frameValue;
    if (standards && !MatchesStandard(standards, frameType))
        return false;
    if (addressType != AddressType::Any && !MatchesAddress(*this, entry, frameType, v))
        return false;
    if (commandType != CommandType::Any && !MatchesCommand(*this, entry, frameType, v))
        return false;
    if (eDaliClassType != EDaliClassType::Any && !MatchesClass(*this, frameType, v))
        return false;
    if (instanceType != InstanceAddressType::Any && !MatchesInstance(*this, entry, frameType, v))
        return false;
    if (featureType != InstanceFeatureType::Any && !MatchesFeature(*this, frameType, v))
        return false;
    return true;
}

bool DaliRuleConditions::MatchesText(const DaliLogEntry* entry, bool isCommand, EntryTexts* texts) const
{
    if (!entry)
        return false;
    // An entry without a frame cannot meet a condition on one. This has to come before the check
    // for an empty text, or a rule with only an address condition would match every such entry.
    if (!isCommand && (TestsFrame() || mode == 1))
        return false;
    if (text.isEmpty())
        return true;
    if (!texts) {
        // Without texts to share, a cache that lives for this one search is used.
        EntryTexts ownTexts(entry);
        return TextFound(ownTexts);
    }
    return TextFound(*texts);
}

// A regular expression is matched against column 3 alone and an invalid one finds nothing; a plain
// text is looked for in every column. The character sets can only rule a column out. When they do
// not, the real search decides.
bool DaliRuleConditions::TextFound(EntryTexts& columns) const
{
    if (isRegularExpression)
        return regularExpression.isValid() && regularExpression.match(columns.Text(3)).hasMatch();
    // The set stored by Prepare is used if there is one, otherwise it is worked out for this call.
    // An empty set says nothing about the text, so all the shortcuts below are then skipped.
    const quint64 needed = m_foldedText.isEmpty() ? TextCharacters::OfSearchText(text) : m_textCharacters;
    // A character that no column may hold rules the entry out at once.
    if (needed && (columns.PossibleInAny() & needed) != needed)
        return false;
    const quint64* possible = needed ? columns.Possible() : nullptr;
    // Passing the test on the union is not enough: one column may hold some of the characters and
    // another the rest, while the text has to be found within a single column.
    for (int column = 0; column < EntryTexts::ColumnCount; ++column) {
        // What the entry says a column may hold rules it out before its text is built.
        if (needed && ((possible[column] & needed) != needed || (columns.CharacterSet(column) & needed) != needed))
            continue;
        if (TextFoundIn(columns.Text(column)))
            return true;
    }
    return false;
}

bool DaliRuleConditions::TextFoundIn(const QString& haystack) const
{
    const int m = text.size();
    if (m == 0)
        return true;
    if (m > haystack.size())
        return false;
    // Short texts take the folding search, with the prepared needle or one folded on the spot.
    // Folding maps one character to one, so the length of the original text is valid for the
    // folded one too.
    if (haystack.size() <= MaxFoldedHaystack) {
        if (!m_foldedText.isEmpty())
            return FoldedContains(haystack, reinterpret_cast<const char16_t*>(m_foldedText.constData()), m);
        char16_t folded[MaxFoldedNeedle];
        if (FoldNeedle(text, folded))
            return FoldedContains(haystack, folded, m);
    }
    // Reached for long column texts, and for search texts that are too long or contain surrogates.
    return haystack.contains(text, Qt::CaseInsensitive);
}

// Call it again after the text has changed. Both fields are cleared first, so an early return
// leaves the conditions unprepared, which the search recognises by the empty folded text and
// handles by folding on each call.
void DaliRuleConditions::Prepare()
{
    m_foldedText.clear();
    m_textCharacters = 0;
    char16_t folded[MaxFoldedNeedle];
    if (isRegularExpression || text.isEmpty() || !FoldNeedle(text, folded))
        return;
    // The constructor copies the characters, so the string does not depend on the local buffer.
    m_foldedText = QString(reinterpret_cast<const QChar*>(folded), text.size());
    m_textCharacters = TextCharacters::OfSearchText(text);
}

bool DaliRuleConditions::MatchesLine(const DaliLogEntry* entry) const
{
    return entry && MatchesLineTag(entry->lineTag);
}

bool DaliRuleConditions::MatchesLineTag(quint16 lineTag) const
{
    if (lines.isEmpty() || (lineTag & 0xC000) != 0xC000)
        return true;
    return lines.contains(int(lineTag & 0x3FFF));
}

// The prepared form must go with the old text, or TextFoundIn would compare old characters over
// the length of the new text.
void DaliRuleConditions::SetText(const QString& newText)
{
    text = newText;
    m_foldedText.clear();
    m_textCharacters = 0;
    UpdateRegularExpression();
}

// The prepared text can stay: it still fits the unchanged text, and the regular expression path
// returns before reading it.
void DaliRuleConditions::SetUseRegularExpression(bool on)
{
    isRegularExpression = on;
    UpdateRegularExpression();
}

void DaliRuleConditions::UpdateRegularExpression()
{
    if (isRegularExpression && !text.isEmpty()) {
        regularExpression = QRegularExpression(text, QRegularExpression::CaseInsensitiveOption);
        // Compiled here, on the editing thread, not by the first filter worker that matches.
        regularExpression.optimize();
    } else {
        // An empty text needs no pattern, since MatchesText accepts it before any search begins.
        regularExpression = QRegularExpression();
    }
}

// Reads a list such as "1, 3-5" into 1, 3, 4, 5. The numbers are gathered aside and replace the
// old ones only when every part was valid, so a refused input leaves the conditions as they were.
// Blank input removes the restriction to lines.
bool DaliRuleConditions::SetLines(const QString& listText)
{
    if (listText.trimmed().isEmpty()) {
        lines.clear();
        return true;
    }
    static const QRegularExpression separator(QStringLiteral(", ?"));
    static const QRegularExpression range(QStringLiteral("([0-9]+)-([0-9]+)"));
    QList<int> parsed;
    const QStringList parts = listText.split(separator);
    for (const QString& rawPart : parts) {
        const QString part = rawPart.trimmed();
        bool ok = false;
        // A plain number is tried first; what is not one has to be a range. An empty part, as in
        // "1,,2", is neither and refuses the whole list.
        const uint number = part.toUInt(&ok, 10);
        if (ok) {
            if (number > uint(MaxLine))
                return false;
            parsed.append(int(number));
            continue;
        }
        const QRegularExpressionMatch m = range.match(part);
        if (!m.hasMatch())
            return false;
        bool firstOk = false;
        bool lastOk = false;
        const uint first = m.captured(1).toUInt(&firstOk, 10);
        const uint last = m.captured(2).toUInt(&lastOk, 10);
        // A range reaches no further than the highest line; anything beyond is refused, not expanded.
        if (!firstOk || !lastOk || first > uint(MaxLine) || last > uint(MaxLine))
            return false;
        // Both bounds are at most MaxLine here, which limits how far the list can grow.
        for (uint n = first; n <= last; ++n)
            parsed.append(int(n));
    }
    lines = parsed;
    return true;
}

// Writes each line on its own, with ranges spelled out, in a form that SetLines reads back: 3-5
// becomes "3, 4, 5".
QString DaliRuleConditions::LinesText() const
{
    QStringList numbers;
    numbers.reserve(lines.size());
    for (int line : lines)
        numbers.append(QString::number(line));
    return numbers.join(QStringLiteral(", "));
}

namespace {

QList<DaliRuleConditions::TypeItem> MakeItems(std::initializer_list<std::pair<int, std::pair<QString, const char*>>> rows)
{
    QList<DaliRuleConditions::TypeItem> items;
    for (const auto& row : rows)
        items.append({row.first, row.second.first, IconProvider::Instance().Pixmap(QLatin1String(row.second.second))});
    return items;
}

const QList<DaliRuleConditions::TypeItem>& StandardList()
{
    // Built at the first call, because translations and pixmaps need a running application; the
    // texts keep the language of that moment. The values are bits of the standards mask, unlike
    // the running numbers of the lists below.
    static const QList<DaliRuleConditions::TypeItem> items = MakeItems({
        {0, {QObject::tr("Any standard"), ":/Icons/Clear"}},
        {1, {QObject::tr("DALI"), ":/Entries/Dali"}},
        {4, {QObject::tr("DALI-2"), ":/Entries/Dali103"}},
        {16, {QObject::tr("DALI-FW"), ":/Entries/Dali105"}},
    });
    return items;
}

const QList<DaliRuleConditions::TypeItem>& AddressTypeList()
{
    // The values are the address types stored in a rule, by which FindTypeItem looks them up. The
    // first row has to stay the neutral one, as it also answers for unknown values.
    static const QList<DaliRuleConditions::TypeItem> items = MakeItems({
        {0, {QObject::tr("Any address"), ":/Icons/Clear"}},
        {1, {QObject::tr("Short address"), ":/Entries/AddressSingle"}},
        {2, {QObject::tr("Group"), ":/Entries/AddressGroup"}},
        {3, {QObject::tr("Broadcast"), ":/Entries/AddressBroadcast"}},
        {4, {QObject::tr("Broadcast Unaddressed"), ":/Entries/AddressBroadcastUnaddressed"}},
        {5, {QObject::tr("Special"), ":/Entries/AddressSpecial"}},
    });
    return items;
}

const QList<DaliRuleConditions::TypeItem>& CommandTypeList()
{
    // The values 1 and 2 have no row, so a lookup for them gives the first item; Description
    // therefore names Command and CommandGroup itself.
    static const QList<DaliRuleConditions::TypeItem> items = MakeItems({
        {0, {QObject::tr("Any command"), ":/Icons/Clear"}},
        {3, {QObject::tr("Special command"), ":/Entries/AddressSpecial"}},
        {4, {QObject::tr("Query"), ":/Entries/Query"}},
        {5, {QObject::tr("Configuration"), ":/Entries/Store"}},
        {6, {QObject::tr("Event"), ":/Entries/Event103"}},
        {7, {QObject::tr("Backward frame"), ":/Entries/Backward"}},
    });
    return items;
}

const QList<DaliRuleConditions::TypeItem>& InstanceAddressTypeList()
{
    static const QList<DaliRuleConditions::TypeItem> items = MakeItems({
        {0, {QObject::tr("Any instance"), ":/Icons/Clear"}},
        {1, {QObject::tr("Instance"), ":/Entries/AddressInstance"}},
        {2, {QObject::tr("Instance group"), ":/Entries/AddressInstanceGroup"}},
        {3, {QObject::tr("Instance type"), ":/Entries/AddressInstanceType"}},
        {4, {QObject::tr("Device"), ":/Entries/AddressSingle"}},
        {5, {QObject::tr("Broadcast"), ":/Entries/AddressInstanceBroadcast"}},
    });
    return items;
}

const QList<DaliRuleConditions::TypeItem>& InstanceFeatureTypeList()
{
    static const QList<DaliRuleConditions::TypeItem> items = MakeItems({
        {0, {QObject::tr("Any feature"), ":/Icons/Clear"}},
        {1, {QObject::tr("Feature"), ":/Entries/AddressFeature"}},
        {2, {QObject::tr("No feature"), ":/Entries/AddressNoFeature"}},
    });
    return items;
}

// "the %3 is %1 %2", "the %2 is any %1", or nothing for the kind Any.
QString TypedClause(const QString& noun, const QString& kindText, int kind, int value)
{
    // Kind 0 gives an empty string, which Description removes later. For the noun "address" and
    // the kind "Group", a value of 5 gives "the address is Group 5" and -1 gives "the address is
    // any Group".
    if (kind == 0)
        return QString();
    if (value < 0)
        return QObject::tr("the %2 is any %1").arg(kindText, noun);
    return QObject::tr("the %3 is %1 %2").arg(kindText, QString::number(value), noun);
}

} // namespace

QList<DaliRuleConditions::TypeItem> DaliRuleConditions::StandardItems()
{
    // The lists are implicitly shared, so returning one by value copies no items.
    return StandardList();
}

QList<DaliRuleConditions::TypeItem> DaliRuleConditions::AddressTypeItems()
{
    return AddressTypeList();
}

QList<DaliRuleConditions::TypeItem> DaliRuleConditions::CommandTypeItems()
{
    return CommandTypeList();
}

QList<DaliRuleConditions::TypeItem> DaliRuleConditions::InstanceAddressTypeItems()
{
    return InstanceAddressTypeList();
}

QList<DaliRuleConditions::TypeItem> DaliRuleConditions::InstanceFeatureTypeItems()
{
    return InstanceFeatureTypeList();
}

// Returns a reference into the list, so the list must outlive it; the static lists used here do.
// An unknown value gets the first item, and the list must not be empty.
const DaliRuleConditions::TypeItem& DaliRuleConditions::FindTypeItem(const QList<TypeItem>& list, int value)
{
    for (const TypeItem& item : list) {
        if (item.value == value)
            return item;
    }
    return list.first();
}

const QPixmap& DaliRuleConditions::AddressTypeIcon(int kind)
{
    return FindTypeItem(AddressTypeList(), kind).icon;
}

const QPixmap& DaliRuleConditions::CommandTypeIcon(int kind)
{
    return FindTypeItem(CommandTypeList(), kind).icon;
}

const QPixmap& DaliRuleConditions::InstanceAddressTypeIcon(int kind)
{
    return FindTypeItem(InstanceAddressTypeList(), kind).icon;
}

const QString& DaliRuleConditions::InstanceAddressTypeText(int kind)
{
    return FindTypeItem(InstanceAddressTypeList(), kind).text;
}

const QString& DaliRuleConditions::InstanceFeatureTypeText(int kind)
{
    return FindTypeItem(InstanceFeatureTypeList(), kind).text;
}

QString DaliRuleConditions::Description() const
{
    QStringList clauses;

    if (standards) {
        // The menu list names DALI, DALI-2 and DALI-FW; eDALI and backward frames come from the editor's
        // check buttons or from stored rules and get names of their own.
        const struct {
            int bit;
            QString name;
        } named[] = {
            {Standard::Dali, FindTypeItem(StandardList(), Standard::Dali).text},
            {Standard::EDali, QObject::tr("eDALI")},
            {Standard::Dali103, FindTypeItem(StandardList(), Standard::Dali103).text},
            {Standard::Dali105, FindTypeItem(StandardList(), Standard::Dali105).text},
            {Standard::BackwardFrame, QObject::tr("backward frame")},
        };
        QStringList names;
        // The names follow the order of this table, whatever order the standards were chosen in.
        for (const auto& standard : named) {
            if (standards & standard.bit)
                names.append(standard.name);
        }
        if (names.size() == 1)
            clauses.append(QObject::tr("it is a %1 command").arg(names.first()));
        else if (names.size() == 2)
            clauses.append(QObject::tr("it is a %1 or %2 command").arg(names.first(), names.last()));
    }

    clauses.append(TypedClause(QObject::tr("address"), FindTypeItem(AddressTypeList(), addressType).text,
                               addressType, address));

    QString commandText;
    if (commandType == CommandType::Command)
        commandText = QObject::tr("Command");
    else if (commandType == CommandType::CommandGroup)
        commandText = QObject::tr("Command group");
    else
        commandText = FindTypeItem(CommandTypeList(), commandType).text;
    clauses.append(TypedClause(QObject::tr("command"), commandText, commandType, command));

    clauses.append(TypedClause(QObject::tr("instance address"),
                               FindTypeItem(InstanceAddressTypeList(), instanceType).text, instanceType, instance));

    if (featureType != InstanceFeatureType::Any) {
        clauses.append(QObject::tr("the %2 is %1")
                           .arg(FindTypeItem(InstanceFeatureTypeList(), featureType).text, QObject::tr("feature type")));
    }

    if (lines.size() == 1)
        clauses.append(QObject::tr("it is received on line %1").arg(lines.first()));
    else if (lines.size() > 1)
        clauses.append(QObject::tr("it is received on any line of %1").arg(LinesText()));

    if (!text.isEmpty()) {
        // The wording differs because the search does: an expression sees one column, a plain text
        // all of them.
        if (isRegularExpression)
            clauses.append(QObject::tr("the command name matches the regular expression '%1'").arg(text));
        else
            clauses.append(QObject::tr("the command contains the text '%1'").arg(text));
    }

    // Conditions left at Any have added empty clauses. They must go before the emptiness check, or
    // "Match always." would never be reached and the joined sentence would contain gaps.
    clauses.removeAll(QString());
    if (clauses.isEmpty())
        return QObject::tr("Match always.");
    return QObject::tr("Match if %1.").arg(clauses.join(QObject::tr(", and ")));
}
