#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>

class QTableView;

// Column widths of the log table that fit their texts without following every flush: the columns fit
// the rows on screen from the first decoded rows until the first screen is full, the Timestamp column
// is wide enough for the longest text of its display mode and the Address column for the widest address
// of any frame (but a reserved one), so that a later row does not cut them. A column the user has
// resized in this run is left as the user made it. GUI thread.
class LogColumnFit : public QObject
{
    Q_OBJECT

public:
    explicit LogColumnFit(QTableView* view);

    // Fits every column the user has not resized to the rows on screen (and its header); with growOnly a
    // column already wider keeps its width.
    void FitToRows(bool growOnly);
    // Widens the Timestamp column, unless the user resized it, to the longest text of the mode; the fits
    // to the rows keep that width from then on.
    void FitTimestamp(int timeDisplayMode);
    // Widens the Address column, unless the user resized it, to the widest of WidestAddressTexts; the
    // fits to the rows keep that width from then on.
    void FitAddress();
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

private:
    // The width a cell with an icon needs for the widest of the texts.
    int CellWidth(const QStringList& texts) const;
    void Widen(int column, int width);

    QTableView* view;
    QSet<int> userSized;
    int timestampWidth = 0; // for the longest text of the display mode last fitted
    int addressWidth = 0;
    bool fitting = false;
    bool fittedToRows = false;
    bool settled = false;
};
