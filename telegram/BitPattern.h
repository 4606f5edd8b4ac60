#pragma once

#include <QList>
#include <QString>

// Bit-pattern templates of the definition files ("0100XXXX", "YAAAAAA1", "163", "X"). Position i of a
// pattern of length L stands for bit L - 1 - i; digits are fixed bits, letters variable bits. A decimal
// number shorter than eight characters stands for that byte, a single letter for a whole byte.

// One maximal run of equal letters, with the bits a frame value gives it.
struct VariableRun
{
    QString letter;
    quint32 value = 0;
    int length = 0;
    int start = 0;
};

// Largest value of a variable: 255 for a single-letter pattern, -1 when the letter does not occur.
int VariableMaximum(const QString& pattern, const QString& letter);
// The byte that results from putting value into the variable; 0xFF when the letter does not occur.
quint8 ApplyVariable(const QString& pattern, const QString& letter, quint32 value);
// Every byte value the pattern stands for.
QList<quint8> ExpandPattern(const QString& pattern);
// The runs of the pattern in order of their start, with their bits taken from value.
QList<VariableRun> VariableRuns(const QString& pattern, quint64 value);

// The runs of one pattern, found once, for taking the values of many frames apart as VariableRuns does:
// the entry texts show the same runs for every frame of a definition.
class PatternRuns
{
public:
    PatternRuns() = default;
    explicit PatternRuns(const QString& pattern);

    int Count() const { return int(m_runs.size()); }
    const QString& Letter(int run) const { return m_runs[run].letter; }
    int Length(int run) const { return m_runs[run].length; }
    // The bits of value that the run stands for: VariableRuns (pattern, value)[run].value.
    quint32 Value(int run, quint64 value) const;

private:
    struct Run
    {
        QString letter;
        int start = 0;
        int length = 0;
    };
    QList<Run> m_runs;
    int m_patternLength = 0;
    bool m_singleLetter = false;
};

// True for a non-empty text of ASCII digits only.
bool IsDecimalText(const QString& text);
