#pragma once

#include "telegram/AddressByte.h"
#include "telegram/DaliLogEntry.h"

#include <memory>

class DaliQuerySequenceEntry;
class ProviderSpecificData;

namespace Definitions {
class DaliCommand;
struct BytePattern;
struct CustomCommand;
} // namespace Definitions

// The kind of a frame; also the send kind of the providers and the type code of a command record in a
// log file.
enum DaliFrameType {
    DaliForward = 0,   // 16 bits: address byte, opcode
    EDaliForward = 1,  // 24 bits: class byte, address byte, opcode
    BackwardFrame = 2, // 8 bits, kept in bits 31..24
    DsiFrame = 3,      // 0xFE00 plus the level
    Dali2Forward = 4,  // 24 bits: address byte, instance byte, opcode
    InvalidFrame = 5,  // reported as not valid by the interface
    RawBits = 6,       // up to 40 raw bits
    DaliFwForward = 7  // 32 bits: address byte and three command bytes
};

// The spacing grade that the interface gives a frame.
enum DaliTimingQuality { QualityNone = 0, QualityGood = 1, QualityGreyArea = 2, QualityBad = 3 };

// The log entry of one frame seen on or sent to the bus, with what the definitions made of it.
//
// A raw bit frame keeps its bytes in frameValue and extraByte: raw byte i (i < 4) is bits 8i to 8i + 7 of
// frameValue (its memory order on this little-endian platform), byte 4 is extraByte; the first received
// bit is the most significant bit of byte 0.
class DaliCommandEntry : public DaliLogEntry
{
public:
    static constexpr int MaxRawBits = 40;

    // Backward frames move the answer byte to bits 31..24; DSI frames get 0xFE00 set.
    DaliCommandEntry(quint32 value, int frameType, const QDateTime& time);
    // A 16-bit DALI forward frame.
    DaliCommandEntry(quint8 addressByte, quint8 opcode, const QDateTime& time);
    // An eDALI forward frame.
    DaliCommandEntry(quint8 addressByte, quint8 opcode, quint8 classByte, const QDateTime& time);
    // A raw bit frame. A bit count above 40 is cut to 40, so a log record can never write past the frame.
    DaliCommandEntry(const quint8* bytes, quint8 bitCount, const QDateTime& time);
    // Every field but the icon path, which starts empty.
    DaliCommandEntry(const DaliCommandEntry& other);

    ~DaliCommandEntry() override;
    bool IsCommand() const override;
    QString ToolTip(const QModelIndex& index) const override;
    const QPixmap& Pixmap(const QModelIndex& index) const override;
    QString CompactColumnText(int column, bool compact) const override;
    QString ColumnText(int column) const override;
    QString ColumnToolTip(int column) const override;
    const QPixmap& ColumnPixmap(int column) const override;
    QString ColumnIconPath(int column) const override;
    // Answers only for a plain command entry; kinds that keep its texts answer through
    // OwnColumnCharacters.
    quint64 ColumnCharacters(int column) const override;
    // All at once for a plain command entry; each through ColumnCharacters for the other kinds.
    void SearchedColumnCharacters(quint64 (&characters)[DaliEntryColumn::SearchedColumnCount]) const override;
    // A plain DaliCommandEntry copy, whatever the kind.
    DaliLogEntry* Clone() const override;
    // The provider's own data; null here, the provider-specific kinds return theirs.
    virtual ProviderSpecificData* ProviderData() const;
    // Microseconds since the previous frame; 0 when unknown. The provider-specific kinds answer from
    // their data.
    virtual int SettlingTime() const;
    // A DaliSettlingTimeClass; NoSettlingTime without a measurement.
    virtual int SettlingTimeClass() const;
    // The query sequence of this forward frame and its answer: always a new object that the caller owns
    // and puts in place of this entry. The provider-specific kinds build their own kind with a copy of
    // their data.
    virtual std::unique_ptr<DaliQuerySequenceEntry> CreateQuerySequence(const DaliLogEntry* answer) const;
    // Turns this heap entry, a forward frame, into its query sequence in its own storage, so that every
    // pointer and index to it stays valid and reads the sequence; the answer is then added as a child by
    // the caller. The entry keeps its children, parent, icon path and filter state, and the
    // provider-specific kinds their data. Null, and nothing changed, for a kind of its own that does not
    // say how.
    virtual DaliQuerySequenceEntry* BecomeQuerySequence();

    AddressByte GetAddressByte() const;
    bool IsEvent() const;
    bool IsEDaliControlTypeBroadcast() const;
    // The bits of a raw frame as a number, first bit most significant.
    quint64 RawBitsValue() const;
    bool IsAnswerWindowError() const;
    // A configuration command or double query that arrived twice and was grouped.
    bool IsReceivedTwice() const;

    // Raw bit frames: byte 0 to 4 of the frame, and the bit count as far as the frame can hold it.
    quint8 RawByte(int index) const;
    int RawBitCount() const;

    static QString FrameTypeName(int frameType);
    static QString QualityIconPath(int quality);
    // The variables of a byte pattern for a value, as HTML, for the tooltips.
    static QString ParameterBlockHtml(quint64 value, const Definitions::BytePattern* pattern,
                                      const QString& prefix);

    // The small fields first: three of them fill the end of the log entry's last word, the others the
    // word with the frame value.
    quint8 extraByte = 0;
    quint8 bitCount = 0;
    quint8 timingQuality = QualityNone; // a DaliTimingQuality
    quint32 frameValue = 0;
    quint8 dtrValues[3] = {0, 0, 0}; // DTR0 to DTR2 of the line when the command was logged
    qint8 frameType = DaliForward;      // a DaliFrameType
    const Definitions::DaliCommand* definition = nullptr;       // not owned
    const Definitions::CustomCommand* customCommand = nullptr; // not owned
    const QPixmap* iconPixmap = nullptr;                       // not owned
    QString iconPath;

protected:
    // The characters of this class's own ColumnText.
    quint64 OwnColumnCharacters(int column) const;
    // The quality pixmap of this entry and its command children, side by side.
    const QPixmap& QualityPixmap() const;
};
