/*
 * Holds one bus frame as a number with its type and answers questions about it from the bits. The
 * constructors put the bytes of each frame kind at fixed positions, and the address, event and raw
 * bit methods depend on them. Column texts, tooltips and most icons come from helper classes that
 * are handed the entry. Settling time is virtual, so a derived kind supplies its measurement and
 * the classification and answer window test here work on it unchanged.
 */
#include "telegram/DaliCommandEntry.h"

#include "telegram/DaliCommand.h"
#include "telegram/DaliCommandEntryText.h"
#include "telegram/DaliCommandEntryToolTip.h"
#include "telegram/DaliQuerySequenceEntry.h"
#include "telegram/DaliSettlingTimeClass.h"
#include "telegram/EDaliClassByte.h"
#include "telegram/IconProvider.h"
#include "telegram/ParameterBlockHtml.h"
#include "telegram/TextCharacters.h"

#include <QObject>

#include <typeinfo>
#include <QStringList>

DaliCommandEntry::DaliCommandEntry(quint32 value, int type, const QDateTime& time)
    : DaliLogEntry(time), frameType(type)
{
    // An answer of 0x1F is kept as 0x1F000000, and a DSI level of 0x80 as 0xFE80.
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

// The class byte goes above the address byte, so address and opcode sit at the same bits as in a
// 16-bit frame and GetAddressByte needs no case for eDALI.
DaliCommandEntry::DaliCommandEntry(quint8 addressByte, quint8 opcode, quint8 classByte, const QDateTime& time)
    : DaliLogEntry(time), frameValue(quint32(classByte) << 16 | quint32(addressByte) << 8 | opcode),
      frameType(EDaliForward)
{
}

DaliCommandEntry::DaliCommandEntry(const quint8* bytes, quint8 count, const QDateTime& time)
    : DaliLogEntry(time), bitCount(quint8(qMin(int(count), MaxRawBits))), frameType(RawBits)
{
    // Rounds up to whole bytes: 17 bits take 3 bytes. The cut to 40 bits limits this to 5, so
    // extraByte is written at most once. A null pointer leaves the bytes 0 but keeps the bit
    // count.
    const int byteCount = (bitCount + 7) / 8;
    for (int i = 0; bytes && i < byteCount; ++i) {
        if (i < 4)
            frameValue |= quint32(bytes[i]) << (8 * i);
        else
            extraByte = bytes[i];
    }
}

// The fields are listed by hand, so a new field has to be added here as well, or Clone loses it.
DaliCommandEntry::DaliCommandEntry(const DaliCommandEntry& other)
    : DaliLogEntry(other), extraByte(other.extraByte), bitCount(other.bitCount), timingQuality(other.timingQuality),
      frameValue(other.frameValue), frameType(other.frameType), definition(other.definition),
      customCommand(other.customCommand), iconPixmap(other.iconPixmap)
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
    return DaliCommandEntryToolTip::ToolTip(*this, index);
}

const QPixmap& DaliCommandEntry::Pixmap(const QModelIndex& index) const
{
    return DaliCommandEntryToolTip::Pixmap(*this, index);
}

QString DaliCommandEntry::CompactColumnText(int column, bool compact) const
{
    return DaliCommandEntryText::CompactColumnText(*this, column, compact);
}

QString DaliCommandEntry::ColumnText(int column) const
{
    return DaliCommandEntryText::ColumnText(*this, column);
}

// The exact type is compared because a dynamic_cast would also accept derived kinds. For those the
// answer is Any, unless they override this and use OwnColumnCharacters.
quint64 DaliCommandEntry::ColumnCharacters(int column) const
{
    // A kind of its own may override ColumnText without knowing of this.
    return typeid(*this) == typeid(DaliCommandEntry) ? OwnColumnCharacters(column) : TextCharacters::Any;
}

void DaliCommandEntry::SearchedColumnCharacters(quint64 (&characters)[DaliEntryColumn::SearchedColumnCount]) const
{
    if (typeid(*this) == typeid(DaliCommandEntry))
        DaliCommandEntryText::SearchedColumnCharacters(*this, characters);
    else
        DaliLogEntry::SearchedColumnCharacters(characters);
}

