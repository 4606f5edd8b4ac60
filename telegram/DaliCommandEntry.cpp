#include "telegram/DaliCommandEntry.h"

#include "telegram/BitPattern.h"
#include "telegram/DaliCommand.h"
#include "telegram/DaliQuerySequenceEntry.h"
#include "telegram/DaliSettlingTimeClass.h"
#include "telegram/EDaliClassByte.h"
#include "telegram/HexText.h"
#include "telegram/IconProvider.h"

#include <QObject>
#include <QStringList>

DaliCommandEntry::DaliCommandEntry(quint32 value, int type, const QDateTime& time)
    : DaliLogEntry(time), frameType(type)
{
    if (type == BackwardFrame)
        frameValue = value << 24;
    else if (type == DsiFrame)
        frameValue = value | 0xFE00;
    else
        frameValue = value;
}

DaliCommandEntry::DaliCommandEntry(quint8 addressByte, quint8 opcode, const QDateTime& time)
    : DaliLogEntry(time), frameValue(quint32(addressByte) << 8 | opcode), frameType(DaliForward)
{
}

DaliCommandEntry::DaliCommandEntry(quint8 addressByte, quint8 opcode, quint8 classByte, const QDateTime& time)
    : DaliLogEntry(time), frameValue(quint32(classByte) << 16 | quint32(addressByte) << 8 | opcode),
      frameType(EDaliForward)
{
}

DaliCommandEntry::DaliCommandEntry(const quint8* bytes, quint8 count, const QDateTime& time)
    : DaliLogEntry(time), bitCount(quint8(qMin(int(count), MaxRawBits))), frameType(RawBits)
{
    const int byteCount = (bitCount + 7) / 8;
    for (int i = 0; bytes && i < byteCount; ++i) {
        if (i < 4)
            frameValue |= quint32(bytes[i]) << (8 * i);
        else
            extraByte = bytes[i];
    }
}

DaliCommandEntry::DaliCommandEntry(const DaliCommandEntry& other)
    : DaliLogEntry(other), frameValue(other.frameValue), extraByte(other.extraByte), bitCount(other.bitCount),
      frameType(other.frameType), definition(other.definition), customCommand(other.customCommand),
      iconPixmap(other.iconPixmap), timingQuality(other.timingQuality)
{
    for (int i = 0; i < 3; ++i)
        dtrValues[i] = other.dtrValues[i];
}

DaliCommandEntry::~DaliCommandEntry() = default;

bool DaliCommandEntry::IsCommand() const
{
    return true;
}

QString DaliCommandEntry::ToolTip(const QModelIndex& index) const
{
    return DaliLogEntry::ToolTip(index);
}

const QPixmap& DaliCommandEntry::Pixmap(const QModelIndex& index) const
{
    return DaliLogEntry::Pixmap(index);
}

QString DaliCommandEntry::CompactColumnText(int column, bool) const
{
    return ColumnText(column);
}

QString DaliCommandEntry::ColumnText(int column) const
{
    if (column == DaliEntryColumn::Entry)
        return EntryText();
    if (frameType == BackwardFrame)
        return BackwardColumnText(column);
    if (frameType == RawBits)
        return RawColumnText(column);
    switch (column) {
    case DaliEntryColumn::Timestamp:
    case DaliEntryColumn::Line:
        return DaliLogEntry::ColumnText(column);
    case DaliEntryColumn::Extended:
        switch (timingQuality) {
        case QualityGood:
            return QStringLiteral("Good timing");
        case QualityGreyArea:
            return QStringLiteral("Grey area");
        case QualityBad:
            return QStringLiteral("Bad");
        default:
            return QStringLiteral("---");
        }
    default:
        return column > DaliEntryColumn::Extended ? QString() : QStringLiteral("---");
    }
}

