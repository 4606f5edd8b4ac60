#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>

class QTableView;

// Column widths of the log table that fit their texts without following every flush: the columns fit
// the rows on screen from the first decoded rows until the first screen is full, and the Timestamp column
// is wide enough for the longest text of its display mode. A column the user has resized in this run is left as
// the user made it. GUI thread.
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
    // Follows the rows on screen from the first decoded rows until the screen is full: the first time
    // exactly, then only wider. Afterwards the widths stay; the caller calls this after each flush.
    void FollowFirstRows(bool commandOnScreen);
    bool IsFittedToRows() const { return fittedToRows; }
    bool IsSettled() const { return settled; }
    bool IsUserSized(int column) const { return userSized.contains(column); }

    // The longest texts the Timestamp column shows in a display mode (DaliItemModel::TimeDisplayMode),
    // in the forms the log model writes them.
    static QStringList WidestTimestampTexts(int timeDisplayMode);

private:
    void Widen(int column, int width);

    QTableView* view;
    QSet<int> userSized;
    int timestampWidth = 0; // for the longest text of the display mode last fitted
    bool fitting = false;
    bool fittedToRows = false;
    bool settled = false;
};
