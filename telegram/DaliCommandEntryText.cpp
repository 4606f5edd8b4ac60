/*
 * Makes the text of a log entry's columns, and the set of characters in that text, from one group
 * of writer templates. ColumnText runs WriteColumn with a StringOut and ColumnCharacters runs it
 * with a CharactersOut; WriteColumn then picks the writer for the column and frame type. Raw bit
 * frames leave this path early: apart from the frame column, their text comes from RawColumnText,
 * and their characters are given as TextCharacters::Any. The writers rely on AddressOf,
 * EventCandidates and the event tests to decode the frame, and the single-column functions at the
 * end call the same writers directly.
 */
#include "telegram/DaliCommandEntryText.h"

#include "telegram/AddressByte.h"
#include "telegram/ArcPower.h"
#include "telegram/BitPattern.h"
#include "telegram/CommandTable.h"
#include "telegram/DaliCommand.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliCommandTexts.h"
#include "telegram/EDaliClassByte.h"
#include "telegram/EventFrame.h"
#include "telegram/FrameText.h"
#include "telegram/HexText.h"
#include "telegram/InstanceByte.h"
#include "telegram/TextCharacters.h"

#include <QObject>

namespace DaliCommandEntryText {

namespace {

// A fixed text with its characters, for the forms that many entries show.
struct KnownText {
    QString text;
    quint64 characters;
    explicit KnownText(const QString& fixed) : text(fixed), characters(TextCharacters::Of(fixed)) {}
};

// Where the text forms below write a column: StringOut makes the text, CharactersOut only collects its
// characters (TextCharacters), so that a search can rule a column out without its text being made. Each
// form is written once for both, so the two cannot disagree.
class StringOut
{
public:
    QString text;

    // Only a hint about the length to come; it changes no text, and a length of 0 or less is
    // ignored.
    void Reserve(int length)
    {
        if (length > 0)
            text.reserve(length);
    }
    // A whole text appended to a still empty one is shared, not copied.
    void Append(const QString& part) { text.append(part); }
    // The set is of use to CharactersOut only. It is accepted here so that a writer can make the
    // same call on either output.
    void Append(const QString& part, quint64) { text.append(part); }
    void Append(const KnownText& known) { text.append(known.text); }
    void Append(QLatin1String part) { text.append(part); }
    void Append(QChar c) { text.append(c); }
    void Decimal(qint64 value) { TextAppend::Decimal(text, value); }
    // Without "0x", as TextAppend::Hex.
    void Hex(quint64 value, int digits, bool upper) { TextAppend::Hex(text, value, digits, upper); }
    // As HexText.
    void HexNumber(quint64 value, int digits)
    {
        // A text that is still null takes the finished number as a whole; after a Reserve or an
        // earlier append the number is added in two pieces. Both ways have to give the same form.
        if (text.isNull()) {
            text = TextAppend::HexNumber(value, digits);
            return;
        }
        text.append(QLatin1String("0x"));
        TextAppend::Hex(text, value, digits);
    }
};

// The character of each hexadecimal and decimal digit, folded.
struct DigitCharacters {
    quint64 bit[16];
    constexpr DigitCharacters() : bit()
    {
        // The first ten entries serve the decimal digits as well. Digit 7 takes '7'; digit 11
        // takes 'a' + 11 - 10, which is 'b'.
        for (int digit = 0; digit < 16; ++digit)
            bit[digit] = TextCharacters::Ascii.bit[digit < 10 ? '0' + digit : 'a' + digit - 10];
    }
};
constexpr DigitCharacters Digits;

// Offers the same calls as StringOut but ORs characters into a set. A call added to or changed in
// one class needs its match in the other, or the writers no longer compile for both or the set
// misses characters of the text. Order and repetition are lost, so the set can rule a text out but
// cannot prove that it matches.
class CharactersOut
{
public:
    // 0 is the set of an empty text, which is what a writer leaves when it returns without output.
    quint64 set = 0;

