#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>

class DaliItemModel;
class QTableView;

// Column widths of the log table, from the widths the window gave the columns with its sample row:
// - Entry holds the widest frame form the log holds, and no less than a 24-bit frame with its icon, so
//   that the everyday forms never move it. It widens when a wider form comes, live or from a file, and
//   is worked out anew when the log is reset (cleared or replaced); removing rows does not narrow it.
//   A form is a frame text with its hexadecimal digits left open: its width is that of its widest
//   digits, so no frame of a form the column has seen is cut. Error texts do not widen it; a longer
//   one is cut short there and the log model gives the whole text as the cell's tooltip.
// - Timestamp is wide enough for the longest text of its display mode, Address for the widest address
//   of any frame (but a reserved one).
// - The other columns widen to the rows on screen from the first decoded rows until the first screen
//   is full, and never narrow below the sample row's widths.
// - Where the columns through Timestamp are wider than the log, with room kept for its vertical scroll
//   bar and for row numbers of five digits, Additional data gives up the difference first, down to the
//   room of its everyday values (an answer, a DTR value): its whole text is in the telegram details.
//   Then Name, down to the widest name the log has shown in this run (a wider one widens it, even where
//   Timestamp then runs past the log's edge: names are read first); before the first name it keeps the
//   sample's width. Both follow the log's width from then on, within those bounds.
// A column the user has resized in this run is left as the user made it. GUI thread.
class LogColumnFit : public QObject
{
    Q_OBJECT

public:
    explicit LogColumnFit(QTableView* view);

    // Widens the Entry column to the frame forms of the log's rows from now on: the rows inserted, and
    // all rows again after a reset. Measures the rows it holds now.
    void FollowLog(const DaliItemModel* log);
    // Widens every column the user has not resized, but Entry, to the rows on screen (and its header);
    // a column already wider keeps its width. Then Additional data makes room for Timestamp.
    void FitToRows();
    // Widens the Timestamp column, unless the user resized it, to the longest text of the mode; the fits
    // to the rows keep that width from then on.
    void FitTimestamp(int timeDisplayMode);
    // Widens the Address column, unless the user resized it, to the widest of WidestAddressTexts; the
    // fits to the rows keep that width from then on.
    void FitAddress();
    // Follows the rows on screen from the first decoded rows until the screen is full. Afterwards the
    // widths stay; the caller calls this after each flush.
    void FollowFirstRows(bool commandOnScreen);
    bool IsFittedToRows() const { return fittedToRows; }
    bool IsSettled() const { return settled; }
    bool IsUserSized(int column) const { return userSized.contains(column); }
    // The width the Entry column needs for the forms it has seen, or for a 24-bit frame with its icon.
    int EntryWidth() const;

    // The longest texts the Timestamp column shows in a display mode (DaliItemModel::TimeDisplayMode),
    // in the forms the log model writes them.
    static QStringList WidestTimestampTexts(int timeDisplayMode);
    // The address texts the log writes for every address byte of every forward frame kind, the eDALI
    // class forms with a two-digit class included, but not "Reserved" of a reserved address byte; each
    // text once.
    static QStringList WidestAddressTexts();
    // The text with each hexadecimal digit after "0x" made the given digit: "(37) 0x1F" and 'D' give
    // "(37) 0xDD". The other characters stay.
    static QString WithHexDigits(const QString& text, QChar digit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The width a cell with an icon, or without, needs for the widest of the texts.
    int CellWidth(const QStringList& texts, bool withIcon = true) const;
    // The width a cell needs for the text in its widest digits.
    int FormWidth(const QString& text, bool withIcon) const;
    // Takes the frame forms of the log's top-level rows first to last into the Entry column, and their
    // names into the least width of the Name column: each kind of frame and each command once, in the
    // widest digits of its text.
    void MeasureRows(int first, int last);
    // Forgets the forms seen: after a reset the log may hold none of them.
    void RestartEntries();
    // Narrows Additional data, then Name, so that the columns through Timestamp lie in the log, each
    // down to its least.
    void KeepTimestampInView();
    // The width the header of row numbers takes with five digits, or more where it is wider already.
    int RowNumbersWidth() const;
    void Widen(int column, int width);
    void Resize(int column, int width);

    QTableView* view;
    const DaliItemModel* log = nullptr;
    QSet<int> userSized;
    QSet<quint32> entryKinds; // frame type, raw bit count and icon of the frames measured
    QSet<quint64> nameKinds; // the definitions (a DAPC's with its level) or frame kinds of the names measured
    int entryLeast = 0; // a 24-bit frame with its icon, or the header
    int entryWidth = 0; // the widest of entryLeast and the forms seen
    int timestampWidth = 0; // for the longest text of the display mode last fitted
    int addressWidth = 0;
    int nameWidth = 0; // as the last fit to the rows left it, before it made room
    int nameLeast = 0; // the widest name the log has shown in this run; 0 before the first
    int additionalWidth = 0; // the same for the Additional data column
    int additionalValues = 0; // the room of its everyday values, the least it gives way to
    bool fitting = false;
    bool fittedToRows = false;
    bool settled = false;
};
