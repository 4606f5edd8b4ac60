/*
 * Turns one record of the definition files into display names, a bit layout, a type and a table
 * key. Most fields stay as text, where a decimal number means a fixed byte and other text a
 * pattern, and the methods interpret them on each call. The parameter list is built by the full
 * constructor and the column texts on first use, in a holder that threads share. Later changes to
 * the fields reach neither of them.
 */
#include "telegram/DaliCommand.h"

#include "telegram/BitPattern.h"
#include "telegram/DaliCommandTexts.h"

#include <limits>

namespace Definitions {

namespace {

// Gives -1 for whatever is not one fixed number: a pattern, an empty text, or digits too large for
// an int. "163" gives 163, "YAAAAAA1" gives -1.
int DecimalOrAbsent(const QString& text)
{
    bool ok = false;
    const uint value = IsDecimalText(text) ? text.toUInt(&ok) : 0;
    return (ok && value <= uint(std::numeric_limits<int>::max())) ? int(value) : -1;
}

QString BitString(const QString& text)
{
    // Digits are tested before the length, so that "5" becomes 00000101 and not eight fives; "163"
    // becomes 10100011.
    if (IsDecimalText(text))
        return QString::number(text.toUInt(), 2).rightJustified(8, QLatin1Char('0')) + QLatin1Char(' ');
    if (text.size() == 1)
        return QString(8, text.at(0)) + QLatin1Char(' ');
    return text + QLatin1Char(' ');
}

const QLatin1String fullAddressPrefix("YAAAAAA");

} // namespace

DaliCommand::DaliCommand(const QString& name, const QString& name2, const QString& formatName,
                         const QString& formatName2, const QString& address, const QString& command, int number,
                         const QString& instance, int instanceType, const QString& description,
                         CommandGroup* group, int type, int base, int standard, BytePattern* answerPattern,
                         BytePattern* dtrPattern, BytePattern* dtr1Pattern, BytePattern* dtr2Pattern,
                         BytePattern* commandPattern, BytePattern* addressPattern, BytePattern* op2Pattern,
                         BytePattern* op3Pattern, const QString& params, const QString& op2, const QString& op3)
    : name(name), name2(name2), formatName(formatName), formatName2(formatName2), address(address),
      command(command), number(number), instance(instance), base(base), description(description), type(type),
      standard(standard), group(group), commandPattern(commandPattern), addressPattern(addressPattern),
      op2Pattern(op2Pattern), op3Pattern(op3Pattern), answerPattern(answerPattern), dtrPattern(dtrPattern),
      dtr1Pattern(dtr1Pattern), dtr2Pattern(dtr2Pattern), instanceType(instanceType), params(params), op2(op2),
      op3(op3)
{
    // Build receives the record itself, so it runs in the body, when the fields it may read are
    // set.
    parameterList = ParameterList::Build(*this);
}

DaliCommand::DaliCommand(const QString& name, const QString& description, CommandGroup* group,
                         BytePattern* infoPattern, int instanceType)
    : name(name), number(0), description(description), type(Event), standard(Standard::Dali103), group(group),
      infoPattern(infoPattern), instanceType(instanceType)
{
}

DaliCommandTextsHolder& DaliCommandTextsHolder::operator=(const DaliCommandTextsHolder&)
{
    // The old texts belong to the old field values, so they are dropped, even on self-assignment,
    // and Get makes new ones. References that Get returned before are invalid from here on.
    delete m_texts.exchange(nullptr);
    return *this;
}

DaliCommandTextsHolder::~DaliCommandTextsHolder()
{
    delete m_texts.load();
}

const DaliCommandTexts& DaliCommandTextsHolder::Get(const DaliCommand& command) const
{
    // This acquire load pairs with the release in the exchange below: a thread that sees the
    // pointer also sees the finished texts.
    if (const DaliCommandTexts* texts = m_texts.load(std::memory_order_acquire))
        return *texts;
    auto made = std::make_unique<DaliCommandTexts>(command);
    const DaliCommandTexts* expected = nullptr;
    // The exchange succeeds only while the pointer is still null, and the holder then owns the
    // object. On failure expected receives the pointer already published, and made deletes the
    // unused copy.
    if (m_texts.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel, std::memory_order_acquire))
        return *made.release();
    // Another thread published its own meanwhile; this one's copy goes.
    return *expected;
}

