#pragma once

// Entries with column texts chosen by the test, so that text rules are tested against known texts
// whatever the presentation of the real entries gives. They count how often a text is asked for.

#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliLogEntry.h"

#include <QDateTime>
#include <QStringList>

#include <atomic>

template <class Base>
class WithColumnTexts : public Base
{
public:
    QString ColumnText(int column) const override
    {
        ++asked;
        return column < m_texts.size() ? m_texts.at(column) : QString();
    }
    mutable std::atomic<int> asked{0}; // the filter workers ask too

protected:
    template <class... Args>
    WithColumnTexts(const QStringList& texts, quint16 line, const Args&... args) : Base(args...), m_texts(texts)
    {
        this->lineTag = line;
    }

private:
    QStringList m_texts;
};

class TextCommandEntry : public WithColumnTexts<DaliCommandEntry>
{
public:
    TextCommandEntry(quint32 value, int frameType, const QStringList& texts = {}, quint16 line = 0)
        : WithColumnTexts(texts, line, value, frameType, QDateTime())
    {
    }
};

class TextLogEntry : public WithColumnTexts<DaliLogEntry>
{
public:
    explicit TextLogEntry(const QStringList& texts = {}, quint16 line = 0) : WithColumnTexts(texts, line, QDateTime()) {}
};

inline quint16 BusLine(int line)
{
    return quint16(0xC000 | line);
}
