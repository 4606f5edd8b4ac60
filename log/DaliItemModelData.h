#pragma once

#include <QCoreApplication>
#include <QModelIndex>
#include <QString>
#include <QVariant>

class DaliCommandEntry;
class DaliLogEntry;
class DaliLogFind;
class DaliLogRuleEvaluation;
class DaliLogStore;

// What the log's views show: the display, decoration, tooltip and background of each cell, the forms of
// the timestamp column (time, delta to the previous frame of the line with its timing quality, settling
// time with its priority class) and the header texts. Texts are those of the entries, built when asked;
// nothing is kept per entry.
//
// GUI thread only.
class DaliItemModelData
{
    Q_DECLARE_TR_FUNCTIONS(DaliItemModel)

public:
    DaliItemModelData(const DaliLogStore& store, const DaliLogFind& find, const DaliLogRuleEvaluation& rules)
        : store(store), find(find), rules(rules)
    {
    }

    QVariant Data(const QModelIndex& index, int role) const;
    static QVariant HeaderData(int section, Qt::Orientation orientation, int role);

    // The tooltip role is answered only when on.
    bool displayToolTips = false;
    // DaliItemModel::TimeDisplayMode.
    int timeDisplayMode = 2;

    // The timing-quality class of a delta time in microseconds: 0 "Very long" to 4 "Impossible timing".
    static int QualityClass(qint64 deltaMicroseconds);
    static QString QualityText(int qualityClass);
    static QString QualityIconPath(int qualityClass);
    static QString PriorityShortText(int settlingClass);
    static QString PriorityLongText(int settlingClass);
    static QString PriorityIconPath(int settlingClass);
    static QString DeltaText(qint64 deltaMicroseconds);
    static QString SettlingText(int settlingMicroseconds);
    static QString TimestampToolTip(const QString& timestamp, int settling, qint64 delta, bool withPriority,
                                    bool withQuality);
    // The tooltip of the "Address" column of a command.
    static QString AddressToolTip(const DaliCommandEntry* command);

private:
    QVariant TimestampData(const QModelIndex& index, const DaliLogEntry* entry, const DaliCommandEntry* command,
                           int role) const;
    // Microseconds to the previous row of the entry's line; 0 when there is none.
    qint64 DeltaToPrevious(const QModelIndex& index, const DaliLogEntry* entry) const;

    const DaliLogStore& store;
    const DaliLogFind& find;
    const DaliLogRuleEvaluation& rules;
};