QString DaliCommand::DisplayName(bool alternative) const
{
    // Formatted from the record's fields on each call: cheap, and safe for the filter workers.
    QString format = (alternative && !formatName2.isEmpty()) ? formatName2 : formatName;
    // The alternative name falls back from formatName2 to formatName, then name2, then name, so
    // name2 counts only where both formats are empty.
    if (format.isEmpty())
        return (alternative && !name2.isEmpty()) ? name2 : name;
    const QString percentOne = QStringLiteral("%1");
    // %i stands for the number itself and %1 for its distance from base: with number 18 and base
    // 16 they give 18 and 2. In a format that has both, both become 18.
    if (format.contains(QLatin1String("%i"))) {
        format.replace(QLatin1String("%i"), percentOne);
        return format.replace(percentOne, QString::number(number));
    }
    return format.replace(percentOne, QString::number(number - base));
}

QString DaliCommand::NameWithParameters(bool html) const
{
    QString suffix;
    if (parameterList) {
        QStringList tokens;
        for (const ParameterReference& reference : parameterList->references)
            tokens << reference.token;
        const QString joined = tokens.join(parameterList->separate ? QStringLiteral(", ") : QStringLiteral(":"));
        suffix = html ? QStringLiteral(" (<i>%1</i>)").arg(joined) : QStringLiteral(" (%1)").arg(joined);
    }
    // Both texts go in through one arg call, so a marker such as %2 inside the name is not
    // replaced by the suffix.
    return html ? QStringLiteral("<b>%1</b>%2").arg(DisplayName(false), suffix) : DisplayName(false) + suffix;
}

QString DaliCommand::BitPattern() const
{
    QString text;
    if (standard == Standard::EDali) {
        text += QLatin1String("EEEE");
        const QString classText = group ? group->classOrInstance : QString();
        // The class takes four bits, so higher bits of a number are cut off: 5 gives EEEE0101 and
        // 17 gives EEEE0001. Without a group the class stays variable, as CCCC.
        if (IsDecimalText(classText))
            text += QString::number(classText.toUInt() & 0x0F, 2).rightJustified(4, QLatin1Char('0')) +
                    QLatin1Char(' ');
        else if (classText == QLatin1String("all"))
            text += QLatin1String("1111 ");
        else
            text += QLatin1String("CCCC ");
    }
    if (address.startsWith(fullAddressPrefix))
        text += address + QLatin1Char(' ');
    else
        text += BitString(address);
    if (standard == Standard::Dali103) {
        if (instance == QLatin1String("instance"))
            text += QLatin1String("IIIIIIII ");
        else if (instance == QLatin1String("feature"))
            text += QLatin1String("FFFFFFFF ");
        else
            text += BitString(instance);
    } else if (standard == Standard::EDali) {
        text += QLatin1String("R ");
    }
    text += BitString(command);
    if (standard == Standard::Dali105)
        text += BitString(op2) + BitString(op3);
    return text;
}

int DaliCommand::Namespace() const
{
    // The type has to be tested first: the event constructor leaves instance empty, which would
    // otherwise end in index 0.
    if (type == Event)
        return 3;
    if (IsDecimalText(instance) && instance.toUInt() == 254)
        return 0;
    if (instance == QLatin1String("instance"))
        return 1;
    if (instance == QLatin1String("feature"))
        return 2;
    return 0;
}

int DaliCommand::Op2Value() const
{
    return DecimalOrAbsent(op2);
}

int DaliCommand::Op3Value() const
{
    return DecimalOrAbsent(op3);
}

CommandType DaliCommand::ResolvedType() const
{
    if (type != Unknown)
        return CommandType(type);
    // A record with neither a type nor a group stays Unknown.
    return group ? CommandType(group->type) : Unknown;
}

quint32 DaliCommand::Key() const
{
    switch (standard) {
    case Standard::Dali103:
        // 0 is a valid event information value, which is why an absent one is -1 and the test
        // includes 0.
        if (type == Event)
            return eventInfo >= 0 ? CommandKey::ForEvent(instanceType, eventInfo) : CommandKey::ForEvent(instanceType);
        // An address, command or instance given as a pattern enters the key as -1.
        return CommandKey(DecimalOrAbsent(address), DecimalOrAbsent(command), DecimalOrAbsent(instance));
    case Standard::Dali105:
        // op2 takes the place that the instance has in DALI-2 keys; op3 has no part in the key.
        return CommandKey(DecimalOrAbsent(address), DecimalOrAbsent(command), DecimalOrAbsent(op2));
    default:
        return quint32(number);
    }
}

} // namespace Definitions