QString DaliCommandEntry::EntryText() const
{
    switch (frameType) {
    case DsiFrame:
        return HexText(quint8(frameValue), 2);
    case BackwardFrame:
        return HexText(quint8(frameValue >> 24), 2);
    case RawBits:
        if (!customCommand)
            return QObject::tr("Not DALI", "DaliCommandEntry");
        return QObject::tr("(%1) %2", "DaliCommandEntry")
            .arg(QString::number(RawBitCount()), HexText(RawBitsValue(), RawBitCount() / 4));
    case DaliForward:
        return HexText(frameValue, 4);
    default:
        return HexText(frameValue, 6);
    }
}

QString DaliCommandEntry::BackwardColumnText(int column) const
{
    const int answer = quint8(frameValue >> 24);
    switch (column) {
    case DaliEntryColumn::Name:
        return QObject::tr("Backward frame", "DaliCommandEntry");
    case DaliEntryColumn::AdditionalData:
        return QStringLiteral("0x%1 (%2)").arg(answer, 2, 16, QLatin1Char('0')).arg(answer);
    default:
        return QString();
    }
}

QString DaliCommandEntry::RawColumnText(int column) const
{
    switch (column) {
    case DaliEntryColumn::Name:
        return customCommand ? customCommand->name : QObject::tr("Invalid number of bits", "DaliCommandEntry");
    case DaliEntryColumn::AdditionalData: {
        if (!customCommand || !customCommand->definition)
            return QStringLiteral("---");
        QString text;
        const QList<VariableRun> runs = VariableRuns(customCommand->definition->pattern, RawBitsValue());
        for (const VariableRun& run : runs)
            text += QStringLiteral("%1=%2 ").arg(run.letter, HexText(run.value, 0));
        return text;
    }
    case DaliEntryColumn::Timestamp:
    case DaliEntryColumn::Line:
        return DaliLogEntry::ColumnText(column);
    default:
        return QStringLiteral("---");
    }
}

QString DaliCommandEntry::ColumnToolTip(int) const
{
    return QString();
}

const QPixmap& DaliCommandEntry::ColumnPixmap(int column) const
{
    if (column == DaliEntryColumn::Extended)
        return QualityPixmap();
    return IconProvider::NullPixmap();
}

QString DaliCommandEntry::ColumnIconPath(int) const
{
    return QString();
}

const QPixmap& DaliCommandEntry::QualityPixmap() const
{
    if (timingQuality == QualityNone)
        return IconProvider::NullPixmap();
    if (children.isEmpty())
        return IconProvider::Instance().Pixmap(QualityIconPath(timingQuality));
    QStringList paths(QualityIconPath(timingQuality));
    for (const DaliLogEntry* child : children) {
        const auto* command = dynamic_cast<const DaliCommandEntry*>(child);
        if (command && command->timingQuality != QualityNone)
            paths << QualityIconPath(command->timingQuality);
    }
    return IconProvider::Instance().CompositePixmap(paths.join(QLatin1Char(';')), true);
}

DaliLogEntry* DaliCommandEntry::Clone() const
{
    return new DaliCommandEntry(*this);
}

ProviderSpecificData* DaliCommandEntry::ProviderData() const
{
    return nullptr;
}

int DaliCommandEntry::SettlingTime() const
{
    return 0;
}

int DaliCommandEntry::SettlingTimeClass() const
{
    const int settlingTime = SettlingTime();
    return settlingTime == 0 ? NoSettlingTime : ClassifySettlingTime(quint32(settlingTime));
}

std::unique_ptr<DaliQuerySequenceEntry> DaliCommandEntry::CreateQuerySequence(const DaliLogEntry* answer) const
{
    return std::make_unique<DaliQuerySequenceEntry>(*this, answer, QDateTime::currentDateTime());
}

AddressByte DaliCommandEntry::GetAddressByte() const
{
    int shift = 8;
    if (frameType == Dali2Forward)
        shift = 16;
    else if (frameType == DaliFwForward)
        shift = 24;
    return AddressByte(quint8(frameValue >> shift), frameType != Dali2Forward);
}

bool DaliCommandEntry::IsEvent() const
{
    return frameType == Dali2Forward && ((frameValue >> 16) & 1) == 0;
}

