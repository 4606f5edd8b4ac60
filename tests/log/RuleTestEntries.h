#pragma once

// Entries with column texts chosen by the test, so that text rules are tested against known texts
// whatever the presentation of the real entries gives.

#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliLogEntry.h"

#include <QDateTime>
#include <QStringList>

class TextCommandEntry : public DaliCommandEntry
{
public:
    TextCommandEntry(quint32 value, int frameType, const QStringList& texts = {}, quint16 line = 0)
        : DaliCommandEntry(value, frameType, QDateTime()), m_texts(texts)
    {
        lineTag = line;
    }
    QString ColumnText(int column) const override
    {
        ++asked;
        return column < m_texts.size() ? m_texts.at(column) : QString();
    }
    mutable int asked = 0;

private:
    QStringList m_texts;
};

class TextLogEntry : public DaliLogEntry
{
public:
    explicit TextLogEntry(const QStringList& texts = {}, quint16 line = 0) : DaliLogEntry(QDateTime()), m_texts(texts)
    {
        lineTag = line;
    }
    QString ColumnText(int column) const override
    {
        ++asked;
        return column < m_texts.size() ? m_texts.at(column) : QString();
    }
    mutable int asked = 0;

private:
    QStringList m_texts;
};

inline quint16 BusLine(int line)
{
    return quint16(0xC000 | line);
}