    void Reserve(int) {}
    void Append(const QString& part) { set |= TextCharacters::Of(part); }
    // A text whose characters are known already.
    void Append(const QString&, quint64 characters) { set |= characters; }
    void Append(const KnownText& known) { set |= known.characters; }
    void Append(QLatin1String part)
    {
        // The step through quint8 keeps a Latin-1 character above 0x7F from being sign-extended
        // into a different UTF-16 code where char is signed.
        for (const char c : part)
            set |= TextCharacters::Of(char16_t(quint8(c)));
    }
    void Append(QChar c)
    {
        // Half of a surrogate pair is not a character by itself, so it adds nothing.
        if (!c.isSurrogate())
            set |= TextCharacters::Of(c.unicode());
    }
    void Decimal(qint64 value)
    {
        if (value < 0)
            set |= TextCharacters::Ascii.bit[int('-')];
        // The sign is removed in unsigned arithmetic because the smallest qint64 has no positive
        // counterpart. For -12 the subtraction wraps round to 12.
        quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
        // The body runs once before the test, so the value 0 still adds its one digit "0".
        do {
            set |= Digits.bit[magnitude % 10];
            magnitude /= 10;
        } while (magnitude != 0);
    }
    // The flag for upper case is ignored: the digit table is folded, so both cases of a letter
    // share one entry.
    void Hex(quint64 value, int digits, bool)
    {
        int count = 0;
        do {
            set |= Digits.bit[value & 0xF];
            value >>= 4;
            ++count;
        } while (value != 0);
        // A zero is added for padding only when the value has fewer digits than asked for: 0x5
        // with 2 digits is written 05 and needs it, 0x15 fills both places and does not.
        if (digits > count)
            set |= Digits.bit[0];
    }
    void HexNumber(quint64 value, int digits)
    {
        set |= Digits.bit[0] | TextCharacters::Ascii.bit[int('x')];
        Hex(value, digits, true);
    }
};

const KnownText& NotApplicable()
{
    static const KnownText text(QStringLiteral("---"));
    return text;
}

// The translation is taken on the first call and kept until the program ends, so a translator must
// be installed before then to have an effect. The same holds for the other static texts made with
// tr here.
const KnownText& BackwardFrameName()
{
    static const KnownText name(QObject::tr("Backward frame", "DaliCommandEntry"));
    return name;
}

const KnownText& ReservedText()
{
    static const KnownText reserved(QObject::tr("Reserved", "DaliCommandEntry"));
    return reserved;
}

// "OFF", "MASK" or the percentage of each arc power level, with their characters, made once.
struct LevelTexts {
    QString text[256];
    quint64 characters[256];
    LevelTexts()
    {
        for (int level = 0; level < 256; ++level) {
            // In DALI, level 0 means off and level 255 is MASK, so neither has a percentage to
            // show. Taking them out first leaves levels 1 to 254 for PercentFromArcPowerLevel.
            if (level == 0) {
                text[level] = QStringLiteral("OFF");
            } else if (level == 255) {
                text[level] = QStringLiteral("MASK");
            } else {
                // QString::number does not follow the user's locale, so the decimal separator is a
                // point everywhere.
                text[level] = QString::number(PercentFromArcPowerLevel(quint8(level)), 'f', 2);
                text[level].append(QLatin1Char('%'));
            }
            characters[level] = TextCharacters::Of(text[level]);
        }
    }
};

const LevelTexts& Levels()
{
    static const LevelTexts levels;
    return levels;
}

// Writes one labelled value; label A, value 5 and 2 digits give "A=0x05" and then the separator.
// The separator also follows the last field, so texts made of fields end with it.
template <class Out>
void AppendField(Out& out, const QString& label, quint64 value, int digits, QLatin1String separator)
{
    out.Append(label);
    out.Append(QLatin1Char('='));
    out.HexNumber(value, digits);
    out.Append(separator);
}

// Each run as "letter=value  ", the value in the entry texts' hexadecimal form.
template <class Out>
void AppendRuns(Out& out, const PatternRuns& runs, quint64 value, int digits)
{
    for (int run = 0; run < runs.Count(); ++run)
        AppendField(out, runs.Letter(run), runs.Value(run, value), digits, QLatin1String("  "));
}

// The frame kind sets the least number of digits: 2 for DSI frames and answers, 4 for DaliForward
// and 6 for the remaining forward frames, so leading zero bytes stay visible.
template <class Out>
void WriteEntry(Out& out, const DaliCommandEntry& entry)
{
    const quint32 value = entry.frameValue;
    switch (entry.frameType) {
    case DsiFrame:
        out.HexNumber(quint8(value), 2);
        return;
    case BackwardFrame:
        // An answer keeps its byte in the top 8 bits of frameValue, so 0x0A000000 is shown as
        // 0x0A.
        out.HexNumber(quint8(value >> 24), 2);
        return;
    case RawBits:
        if (!entry.customCommand) {
            static const QString notDali = QObject::tr("Not DALI", "DaliCommandEntry");
            out.Append(notDali);
            return;
        }
        // One hexadecimal digit is asked for per four bits, so a 20-bit frame gets 5 digits after
        // its bit count.
        out.Append(QObject::tr("(%1) %2", "DaliCommandEntry")
                       .arg(entry.RawBitCount())
                       .arg(HexText(entry.RawBitsValue(), entry.RawBitCount() / 4)));
        return;
    case DaliForward:
        out.HexNumber(value, 4);
        return;
    default:
        out.HexNumber(value, 6);
        return;
    }
}

QString RawFieldsText(const DaliCommandEntry& entry)
{
    const Definitions::CustomCommand* custom = entry.customCommand;
    // A custom command may come without a definition, and then there is no pattern to split the
    // bits by.
    if (!custom || !custom->definition)
        return NotApplicable().text;
    StringOut out;
    // A width of 0 asks for no padding, so a value of 5 reads 0x5 here. Only text is made, since
    // ColumnCharacters does not look into raw bit frames.
    for (const VariableRun& run : VariableRuns(custom->definition->pattern, entry.RawBitsValue()))
        AppendField(out, run.letter, run.value, 0, QLatin1String(" "));
    return out.text;
}

// ColumnText comes here for each column of a raw bit frame except the frame column, which
// WriteEntry handles. A column without a case gives "---", not an empty text.
QString RawColumnText(const DaliCommandEntry& entry, int column)
{
    switch (column) {
    case DaliEntryColumn::Name:
        if (const Definitions::CustomCommand* custom = entry.customCommand)
            return custom->name;
        else {
            static const QString invalid = QObject::tr("Invalid number of bits", "DaliCommandEntry");
            return invalid;
        }
    case DaliEntryColumn::AdditionalData:
        return RawFieldsText(entry);
    case DaliEntryColumn::Timestamp:
        return FrameText::TimeText(entry.timestamp);
    case DaliEntryColumn::Line:
        // The qualified name calls the base class version directly, so an override in
        // DaliCommandEntry is not taken.
        return entry.DaliLogEntry::ColumnText(DaliEntryColumn::Line);
    default:
        return NotApplicable().text;
    }
}

QString QualityText(int quality)
{
    switch (quality) {
    case QualityGood:
        return QStringLiteral("Good timing");
    case QualityGreyArea:
        return QStringLiteral("Grey area");
    case QualityBad:
        return QStringLiteral("Bad");
    default:
        return NotApplicable().text;
    }
}

template <class Out>
void AppendManualConfigurationFields(Out& out, quint32 frame)
{
    const int type = EventFrame::ManualConfigurationType(frame);
    const int bitNumber = EventFrame::ManualConfigurationBitNumber(frame);
    const int value = EventFrame::ManualConfigurationValue(frame);
    out.Append(QObject::tr("T=%1", "DaliCommandEntry").arg(type));
    // With bit 0x40 set the address reads MASK whatever the six bits below it hold; otherwise
    // those bits are the number, so a low byte of 0x05 gives 5.
    out.Append(QObject::tr("A=%1", "DaliCommandEntry")
                   .arg((frame & 0x40) ? QStringLiteral("MASK") : QString::number(frame & 0x3F)));
    if (type != 3)
        out.Append(QObject::tr("N=%1", "DaliCommandEntry").arg(bitNumber));
    if (type == 0 || type == 1)
        out.Append(QObject::tr("I=%1", "DaliCommandEntry").arg(value));
    else if (type == 3)
        out.Append(QObject::tr("P=%1", "DaliCommandEntry").arg(value));
    else if (type == 4 || type == 6)
        out.Append(QObject::tr("F=%1", "DaliCommandEntry").arg(value));
}

template <class Out>
void WriteEventData(Out& out, const DaliCommandEntry& entry)
{
    const quint32 frame = entry.frameValue;
    const QVector<const Definitions::DaliCommand*> candidates = EventCandidates(entry);
    // With several candidates each block starts with its instance type, as in "T3: ", and ends
    // with a line break, the last one included. Candidates without a pattern are skipped below but
    // still count here.
    const bool several = candidates.size() > 1;
    // The event information is 13 bits wide in a power notification and 10 bits wide in other
    // events. Low bits of 0x1C05 therefore give 0x1C05 in the first case and 0x005 in the second.
    const quint32 info = IsPowerNotification(entry) ? frame & 0x1FFF : frame & 0x3FF;
    for (const Definitions::DaliCommand* candidate : candidates) {
        const Definitions::BytePattern* pattern = candidate->infoPattern;
        // Without a pattern there are no runs to show; a manual configuration event is the
        // exception, as its fields are decoded from the frame itself.
        if (!pattern || pattern->pattern.isEmpty()) {
            if (IsManualConfiguration(entry))
                AppendManualConfigurationFields(out, frame);
            continue;
        }
        if (several) {
            out.Append(QLatin1Char('T'));
            out.Decimal(candidate->instanceType);
            out.Append(QLatin1String(": "));
        }
        const PatternRuns& runs = candidate->Texts().infoRuns;
        // The least width is 2 digits for runs of 1 to 8 bits and 3 for runs of 9 to 16: a 10-bit
        // run gives (10 + 7) / 8 + 1 = 3. Longer values are not cut.
        for (int run = 0; run < runs.Count(); ++run)
            AppendField(out, runs.Letter(run), runs.Value(run, info), (runs.Length(run) + 7) / 8 + 1,
                        QLatin1String("  "));
        if (several)
            out.Append(QLatin1Char('\n'));
    }
}

// The address as the log shows it without the eDALI class forms; compact gives the export's short form.
template <class Out>
void WriteFrameAddress(Out& out, const DaliCommandEntry& entry, const FrameAddress& address, bool compact)
{
    switch (address.kind) {
    case FrameAddress::None:
        return;
    case FrameAddress::Special:
        if (compact)
            out.Append(QLatin1String("SP"));
        // For address byte 0xC1 AddressOf has put the frame's second byte into the number, so the
        // frame 0xC10A00 reads "0:10", or "SP0:10" in the compact form.
        if (entry.frameType == Dali2Forward && entry.GetAddressByte().value == 0xC1)
            out.Append(QLatin1String("0:"));
        out.Decimal(address.number);
        return;
    // Outside the compact form both broadcast kinds leave the text empty.
    case FrameAddress::Broadcast:
        if (compact)
            out.Append(QStringLiteral("BC"));
        return;
    case FrameAddress::BroadcastUnaddressed:
        if (compact)
            out.Append(QStringLiteral("BU"));
        return;
    case FrameAddress::Reserved:
        if (compact)
            out.Append(QStringLiteral("R"));
        else
            out.Append(ReservedText());
        return;
    default:
        // The log shows the bare number, so group 3 and short address 3 both read 3; the compact
        // prefixes tell them apart as G3 and SA3. SA is the fallback, so a new address kind with a
        // number needs a case of its own.
        if (compact) {
            switch (address.kind) {
            case FrameAddress::Group:
                out.Append(QLatin1String("G"));
                break;
            case FrameAddress::InstanceType:
                out.Append(QLatin1String("T"));
                break;
            case FrameAddress::InstanceGroup:
                out.Append(QLatin1String("IG"));
                break;
            default:
                out.Append(QLatin1String("SA"));
                break;
            }
        }
        out.Decimal(address.number);
        return;
    }
}

template <class Out>
void WriteAddress(Out& out, const DaliCommandEntry& entry, bool compact)
{
    const int type = entry.frameType;
    if (type == DsiFrame)
        return;
    const FrameAddress address = AddressOf(entry);
    // Only eDALI frames have a class byte. Other frames, and those without any address, are
    // finished here and get no class suffix.
    if (type != EDaliForward || address.kind == FrameAddress::None) {
        WriteFrameAddress(out, entry, address, compact);
        return;
    }

    const quint32 frame = entry.frameValue;
    const AddressByte byte = entry.GetAddressByte();
    const quint8 classByte = quint8(frame >> 16);
    // The class kind decides what the address byte means. The compact flag matters only where
    // WriteFrameAddress is called; the other forms read the same in the log and the export.
    switch (EDaliClassByte::ClassKind(classByte)) {
    case 0:
        WriteFrameAddress(out, entry, address, compact);
        break;
    case 1:
        out.Append(QLatin1String("T"));
        out.Decimal(byte.value);
        break;
    case 2:
        // Here a number is shown only for a short address. A broadcast becomes "-" and anything
        // else "E".
        if (address.kind == FrameAddress::ShortAddress)
            WriteFrameAddress(out, entry, address, compact);
        else
            out.Append(address.kind == FrameAddress::Broadcast ? QLatin1String("-") : QLatin1String("E"));
        break;
    case 3:
        // An odd address byte is shown as "E" without a number. For an even one, bit 0x10 of the
        // opcode picks the prefix and the low four bits the number: 0x13 gives SC3 and 0x03 gives
        // F3.
        if (byte.value & 1) {
            out.Append(QLatin1String("E"));
        } else {
            const quint8 opcode = quint8(frame);
            out.Append((opcode & 0x10) ? QLatin1String("SC") : QLatin1String("F"));
            out.Decimal(opcode & 0x0F);
        }
        break;
    default:
        out.Append(QLatin1String("R"));
        break;
    }
    // Each eDALI form ends with its class number, even when the part before it is empty, as for a
    // broadcast in the log form.
    out.Append(QLatin1String(" C"));
    out.Decimal(EDaliClassByte::ClassNumber(classByte));
}

// Reads bits 8 to 15 as the instance byte, or the instance field of an event, without looking at
// the frame type. WriteColumn calls it for Dali2Forward only; a caller of InstanceText has to see
// to that itself.
template <class Out>
void WriteInstance(Out& out, const DaliCommandEntry& entry)
{
    const quint32 frame = entry.frameValue;
    if (entry.IsEvent()) {
        // the reserved schemes carry no instance field
        if (IsReservedEvent(entry))
            return;
        const int scheme = EventFrame::InstanceScheme(frame);
        if (scheme != EventFrame::InstanceTypeScheme && scheme != EventFrame::InstanceNumberScheme)
            return;
        if (scheme == EventFrame::InstanceTypeScheme)
            out.Append(QLatin1Char('T'));
        // The instance field of an event is the five bits from bit 10 up, so 0x0C00 gives 3,
        // written T3 when the scheme says it is an instance type.
        out.Decimal((frame >> 10) & 0x1F);
        return;
    }
    const quint8 instance = quint8(frame >> 8);
    const AddressByte address = entry.GetAddressByte();
    if (address.GetType() == AddressByte::Special) {
        // The second byte of a special command is plain data and is shown in hexadecimal. For 0xC1
        // it already stands in the address column, so it is not repeated here.
        if (address.value != 0xC1)
            out.HexNumber(instance, 2);
        return;
    }
    // The prefix stays empty for a plain instance number. Types that carry no number write their
    // whole text and return, so only numbered types reach the end of the function.
    QLatin1String prefix("");
    switch (InstanceByte::GetType(instance)) {
    case InstanceByte::InstanceNumber:
        break;
    case InstanceByte::FeatureOnInstanceNumber:
        prefix = QLatin1String("F");
        break;
    case InstanceByte::FeatureOnInstanceType:
        prefix = QLatin1String("FT");
        break;
    case InstanceByte::InstanceGroup:
        prefix = QLatin1String("G");
        break;
    case InstanceByte::FeatureOnInstanceGroup:
        prefix = QLatin1String("FG");
        break;
    case InstanceByte::InstanceType:
        prefix = QLatin1String("T");
        break;
    case InstanceByte::FeatureBroadcast:
        out.Append(QStringLiteral("FBC"));
        return;
    case InstanceByte::FeatureOnDevice:
        out.Append(QStringLiteral("FD"));
        return;
    case InstanceByte::FeatureOnInstanceBroadcast:
        out.Append(QStringLiteral("FB"));
        return;
    case InstanceByte::InstanceBroadcast:
        out.Append(QStringLiteral("B"));
        return;
    case InstanceByte::Reserved:
        out.Append(ReservedText());
        return;
    default:
        return;
    }
    if (prefix.size() > 0)
        out.Append(prefix);
    // The low five bits of the instance byte are the number; the type is told by the prefix alone.
    out.Decimal(instance & 0x1F);
}

template <class Out>
void WriteName(Out& out, const DaliCommandEntry& entry)
{
    // DSI frames are handled first because the value is a light level there, not a command to look
    // up.
    if (entry.frameType == DsiFrame) {
        const quint8 level = quint8(entry.frameValue);
        if (level == 0) {
            out.Append(QStringLiteral("DSI: OFF"));
            return;
        }
        const QLatin1String lighting("DSI: Lighting Level ");
        // The 4 extra characters are "0x" and the two digits of the level.
        out.Reserve(lighting.size() + 4);
        out.Append(lighting);
        out.HexNumber(level, 2);
        return;
    }
    if (const Definitions::DaliCommand* definition = entry.definition) {
        const Definitions::DaliCommandTexts& texts = definition->Texts();
        // Only a direct arc power command has its level in the name; other names are used as they
        // stand, with the character set kept beside them.
        if (definition->ResolvedType() != Definitions::Dapc) {
            out.Append(texts.name, texts.nameCharacters);
            return;
        }
        const LevelTexts& levels = Levels();
        // An 8-bit level can index the 256 entries of the table without a range check.
        const quint8 level = DataByte(entry);
        // The 3 extra characters are the space and the two brackets, as in " (OFF)".
        out.Reserve(texts.name.size() + 3 + levels.text[level].size());
        out.Append(texts.name, texts.nameCharacters);
        out.Append(QLatin1String(" ("));
        out.Append(levels.text[level], levels.characters[level]);
        out.Append(QLatin1Char(')'));
        return;
    }
    // Without a definition the name falls back to the kind of event, and at last to the bare data
    // byte, so the column does not stay empty.
    if (IsPowerNotification(entry)) {
        out.Append(QStringLiteral("POWER NOTIFICATION"));
        return;
    }
    if (IsReservedEvent(entry)) {
        out.Append(QStringLiteral("RESERVED EVENT"));
        return;
    }
    out.HexNumber(DataByte(entry), 2);
}

template <class Out>
void WriteData(Out& out, const DaliCommandEntry& entry)
{
    const Definitions::DaliCommand* definition = entry.definition;
    if (!definition) {
        out.Append(NotApplicable());
        return;
    }
    // Events go first because their fields come from the candidates' info patterns, not from the
    // parameter list or the runs used below.
    if (entry.IsEvent()) {
        WriteEventData(out, entry);
        return;
    }
    const Definitions::DaliCommandTexts& texts = definition->Texts();
    out.Reserve(texts.dataLength);
    if (const Definitions::ParameterList* list = definition->parameterList.get()) {
        // Parameters that form one number are joined under a single X, with two digits per byte:
        // two references ask for 4 digits.
        if (!list->separate) {
            out.Append(QLatin1String("X="));
            out.HexNumber(quint32(list->JoinedValue(&entry)), 2 * list->references.size());
            return;
        }
        // Labels and references are matched by index, so referenceLabels must hold an entry for
        // each reference.
        for (int i = 0; i < list->references.size(); ++i)
            AppendField(out, texts.referenceLabels.at(i), list->references.at(i).ByteValue(&entry), 2,
                        QLatin1String("  "));
        return;
    }
    // Without a parameter list the fields come from the patterns: the address runs cut up the byte
    // in bits 8 to 15, the command runs the data byte.
    AppendRuns(out, texts.addressRuns, (entry.frameValue >> 8) & 0xFF, 2);
    AppendRuns(out, texts.commandRuns, DataByte(entry), 2);
}

template <class Out>
void WriteAnswerByte(Out& out, quint8 answer, bool explained)
{
    // The longest text, such as "0xff (255)...", has 13 characters, so the reserved space is
    // enough for any answer.
    out.Reserve(14);
    out.Append(QLatin1String("0x"));
    out.Hex(answer, 2, false);
    out.Append(QLatin1String(" ("));
    out.Decimal(answer);
    out.Append(QLatin1Char(')'));
    if (explained)
        out.Append(QLatin1String("..."));
}

// Every column but those of raw bit frames, which have forms of their own.
template <class Out>
void WriteColumn(Out& out, const DaliCommandEntry& entry, int column)
{
    // The frame column is tested before the frame type because every type has one; raw bit frames
    // come here for this column too.
    if (column == DaliEntryColumn::Entry) {
        WriteEntry(out, entry);
        return;
    }
    const int type = entry.frameType;
    // An answer has only a name and its byte to show, so its other columns stay empty here and the
    // command writers below never see it.
    if (type == BackwardFrame) {
        if (column == DaliEntryColumn::Name)
            out.Append(BackwardFrameName());
        else if (column == DaliEntryColumn::AdditionalData)
            WriteAnswerByte(out, quint8(entry.frameValue >> 24), false);
        return;
    }
    switch (column) {
    case DaliEntryColumn::Address:
        WriteAddress(out, entry, false);
        return;
    case DaliEntryColumn::Instance:
        if (type == Dali2Forward)
            WriteInstance(out, entry);
        return;
    case DaliEntryColumn::Name:
        WriteName(out, entry);
        return;
    case DaliEntryColumn::AdditionalData:
        WriteData(out, entry);
        return;
    case DaliEntryColumn::Timestamp:
        out.Append(FrameText::TimeText(entry.timestamp));
        return;
    case DaliEntryColumn::Line:
        out.Append(entry.DaliLogEntry::ColumnText(DaliEntryColumn::Line));
        return;
    case DaliEntryColumn::Extended:
        out.Append(QualityText(entry.timingQuality));
        return;
    default:
        return;
    }
}

} // namespace

bool IsPowerNotification(const DaliCommandEntry& entry)
{
    return entry.IsEvent() && EventFrame::IsPowerNotification(entry.frameValue);
}

bool IsManualConfiguration(const DaliCommandEntry& entry)
{
    return entry.IsEvent() && EventFrame::IsManualConfiguration(entry.frameValue);
}

// Manual configuration events count as reserved too: their instance column stays empty and,
// without a definition, their name reads RESERVED EVENT. Power notifications are ruled out first,
// whatever scheme their bits would spell.
bool IsReservedEvent(const DaliCommandEntry& entry)
{
    return entry.IsEvent() && !IsPowerNotification(entry)
        && (EventFrame::AddressScheme(entry.frameValue & 0xFFFFFF) == EventFrame::ReservedScheme
            || EventFrame::IsManualConfiguration(entry.frameValue));
}

// Gives the definitions that may explain the event's data, or none if the entry has no definition.
// When an event definition has instance type 0 and the frame names no instance type in either
// scheme, the type is unknown, so the generic candidates are returned and WriteEventData shows a
// block for each one with a pattern.
QVector<const Definitions::DaliCommand*> EventCandidates(const DaliCommandEntry& entry)
{
    const Definitions::DaliCommand* definition = entry.definition;
    if (!definition)
        return {};
    const quint32 frame = entry.frameValue;
    const bool generic = definition->instanceType == 0 && definition->ResolvedType() == Definitions::Event
        && EventFrame::AddressScheme(frame) != EventFrame::InstanceTypeAddressScheme
        && EventFrame::InstanceScheme(frame) != EventFrame::InstanceTypeScheme;
    if (generic && definition->table)
        return definition->Texts().genericCandidates;
    // The list with the definition itself comes ready from Texts; only a definition that is not an
    // event has its list built on the call.
    if (definition->ResolvedType() == Definitions::Event)
        return definition->Texts().ownCandidate;
    return {definition};
}

QString ColumnText(const DaliCommandEntry& entry, int column)
{
    // The frame column of a raw bit frame goes on to WriteColumn, since WriteEntry has a form for
    // it.
    if (entry.frameType == RawBits && column != DaliEntryColumn::Entry)
        return RawColumnText(entry, column);
    StringOut out;
    WriteColumn(out, entry, column);
    return out.text;
}

quint64 ColumnCharacters(const DaliCommandEntry& entry, int column)
{
    // Any rules nothing out, so a search then has to look at the text itself. The range test
    // depends on the order of DaliEntryColumn: a column moved past AdditionalData would no longer
    // get an exact set.
    if (entry.frameType == RawBits || column < DaliEntryColumn::Entry || column > DaliEntryColumn::AdditionalData)
        return TextCharacters::Any;
    CharactersOut out;
    WriteColumn(out, entry, column);
    return out.set;
}

// The array is taken by reference with its size, so an array of another length does not compile.
// The column number is the index.
void SearchedColumnCharacters(const DaliCommandEntry& entry, quint64 (&characters)[DaliEntryColumn::SearchedColumnCount])
{
    for (int column = 0; column < DaliEntryColumn::SearchedColumnCount; ++column)
        characters[column] = ColumnCharacters(entry, column);
}

QString CompactColumnText(const DaliCommandEntry& entry, int column, bool compact)
{
    // Answers and raw bits carry no address byte: their address column stays as the log shows it.
    const bool hasAddress = entry.frameType != BackwardFrame && entry.frameType != RawBits;
    // Only the address column has a compact form; other columns, and all of them when compact is
    // false, read as in the log.
    if (compact && column == DaliEntryColumn::Address && hasAddress)
        return AddressText(entry, true);
    return entry.ColumnText(column);
}

FrameAddress AddressOf(const DaliCommandEntry& entry)
{
    FrameAddress address;
    const int type = entry.frameType;
    const quint32 frame = entry.frameValue;
    if (type == BackwardFrame || type == RawBits)
        return address;
    if (entry.IsEvent()) {
        const quint32 event = frame & 0xFFFFFF;
        // Power notifications must be caught before the address scheme is read, because their
        // source lies in the low 13 bits and not in the scheme's field.
        if (EventFrame::IsPowerNotification(event)) {
            // the flags say which of the two source fields hold a value
            const bool groupValid = event & 0x1000;
            // Bit 0x40 marks the short address in bits 0 to 5 as valid, bit 0x1000 the group in
            // bits 7 to 11. Low bits of 0x1145 give short address 5 with lowest group 2. The short
            // address wins if both are valid, and -1 stands for no group; with neither flag the
            // address stays as it was created.
            if (event & 0x40) {
                address.kind = FrameAddress::ShortAddress;
                address.number = int(event & 0x3F);
                address.lowestGroup = groupValid ? int((event >> 7) & 0x1F) : -1;
            } else if (groupValid) {
                address.kind = FrameAddress::Group;
                address.number = int((event >> 7) & 0x1F);
            }
            return address;
        }
        // With bit 23 set only five bits belong to the source, because bit 22 is then part of the
        // scheme: 0xCA0000 shifted by 17 is 0x65, and the mask leaves 5. With bit 23 clear all six
        // bits count.
        const int source = int((event >> 17) & ((event & 0x800000) ? 0x1F : 0x3F));
        switch (EventFrame::AddressScheme(event)) {
        case EventFrame::ShortAddressScheme:
            address.kind = FrameAddress::ShortAddress;
            break;
        case EventFrame::DeviceGroupScheme:
            address.kind = FrameAddress::Group;
            break;
        case EventFrame::InstanceTypeAddressScheme:
            address.kind = FrameAddress::InstanceType;
            break;
        case EventFrame::InstanceGroupScheme:
            address.kind = FrameAddress::InstanceGroup;
            break;
        default:
            address.kind = FrameAddress::Reserved;
            return address;
        }
        address.number = source;
        return address;
    }
    const AddressByte byte = entry.GetAddressByte();
    switch (byte.GetType()) {
    case AddressByte::ShortAddress:
        address.kind = FrameAddress::ShortAddress;
        address.number = byte.Number();
        break;
    case AddressByte::Group:
        address.kind = FrameAddress::Group;
        address.number = byte.Number();
        break;
    // Broadcasts leave the switch without returning, so that the instance byte is still checked
    // below.
    case AddressByte::Broadcast:
        address.kind = FrameAddress::Broadcast;
        break;
    case AddressByte::BroadcastUnaddressed:
        address.kind = FrameAddress::BroadcastUnaddressed;
        break;
    // Returns before the check of the instance byte, because the second byte of a special command
    // is data and may have any value.
    case AddressByte::Special:
        address.kind = FrameAddress::Special;
        address.number = (type == Dali2Forward && byte.value == 0xC1) ? int((frame >> 8) & 0xFF)
                                                                       : byte.SpecialCommandNumber();
        return address;
    default:
        address.kind = FrameAddress::Reserved;
        return address;
    }
    // a reserved instance byte makes the whole 24-bit frame reserved
    if (type == Dali2Forward && InstanceByte::GetType(quint8(frame >> 8)) == InstanceByte::Reserved)
        address = FrameAddress{FrameAddress::Reserved, -1, -1};
    return address;
}

QString AddressText(const DaliCommandEntry& entry, bool compact)
{
    StringOut out;
    WriteAddress(out, entry, compact);
    return out.text;
}

QString InstanceText(const DaliCommandEntry& entry)
{
    StringOut out;
    WriteInstance(out, entry);
    return out.text;
}

QString NameText(const DaliCommandEntry& entry)
{
    StringOut out;
    WriteName(out, entry);
    return out.text;
}

// The tests run from the most specific reason to the general one, and the first that fits gives
// the text.
QString UnrecognizedText(const DaliCommandEntry& entry)
{
    if (IsReservedEvent(entry))
        return QObject::tr("Event of a reserved event scheme", "DaliCommandEntry");
    if (!entry.IsEvent() && AddressOf(entry).kind == FrameAddress::Reserved) {
        // AddressOf reports Reserved for a bad address byte and for a bad instance byte alike;
        // asking the address byte again tells which of the two it was.
        if (entry.GetAddressByte().GetType() == AddressByte::Invalid)
            return QObject::tr("Unrecognized command: reserved address byte", "DaliCommandEntry");
        return QObject::tr("Unrecognized command: reserved instance byte", "DaliCommandEntry");
    }
    if (entry.frameType == Dali2Forward && InstanceByte::IsFeature(quint8(entry.frameValue >> 8)))
        return QObject::tr("Unrecognized feature command", "DaliCommandEntry");
    return QObject::tr("Unrecognized command", "DaliCommandEntry");
}

// Calls WriteData directly, so the special forms for answers and raw bit frames are not applied;
// an entry without a definition gives "---".
QString DataText(const DaliCommandEntry& entry)
{
    StringOut out;
    WriteData(out, entry);
    return out.text;
}

QString BinaryText(const DaliCommandEntry& entry)
{
    return FrameText::BinaryText(entry.frameType, entry.frameValue, entry.RawBitCount(),
                                 entry.RawBitsValue());
}

QString AnswerByteText(quint8 answer, bool explained)
{
    StringOut out;
    WriteAnswerByte(out, answer, explained);
    return out.text;
}

// Must be asked with the same flag as AnswerByteText, or the dots are missing from the set or
// added needlessly. Answer 10 reads "0x0a (10)", so the set covers 0, x, a, 1, the space and the
// brackets.
quint64 AnswerByteCharacters(quint8 answer, bool explained)
{
    CharactersOut out;
    WriteAnswerByte(out, answer, explained);
    return out.set;
}

} // namespace DaliCommandEntryText
