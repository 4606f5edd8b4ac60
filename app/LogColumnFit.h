#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>

class QTableView;

// Column widths of the log table that fit their texts without following every flush: the columns fit
// the rows on screen from the first decoded rows until the first screen is full, the Timestamp column
// is wide enough for the longest text of its display mode and the Address column for the widest address
// of any frame (but a reserved one), so that a later row does not cut them. The Entry column gets the
// width of its widest frame text and keeps it: the rows do not widen it, so a longer error text is cut
// short there (the log model gives the whole text as the cell's tooltip). Where the columns through
// Timestamp are wider than the log, with room kept for its vertical scroll bar and for row numbers of
// five digits, the Name and Additional data columns give up the difference, each the same share of what
// it can give: Name down to half its width, Additional data down to the room of its everyday values (an
// answer, a DTR value) or half its width, whichever is more. Theirs are the texts of no fixed length.
// They follow the log's width from then on, within those bounds. A column the user has resized in this run is left as the user made it.
// GUI thread.
class LogColumnFit : public QObject
{
    Q_OBJECT

public:
    explicit LogColumnFit(QTableView* view);

    // Fits every column the user has not resized to the rows on screen (and its header); with growOnly a
    // column already wider keeps its width. Then Name and Additional data make room for Timestamp.
    void FitToRows(bool growOnly);
    // Widens the Timestamp column, unless the user resized it, to the longest text of the mode; the fits
    // to the rows keep that width from then on. These three make room as FitToRows does.
    void FitTimestamp(int timeDisplayMode);
    // Widens the Address column, unless the user resized it, to the widest of WidestAddressTexts; the
    // fits to the rows keep that width from then on.
    void FitAddress();
    // Sets the Entry column, unless the user resized it, to the widest of WidestEntryTexts, or to its
    // header's width where that is more; the fits to the rows keep that width from then on.
    void FitEntry();
    // Follows the rows on screen from the first decoded rows until the screen is full: the first time
    // exactly, then only wider. Afterwards the widths stay; the caller calls this after each flush.
    void FollowFirstRows(bool commandOnScreen);
    bool IsFittedToRows() const { return fittedToRows; }
    bool IsSettled() const { return settled; }
    bool IsUserSized(int column) const { return userSized.contains(column); }

    // The longest texts the Timestamp column shows in a display mode (DaliItemModel::TimeDisplayMode),
    // in the forms the log model writes them.
    static QStringList WidestTimestampTexts(int timeDisplayMode);
    // The address texts the log writes for every address byte of every forward frame kind, the eDALI
    // class forms with a two-digit class included, but not "Reserved" of a reserved address byte; each
    // text once.
    static QStringList WidestAddressTexts();
    // The Entry texts the log writes for a frame of every kind and length: backward and DSI frames,
    // 16-bit, 24-bit (eDALI, DALI-2, invalid) and 32-bit frames, "Not DALI", and raw bits of 1 to 40
    // bits with a custom command, which alone show no icon beside their text; each in every hexadecimal
    // digit, each text once. Error texts are not among them.
    struct EntryTexts
    {
        QStringList withIcon;
        QStringList withoutIcon;
    };
    static EntryTexts WidestEntryTexts();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The width a cell with an icon, or without, needs for the widest of the texts.
    int CellWidth(const QStringList& texts, bool withIcon = true) const;
    // The Entry column's width: its texts' or its header's, whichever is more.
    int EntryWidth() const;
    // Narrows the Name and Additional data columns so that the columns through Timestamp lie in the log,
    // each by the same share of what it can give below the width its last fit to the rows gave it.
    void KeepTimestampInView();
    // The width the header of row numbers takes with five digits, or more where it is wider already.
    int RowNumbersWidth() const;
    void Widen(int column, int width);
    void Resize(int column, int width);

    QTableView* view;
    QSet<int> userSized;
    int timestampWidth = 0; // for the longest text of the display mode last fitted
    int addressWidth = 0;
    int entryWidth = 0; // 0 until FitEntry: the Entry column fits its rows as the others do
    int nameWidth = 0; // as the last fit to the rows left it, before it made room
    int additionalWidth = 0; // the same for the Additional data column
    int additionalLeast = 0; // the least it gives way to: its everyday values, or half its width
    bool fitting = false;
    bool fittedToRows = false;
    bool settled = false;
};