bool DaliCommandEntry::IsEDaliControlTypeBroadcast() const
{
    return frameType == EDaliForward && EDaliClassByte::ClassKind(quint8(frameValue >> 16)) == 1;
}

quint8 DaliCommandEntry::RawByte(int index) const
{
    if (index >= 0 && index < 4)
        return quint8(frameValue >> (8 * index));
    return index == 4 ? extraByte : 0;
}

int DaliCommandEntry::RawBitCount() const
{
    // bitCount is a public field; a reader that sets it directly still cannot read past the frame
    return qMin(int(bitCount), MaxRawBits);
}

quint64 DaliCommandEntry::RawBitsValue() const
{
    quint64 value = 0;
    const int count = RawBitCount();
    for (int i = 0; i < count; ++i)
        value = (value << 1) | ((RawByte(i / 8) >> (7 - i % 8)) & 1);
    return value;
}

bool DaliCommandEntry::IsAnswerWindowError() const
{
    const int settlingClass = SettlingTimeClass();
    return settlingClass == BelowBwf || settlingClass == Bwf;
}

bool DaliCommandEntry::IsReceivedTwice() const
{
    if (!definition)
        return false;
    const int type = definition->ResolvedType();
    if (type != Definitions::Twice && type != Definitions::DoubleQuery)
        return false;
    if (children.isEmpty())
        return false;
    const auto* first = dynamic_cast<const DaliCommandEntry*>(children.first());
    return first && first->frameType == frameType && first->frameValue == frameValue;
}

QString DaliCommandEntry::FrameTypeName(int type)
{
    switch (type) {
    case DaliForward:
        return QObject::tr("DALI", "DaliCommandEntry");
    case EDaliForward:
        return QObject::tr("eD", "DaliCommandEntry");
    case BackwardFrame:
        return QObject::tr("BWF", "DaliCommandEntry");
    case DsiFrame:
        return QObject::tr("DSI", "DaliCommandEntry");
    case Dali2Forward:
        return QObject::tr("DALI 2", "DaliCommandEntry");
    case InvalidFrame:
        return QObject::tr("Error", "DaliCommandEntry");
    case DaliFwForward:
        return QObject::tr("DALI FW", "DaliCommandEntry");
    default:
        return QString();
    }
}

QString DaliCommandEntry::QualityIconPath(int quality)
{
    switch (quality) {
    case QualityGood:
        return QStringLiteral(":/Entries/QualityGreen");
    case QualityGreyArea:
        return QStringLiteral(":/Entries/QualityOrange");
    case QualityBad:
        return QStringLiteral(":/Entries/QualityRed");
    default:
        return QString();
    }
}

QString DaliCommandEntry::ParameterBlockHtml(quint64 value, const Definitions::BytePattern* pattern,
                                             const QString& prefix)
{
    if (!pattern)
        return QString();
    QString html = prefix;
    if (!pattern->name.isEmpty())
        html += QStringLiteral("<b>%1</b>:<br/>").arg(pattern->name);
    const QList<VariableRun> runs = VariableRuns(pattern->pattern, value);
    for (const VariableRun& run : runs) {
        const Definitions::Parameter* parameter = nullptr;
        for (const Definitions::Parameter* candidate : pattern->parameters) {
            if (candidate && candidate->var == run.letter) {
                parameter = candidate;
                break;
            }
        }
        if (!parameter)
            continue;
        const Definitions::ParameterValue* named = nullptr;
        for (const Definitions::ParameterValue* candidate : parameter->values) {
            if (candidate && candidate->value == run.value) {
                named = candidate;
                break;
            }
        }
        if (named)
            html += QStringLiteral("%1: %2 (%3)<br/>").arg(parameter->name, named->name, QString::number(run.value));
        else
            html += QStringLiteral("%1: %2 (%3)<br/>")
                        .arg(parameter->name, QString::number(run.value), HexText(run.value, 0));
    }
    return html;
}
