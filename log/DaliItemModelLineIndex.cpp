/*
 * Keeps a sorted list of row positions for each bus line, another for rows without one, and one
 * bit per row that marks commands. Positions are 32-bit offsets from indexBase; the live rows run
 * from firstRelative up to, but not including, endRelative. Append needs rising ordinals, because
 * the binary searches rely on sorted lists. DropFront only moves the lower bound, so trimmed
 * positions stay stored until Clear or Rebuild and the look-ups must skip them. Previous and Next
 * share Search, which uses the lists or the bits depending on the line tag.
 */
#include "log/DaliItemModelLineIndex.h"

#include "telegram/DaliLogEntry.h"

#include <algorithm>
#include <limits>

namespace {
// Leave room below the 32-bit limit so that appends never reach it unnoticed.
constexpr quint64 MaxRelative = std::numeric_limits<quint32>::max() - 1;
} // namespace

void DaliItemModelLineIndex::Clear(quint64 firstOrdinal)
{
    indexBase = firstOrdinal;
    firstRelative = 0;
    endRelative = 0;
    byLine.clear();
    // Cleared for a trimmed log too: the memory of the rows that left goes with them.
    Positions().swap(withoutLine);
    std::vector<quint64>().swap(commandBits);
}

void DaliItemModelLineIndex::Rebuild(const QList<DaliLogEntry*>& rows, quint64 firstOrdinal)
{
    Clear(firstOrdinal);
    quint64 ordinal = firstOrdinal;
    for (const DaliLogEntry* row : rows)
        Append(ordinal++, row->lineTag, row->IsCommand());
}

bool DaliItemModelLineIndex::Append(quint64 ordinal, quint16 lineTag, bool isCommand)
{
    // The lower bound is tested first because the unsigned subtraction would wrap below the base.
    // On false nothing has been changed.
    if (ordinal < indexBase || ordinal - indexBase > MaxRelative)
        return false;
    const quint32 relative = quint32(ordinal - indexBase);
    const int line = BusLine(lineTag);
    if (line < 0)
        withoutLine.push_back(relative);
    else
        byLine[line].push_back(relative);
    // Position 130 is bit 2 of word 2. Added words start at 0, which reads as no command.
    const size_t word = relative / 64;
    if (commandBits.size() <= word)
        commandBits.resize(word + 1, 0);
    if (isCommand)
        commandBits[word] |= quint64(1) << (relative % 64);
    // MaxRelative keeps this addition from wrapping to 0.
    endRelative = relative + 1;
    return true;
}

void DaliItemModelLineIndex::DropFront(quint64 firstOrdinal)
{
    if (firstOrdinal <= indexBase)
        return;
    // Trimming past the end stops at endRelative, which leaves no live rows.
    firstRelative = quint32(std::min<quint64>(firstOrdinal - indexBase, endRelative));
}

bool DaliItemModelLineIndex::WantsCompaction() const
{
    // Trimmed rows must outnumber live ones: 5000 trimmed of 9000 qualifies, 5000 of 20000 does
    // not. A rebuild thus walks fewer rows than it discards.
    return firstRelative > 4096 && firstRelative > endRelative - firstRelative;
}

int DaliItemModelLineIndex::BusLine(quint16 lineTag)
{
    return DaliLineTag::HasLineNumber(lineTag) ? DaliLineTag::LineNumber(lineTag) : -1;
}

qint64 DaliItemModelLineIndex::Nearer(qint64 a, qint64 b, bool previous)
{
    // None is -1 and would win the std::min below, so it is sorted out first.
    if (a == None)
        return b;
    if (b == None)
        return a;
    return previous ? std::max(a, b) : std::min(a, b);
}

qint64 DaliItemModelLineIndex::PreviousIn(const Positions& positions, quint32 relative) const
{
    // Finds the first position not below the start, then steps back one. In 2, 5, 9 a start at 5
    // gives 2. If that one is trimmed, so are all before it.
    auto it = std::lower_bound(positions.begin(), positions.end(), relative);
    if (it == positions.begin())
        return None;
    --it;
    return *it < firstRelative ? None : FromRelative(*it);
}

qint64 DaliItemModelLineIndex::NextIn(const Positions& positions, quint32 relative) const
{
    // upper_bound passes over the starting row. Search admits live rows only, so a later position
    // needs no trim test.
    auto it = std::upper_bound(positions.begin(), positions.end(), relative);
    return it == positions.end() ? None : FromRelative(*it);
}

