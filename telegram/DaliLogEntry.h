#pragma once

#include "telegram/PackedEntryColor.h"

#include <QDateTime>
#include <QList>
#include <QPixmap>
#include <QString>

class IEntryNavigator;
class QModelIndex;

// The 16-bit line field of every entry. The two top bits say what the low 14 bits mean; only a tag with
// both set names a bus line.
namespace DaliLineTag {
enum Bits : quint16 {
    NoLine = 0,        // shown as "-"
    DashTag = 0x4000,  // shown as "---"
    CTag = 0x8000,     // shown as "C"
    BusLine = 0xC000,  // plus the line number
    KindMask = 0xC000,
    LineMask = 0x3FFF
};
// The text of the "Line" column.
QString Text(quint16 tag);
bool HasLineNumber(quint16 tag);
// The bus line of a tag that names one, else 0.
int LineNumber(quint16 tag);
quint16 ForLine(int line);
} // namespace DaliLineTag

namespace DaliFilterState {
enum State { NotEvaluated = 0, Shown = 1, Hidden = 2 };
}

namespace DaliEntryColumn {
enum Column {
    Entry = 0,
    Address = 1,
    Instance = 2,
    Name = 3,
    AdditionalData = 4,
    Timestamp = 5,
    Line = 6,
    Extended = 7,
    ColumnCount = 8
};
// Text searches look at columns 0 to 4.
constexpr int SearchedColumnCount = AdditionalData + 1;
}

enum DaliStatusCode {
    BusDown = 100,
    BusIdle = 101,
    InterfaceConnected = 102,
    InterfaceLost = 103,
    InterfaceDisconnected = 104,
    BusSystemFailure = 105
};

enum DaliErrorCode {
    GenericError = 20,
    Trash = 21,
    UnsupportedOk = 22,
    UnsupportedDaliNo = 23,
    Unsupported17BitFrame = 24,
    InterfaceChecksumError = 25,
    UnrecognisedFrameType = 26
};

namespace DaliTextSeverity {
enum Severity { Information = 120, Warning = 121, Error = 122 };
}

// The record of every line of the log: a telegram, a status change, a text message, an error or a pause
// marker. The log model keeps entries as a tree under a plain DaliLogEntry as its root. Texts, tooltips and
// icons are computed per column when asked, so an entry stores none of them. A live log holds millions of
// entries: the fields are laid out so that the small ones share one word.
//
// Entries carry no locks: built on any thread, changed afterwards only on the GUI thread, except for
// filterState, which the filter run writes while the log model leaves the tree alone.
class DaliLogEntry
{
public:
    explicit DaliLogEntry(const QDateTime& timestamp);
    // Copies colour, timestamp, line tag and navigator; the copy has no children, no parent and is not
    // yet evaluated by the rules.
    DaliLogEntry(const DaliLogEntry& other);
    DaliLogEntry& operator=(const DaliLogEntry&) = delete;

    virtual ~DaliLogEntry();
    virtual bool HasLine() const;
    virtual bool IsCommand() const;
    virtual QString Text(const QModelIndex& index) const;
    virtual QString ToolTip(const QModelIndex& index) const;
    virtual const QPixmap& Pixmap(const QModelIndex& index) const;
    // Loaded straight from the column's icon path, without cache or double-size variant.
    virtual QPixmap IconPixmap(const QModelIndex& index) const;
    virtual QString CompactColumnText(int column, bool compact) const;
    virtual QString ColumnText(int column) const;
    virtual QString ColumnToolTip(int column) const;
    virtual const QPixmap& ColumnPixmap(int column) const;
    // A Qt resource path such as ":/Entries/DaliYes"; empty for none.
    virtual QString ColumnIconPath(int column) const;
    // A superset of the characters of ColumnText(column) (TextCharacters), known without building the
    // text, so that searches can pass over a column that cannot hold what they look for. Every
    // character here; a kind answers for itself only while ColumnText is its own.
    virtual quint64 ColumnCharacters(int column) const;
    // ColumnCharacters of every searched column at once, as a search asks them all of each entry.
    virtual void SearchedColumnCharacters(quint64 (&characters)[DaliEntryColumn::SearchedColumnCount]) const;
    // Milliseconds.
    virtual qint64 Duration() const;
    // A new heap object of the same kind; the caller owns it.
    virtual DaliLogEntry* Clone() const;

    // Deletes every child with its subtree; the list is empty afterwards.
    void DeleteChildren();

    // "hh:mm:ss.zzz" of the time of day.
    static QString TimeText(const QDateTime& time);

    QList<DaliLogEntry*> children; // owned
    DaliLogEntry* parent = nullptr;
    QDateTime timestamp;
    IEntryNavigator* navigator = nullptr;
    quint16 lineTag = DaliLineTag::NoLine;
    PackedEntryColor color;
    qint8 filterState = DaliFilterState::NotEvaluated; // a DaliFilterState; the derived kinds' bytes follow
};