quint64 DaliCommandEntry::OwnColumnCharacters(int column) const
{
    return DaliCommandEntryText::ColumnCharacters(*this, column);
}

QString DaliCommandEntry::ColumnToolTip(int column) const
{
    return DaliCommandEntryToolTip::ColumnToolTip(*this, column);
}

const QPixmap& DaliCommandEntry::ColumnPixmap(int column) const
{
    if (column == DaliEntryColumn::Extended)
        return QualityPixmap();
    return DaliCommandEntryToolTip::ColumnPixmap(*this, column);
}

QString DaliCommandEntry::ColumnIconPath(int column) const
{
    return DaliCommandEntryToolTip::ColumnIconPath(*this, column);
}

const QPixmap& DaliCommandEntry::QualityPixmap() const
{
    // An entry without a grade of its own shows nothing here, even when its children have grades.
    if (timingQuality == QualityNone)
        return IconProvider::NullPixmap();
    if (children.isEmpty())
        return IconProvider::Instance().Pixmap(QualityIconPath(timingQuality));
    // The entry's own grade comes first, then those of its graded command children in order. A
    // good frame with a bad child gives the green path, a semicolon and the red path.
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
    // The call is virtual, so a derived kind only has to override SettlingTime to be classified. 0
    // means unknown and must not reach ClassifySettlingTime as if it were a very short time.
    const int settlingTime = SettlingTime();
    return settlingTime == 0 ? NoSettlingTime : ClassifySettlingTime(quint32(settlingTime));
}

std::unique_ptr<DaliQuerySequenceEntry> DaliCommandEntry::CreateQuerySequence(const DaliLogEntry* answer) const
{
    return std::make_unique<DaliQuerySequenceEntry>(*this, answer, timestamp);
}

DaliQuerySequenceEntry* DaliCommandEntry::BecomeQuerySequence()
{
    // The new sequence is built from copy, since the storage at the given address is that of the
    // entry being replaced. The answer is null because the caller adds it afterwards as a child.
    return RebuildAsQuerySequence<DaliQuerySequenceEntry>(this, [](void* at, const DaliCommandEntry& copy) {
        return new (at) DaliQuerySequenceEntry(copy, nullptr, copy.timestamp);
    });
}

AddressByte DaliCommandEntry::GetAddressByte() const
{
    // The cast to quint8 drops what lies above the address byte. The DALI frame 0xFF90 gives 0xFF,
    // and the DALI-2 frame 0x03FE1E, shifted by 16, gives 0x03.
    int shift = 8;
    if (frameType == Dali2Forward)
        shift = 16;
    else if (frameType == DaliFwForward)
        shift = 24;
    return AddressByte(quint8(frameValue >> shift), frameType != Dali2Forward);
}

bool DaliCommandEntry::IsEvent() const
{
    // Bit 16 is the lowest bit of the DALI-2 address byte: 0x02 there marks an event, 0x03 a
    // command.
    return frameType == Dali2Forward && ((frameValue >> 16) & 1) == 0;
}

bool DaliCommandEntry::IsEDaliControlTypeBroadcast() const
{
    // The frame type has to be checked first, since in a DALI-2 frame the same bits hold the
    // address byte.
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
    // Bits are taken from the top of each byte, and those beyond the count are ignored. Bytes 0xA5
    // and 0x80 with 9 bits give 101001011, which is 0x14B.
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
    // Only the first child is compared, and it has to match in both frame type and value. A child
    // that is not a command entry gives false.
    const auto* first = dynamic_cast<const DaliCommandEntry*>(children.first());
    return first && first->frameType == frameType && first->frameValue == frameValue;
}

QString DaliCommandEntry::FrameTypeName(int type)
{
    switch (type) {
    case DaliForward:
        // The second argument of tr is a disambiguation, not the context, so translations are
        // found under QObject with this text and have to keep both.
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
    // RawBits has no name and ends here too, with an empty text.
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
    // The leading colons select the free function; without them the name would find this method,
    // which would call itself without end.
    return ::ParameterBlockHtml(value, pattern, prefix);
}
