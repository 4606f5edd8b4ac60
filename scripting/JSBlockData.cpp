/*
 * Finds brace partners and fold regions by walking the recorded brace offsets line by line, so a
 * brace that the highlighter left out does not count. Both searches keep a nesting depth that
 * starts at 1 for the given brace and stop where it reaches 0. Lines without a record are passed
 * over. The results are right only while the records match the text.
 */
#include "scripting/JSBlockData.h"

#include <QTextBlock>
#include <QTextDocument>

const JSBlockData* JSBlockData::Of(const QTextBlock& block)
{
    // The cast is unchecked, so the blocks must carry no other kind of user data.
    return block.isValid() ? static_cast<const JSBlockData*>(block.userData()) : nullptr;
}

namespace JSBraces {

int foldRegionEnd(const QTextBlock& block)
{
    const JSBlockData* data = JSBlockData::Of(block);
    if (!data || data->bracketPositions.isEmpty())
        return -1;
    const QTextDocument* document = block.document();
    const int blockEnd = block.position() + block.length();
    for (int offset : data->bracketPositions) {
        const int pos = block.position() + offset;
        if (document->characterAt(pos) != QLatin1Char('{'))
            continue;
        // A pair closed on the same line ("{ a(); } else {") folds nothing; the next brace may.
        const int end = findMatchingCloseBrace(document, pos);
        // The block length includes the line separator, so blockEnd is the first position of the
        // next line.
        if (end >= blockEnd)
            return end;
    }
    return -1;
}

int findMatchingCloseBrace(const QTextDocument* document, int pos)
{
    QTextBlock block = document->findBlock(pos);
    const JSBlockData* first = JSBlockData::Of(block);
    if (!first || first->bracketPositions.isEmpty())
        return -1;
    int depth = 1;
    for (; block.isValid(); block = block.next()) {
        const JSBlockData* data = JSBlockData::Of(block);
        if (!data)
            continue;
        for (int offset : data->bracketPositions) {
            const int at = block.position() + offset;
            // The starting brace is already counted in the depth, and braces before it lie outside
            // the pair.
            if (at <= pos)
                continue;
            depth += document->characterAt(at) == QLatin1Char('{') ? 1 : -1;
            if (depth == 0)
                return at;
        }
    }
    return -1;
}

int findMatchingOpenBrace(const QTextDocument* document, int pos)
{
    int depth = 1;
    for (QTextBlock block = document->findBlock(pos); block.isValid(); block = block.previous()) {
        const JSBlockData* data = JSBlockData::Of(block);
        if (!data)
            continue;
        for (int index = data->bracketPositions.size() - 1; index >= 0; --index) {
            const int at = block.position() + data->bracketPositions.at(index);
            // pos is one past the closing brace: for "{a}" and pos 3 the brace at 2 is skipped and
            // 0 is returned.
            if (at >= pos - 1)
                continue;
            depth += document->characterAt(at) == QLatin1Char('}') ? 1 : -1;
            if (depth == 0)
                return at;
        }
    }
    return -1;
}

} // namespace JSBraces