qint64 DaliItemModelLineIndex::LastIn(const Positions& positions) const
{
    if (positions.empty() || positions.back() < firstRelative)
        return None;
    return FromRelative(positions.back());
}

qint64 DaliItemModelLineIndex::FirstIn(const Positions& positions) const
{
    auto it = std::lower_bound(positions.begin(), positions.end(), firstRelative);
    return it == positions.end() ? None : FromRelative(*it);
}

bool DaliItemModelLineIndex::IsCommandAt(quint32 relative) const
{
    return commandBits[relative / 64] & (quint64(1) << (relative % 64));
}

qint64 DaliItemModelLineIndex::PreviousCommand(quint32 relative) const
{
    if (relative <= firstRelative)
        return None;
    // Signed, so that stepping below position 0 ends the loop.
    qint64 position = qint64(relative) - 1;
    while (position >= qint64(firstRelative)) {
        const quint64 word = commandBits[size_t(position / 64)];
        const int bit = int(position % 64);
        // The command bits at or below this position within its word.
        const quint64 below = bit == 63 ? word : word & ((quint64(2) << bit) - 1);
        // The zero test is required, as __builtin_clzll is undefined for 0. From position 130 with
        // only bit 1 set, the result is 128 + 63 - 62 = 129.
        if (below) {
            const qint64 found = (position - bit) + (63 - __builtin_clzll(below));
            // Bits of trimmed rows stay set; if the nearest command is trimmed, no earlier one can
            // count.
            return found >= qint64(firstRelative) ? FromRelative(quint32(found)) : None;
        }
        position -= bit + 1;
    }
    return None;
}

qint64 DaliItemModelLineIndex::NextCommand(quint32 relative) const
{
    quint64 position = quint64(relative) + 1;
    while (position < endRelative) {
        const quint64 word = commandBits[size_t(position / 64)];
        const int bit = int(position % 64);
        const quint64 above = word & (~quint64(0) << bit);
        if (above) {
            const quint64 found = (position - bit) + __builtin_ctzll(above);
            return found < endRelative ? FromRelative(quint32(found)) : None;
        }
        // Moves to the start of the next word: 130 + 62 = 192.
        position += 64 - bit;
    }
    return None;
}

qint64 DaliItemModelLineIndex::Previous(quint64 ordinal, quint16 lineTag, bool wrap) const
{
    return Search(ordinal, lineTag, false, wrap);
}

qint64 DaliItemModelLineIndex::Next(quint64 ordinal, quint16 lineTag, bool wrap) const
{
    return Search(ordinal, lineTag, true, wrap);
}

qint64 DaliItemModelLineIndex::Search(quint64 ordinal, quint16 lineTag, bool forward, bool wrap) const
{
    // Also rejects every ordinal while there are no live rows, so endRelative - 1 below cannot
    // wrap.
    if (ordinal < indexBase + firstRelative || ordinal >= indexBase + endRelative)
        return None;
    const quint32 relative = quint32(ordinal - indexBase);
    const int line = BusLine(lineTag);
    if (line < 0) {
        const qint64 found = forward ? NextCommand(relative) : PreviousCommand(relative);
        if (found != None || !wrap)
            return found;
        // From the other end of the log, which may end at this row itself.
        const quint32 end = forward ? firstRelative : endRelative - 1;
        // The end row needs its own test, since NextCommand and PreviousCommand exclude their
        // starting position.
        if (IsCommandAt(end))
            return FromRelative(end);
        return forward ? NextCommand(end) : PreviousCommand(end);
    }
    const auto it = byLine.constFind(line);
    const Positions* onLine = it == byLine.constEnd() ? nullptr : &it.value();
    auto step = [&](const Positions* positions) {
        if (!positions)
            return None;
        return forward ? NextIn(*positions, relative) : PreviousIn(*positions, relative);
    };
    auto end = [&](const Positions* positions) {
        if (!positions)
            return None;
        return forward ? FirstIn(*positions) : LastIn(*positions);
    };
    // Both lists can hold the nearest row: with line rows at 2 and 8 and a lineless row at 5,
    // going back from 8 gives 5.
    qint64 found = Nearer(step(onLine), step(&withoutLine), !forward);
    if (found == None && wrap)
        found = Nearer(end(onLine), end(&withoutLine), !forward);
    return found;
}
