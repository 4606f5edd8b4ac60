/*
 * Writes a rule tree to bytes and rebuilds it from bytes that may be cut or damaged. A rules file
 * starts with a magic string and the format version. That version decides which fields are
 * expected, so it has to be in place before the first rule is read, through ReadHeader or, for
 * data without a header, SetRuleVersion. A rule is stored as its own fields, a child count and
 * then its children in the same form. Readers and writers must keep one field order.
 */
#include "log/DaliRuleDataStream.h"

#include "log/DaliRule.h"

namespace {

// The fewest bytes one rule record takes in a given version: fixed fields, empty strings (their length
// word only), an empty line list, a preset colour and no children.
qint64 MinimumRecordSize(int version)
{
    // Comes to 66 bytes for version 1, 70 with the line count of version 2 and 71 with the regular
    // expression flag of version 3. A new field belongs here too; too large a sum would refuse
    // valid files.
    qint64 size = 4 + 4 + 1 + 1 + 10 * 4 + 4 + 4 + 4 + 4;
    if (version >= 2)
        size += 4;
    if (version >= 3)
        size += 1;
    return size;
}

} // namespace

DaliRuleDataStream::DaliRuleDataStream(QIODevice* device) : QDataStream(device) {}

DaliRuleDataStream::DaliRuleDataStream(QByteArray* data, QIODevice::OpenMode mode) : QDataStream(data, mode) {}

DaliRuleDataStream::DaliRuleDataStream(const QByteArray& data) : QDataStream(data) {}

DaliRuleDataStream::~DaliRuleDataStream() = default;

const QString& DaliRuleDataStream::Magic()
{
    static const QString magic = QStringLiteral("DaliRuleFile");
    return magic;
}

const QString& DaliRuleDataStream::RuleMimeType()
{
    static const QString format = QStringLiteral("zelvik.Tarvex.DaliRule");
    return format;
}

const QString& DaliRuleDataStream::RuleTypeMimeType()
{
    static const QString format = QStringLiteral("zelvik.Tarvex.DaliRuleType");
    return format;
}

int DaliRuleDataStream::ReadHeader()
{
    QString magic;
    *this >> magic;
    if (magic != Magic())
        return HeaderWrongMagic;
    qint32 version = 0;
    *this >> version;
    if (status() != Ok)
        return HeaderDamaged;
    if (version >= 4)
        return HeaderVersionTooNew;
    m_ruleVersion = version;
    return HeaderAccepted;
}

void DaliRuleDataStream::WriteHeader()
{
    *this << Magic() << qint32(m_ruleVersion);
}

bool DaliRuleDataStream::CheckCount(qint64 count, qint64 itemSize)
{
    if (status() != Ok)
        return false;
    const QIODevice* source = device();
    // Dividing the remaining bytes avoids the overflow a product could bring: with 141 bytes left
    // and 71 per rule, 141 / 71 = 1, so a count of 2 is refused before memory is reserved for it.
    // A count of 0 passes even at the end of the data.
    if (count < 0 || !source || count > source->bytesAvailable() / itemSize) {
        setStatus(ReadCorruptData);
        return false;
    }
    return true;
}

DaliRuleDataStream& operator<<(DaliRuleDataStream& stream, const DaliRuleConditions& c)
{
    stream << qint32(c.standards) << qint32(c.addressType) << qint32(c.address) << qint32(c.commandType)
           << qint32(c.command) << qint32(c.eDaliClassType) << qint32(c.eDaliClass) << qint32(c.instanceType)
           << qint32(c.instance) << qint32(c.featureType);
    if (stream.RuleVersion() >= 2) {
        stream << quint32(c.lines.size());
        for (int line : c.lines)
            stream << qint32(line);
    }
    stream << c.text;
    if (stream.RuleVersion() >= 3)
        stream << c.isRegularExpression;
    return stream;
}

// Reads into locals and assigns only at the end, so after a stream error c still holds what it
// held before.
DaliRuleDataStream& operator>>(DaliRuleDataStream& stream, DaliRuleConditions& c)
{
    qint32 numbers[10] = {};
    for (qint32& number : numbers)
        stream >> number;
    QList<int> lines;
    if (stream.RuleVersion() >= 2) {
        quint32 count = 0;
        stream >> count;
        if (stream.CheckCount(count, 4)) {
            lines.reserve(int(count));
            for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
                qint32 line = 0;
                stream >> line;
                lines.append(line);
            }
        }
    }
    QString text;
    stream >> text;
    bool isRegularExpression = false;
    if (stream.RuleVersion() >= 3)
        stream >> isRegularExpression;
    if (stream.status() != QDataStream::Ok)
        return stream;

    c = DaliRuleConditions();
    c.standards = numbers[0];
    c.addressType = numbers[1];
    c.address = numbers[2];
    c.commandType = numbers[3];
    c.command = numbers[4];
    c.eDaliClassType = numbers[5];
    c.eDaliClass = numbers[6];
    c.instanceType = numbers[7];
    c.instance = numbers[8];
    c.featureType = numbers[9];
    c.lines = lines;
    c.SetText(text);
    c.SetUseRegularExpression(isRegularExpression);
    return stream;
}

DaliRuleDataStream& operator<<(DaliRuleDataStream& stream, const DaliRule* rule)
{
    stream << qint32(rule->kind) << rule->name << rule->active << rule->inverted;
    stream << rule->conditions;
    stream << qint32(rule->action);
    stream << rule->markColor;
    stream << qint32(rule->children.size());
    for (const DaliRule* child : rule->children)
        stream << child;
    return stream;
}

DaliRuleDataStream& operator>>(DaliRuleDataStream& stream, DaliRule* rule)
{
    *rule = DaliRule();
    // The top rule is read at depth 0, so 64 nested levels pass and a node on the 65th marks the
    // stream damaged; this bounds the recursion.
    if (stream.m_depth >= DaliRuleDataStream::MaxDepth) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }

    qint32 kind = 0;
    QString name;
    bool active = true;
    bool inverted = false;
    stream >> kind >> name >> active >> inverted;
    stream >> rule->conditions;
    qint32 action = 0;
    stream >> action;
    stream >> rule->markColor;
    rule->action = action;
    if (stream.status() != QDataStream::Ok)
        return stream;

    rule->kind = kind;
    rule->name = name;
    rule->active = active;
    rule->inverted = inverted;
    qint32 count = 0;
    stream >> count;
    if (!stream.CheckCount(count, MinimumRecordSize(stream.RuleVersion())))
        return stream;
    // The children are checked against the kind below, so a default node that has some is made a
    // container first.
    if (rule->kind == DaliRule::Default && count > 0)
        rule->kind = DaliRule::Container;

    ++stream.m_depth;
    for (qint32 i = 0; i < count; ++i) {
        // Owns the child until it is appended: one that is cut or not allowed here is freed with
        // its subtree. A refused child has still been read in full, which leaves the stream at its
        // next sibling.
        DaliRule::OwnedTree child(new DaliRule(rule));
        stream >> child.get();
        // The nested read begins by assigning a fresh DaliRule over the child, so the parent is
        // set after it.
        child->parent = rule;
        if (stream.status() != QDataStream::Ok)
            break;
        // A kind this node cannot hold (a container below an ALL rule) is left out.
        if (rule->CanContain(child->kind))
            rule->AppendChild(child.release());
    }
    --stream.m_depth;
    return stream;
}
