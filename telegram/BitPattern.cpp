/*
 * Handles bit patterns written as text, where 0 and 1 are fixed bits and a run of one letter is a
 * variable field. VariableRuns finds the fields and their values, ExpandPattern lists the bytes a
 * pattern can take, and PatternRuns keeps the field positions so that values can be read
 * repeatedly without scanning the text again. A pattern that is just one letter stands for a whole
 * value, not for a single bit.
 */
#include "telegram/BitPattern.h"

#include <limits>

namespace {

bool IsSingleLetter(const QString& pattern)
{
    return pattern.size() == 1 && pattern.at(0).isLetter();
}

// Reads a text of binary digits; 0 when anything else is left in it.
quint64 BinaryValue(const QString& text)
{
    bool ok = false;
    const quint64 value = text.toULongLong(&ok, 2);
    return ok ? value : 0;
}

} // namespace

bool IsDecimalText(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        // Compares with ASCII digits only; digits of other scripts do not count.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// For "100aaaa1" and "a" the field is 4 wide, so the result is 15. A letter that does not occur
// gives -1.
int VariableMaximum(const QString& pattern, const QString& letter)
{
    if (pattern.size() == 1 && pattern == letter)
        return 255;
    if (letter.isEmpty())
        return -1;
    const int first = pattern.indexOf(letter);
    if (first < 0)
        return -1;
    const int last = pattern.lastIndexOf(letter);
    const int width = last - first + 1;
    if (width >= 31) // keeps the result an int for over-long texts
        return std::numeric_limits<int>::max();
    return (1 << width) - 1;
}

// For "100aaaa1", "a" and 5 the text becomes "10001011", which is 0x8B. The value must not exceed
// VariableMaximum: extra digits are not cut off and would push the fixed bits in front out of
// place.
quint8 ApplyVariable(const QString& pattern, const QString& letter, quint32 value)
{
    if (pattern.size() == 1 && pattern == letter)
        return quint8(value);
    if (letter.isEmpty())
        return 0xFF;
    const int first = pattern.indexOf(letter);
    if (first < 0)
        return 0xFF;
    const int width = pattern.lastIndexOf(letter) - first + 1;
    QString text = pattern;
    const QString run(width, letter.at(0));
    // Looks for the letter as one unbroken run; if it is split, or another letter remains, the
    // text is not binary and the result is 0.
    const int at = text.indexOf(run);
    if (at >= 0)
        text.replace(at, width, QString::number(value, 2).rightJustified(width, QLatin1Char('0')));
    return quint8(BinaryValue(text));
}

QList<quint8> ExpandPattern(const QString& pattern)
{
    QList<quint8> bytes;
    // Short digit texts are decimal: "101" gives the byte 101, not 5.
    if (pattern.size() < 8 && IsDecimalText(pattern)) {
        bytes.append(quint8(pattern.toUInt()));
        return bytes;
    }
    const QList<VariableRun> runs = VariableRuns(pattern, 0);
    for (const VariableRun& run : runs) {
        // In "100aaaa1" the run starts at 3 with length 4, so the shift is 1; the base is 0x81 and
        // the bytes run from 0x81 to 0x9F in steps of 2.
        const int shift = 8 - run.start - run.length;
        if (shift < 0) // the run lies outside a byte
            continue;
        // Values above 255 would only repeat bytes already listed.
        const int maximum = qMin(VariableMaximum(pattern, run.letter), 255);
        QString zeroed = pattern;
        zeroed.replace(run.start, run.length, QString(run.length, QLatin1Char('0')));
        const quint8 base = quint8(BinaryValue(zeroed));
        for (int v = 0; v <= maximum; ++v)
            bytes.append(quint8(((v & 0xFF) << shift) | base));
    }
    return bytes;
}

QList<VariableRun> VariableRuns(const QString& pattern, quint64 value)
{
    QList<VariableRun> runs;
    if (IsSingleLetter(pattern)) {
        VariableRun run;
        run.letter = pattern;
        run.value = quint32(value);
        // Length 8 although the text has one character, so ExpandPattern lists all 256 bytes.
        run.length = 8;
        run.start = 0;
        runs.append(run);
        return runs;
    }
    const int length = pattern.size();
    bool open = false;
    VariableRun run;
    for (int i = 0; i < length; ++i) {
        const QChar c = pattern.at(i);
        // A digit or a different letter ends the run; a different letter then opens its own run at
        // the same position.
        if (open && run.letter.at(0) != c) {
            runs.append(run);
            open = false;
        }
        if (!open && c.isLetter()) {
            run = VariableRun();
            run.letter = QString(c);
            run.start = i;
            open = true;
        }
        if (open) {
            // The last character is bit 0. For "100aaaa1" and 0x8B the run collects 0, 1, 0, 1 and
            // gives 5.
            const int bit = length - 1 - i;
            const quint32 bitValue = bit < 64 ? quint32((value >> bit) & 1) : 0;
            run.value = (run.value << 1) | bitValue;
            ++run.length;
        }
    }
    // A run that reaches the end of the text has no following character to close it.
    if (open)
        runs.append(run);
    return runs;
}

PatternRuns::PatternRuns(const QString& pattern)
    : m_patternLength(pattern.size()), m_singleLetter(IsSingleLetter(pattern))
{
    // Only the positions matter here, so the value passed is 0.
    for (const VariableRun& run : VariableRuns(pattern, 0))
        m_runs.append(Run{run.letter, run.start, run.length});
}

// Gives the same value as VariableRuns for that run. The index is not checked and must name an
// existing run, except for a single letter, where it is ignored.
quint32 PatternRuns::Value(int index, quint64 value) const
{
    if (m_singleLetter)
        return quint32(value);
    const Run& run = m_runs[index];
    const int lowest = m_patternLength - run.start - run.length;
    if (m_patternLength <= 64) {
        // Shifting a 64-bit number by 64 is undefined, so a full-width run gets its mask directly.
        const quint64 mask = run.length >= 64 ? ~quint64(0) : (quint64(1) << run.length) - 1;
        // VariableRuns shifts the bits into 32 bits: a longer run keeps its low 32.
        return quint32((value >> lowest) & mask);
    }
    // Pattern positions beyond bit 63 take no bits of the value.
    quint32 bits = 0;
    for (int bit = lowest + run.length - 1; bit >= lowest; --bit)
        bits = (bits << 1) | (bit < 64 ? quint32((value >> bit) & 1) : 0);
    return bits;
}
