#pragma once

#include <QList>
#include <QTextBlockUserData>

class QTextBlock;
class QTextDocument;

// The braces "{" and "}" of one line that stand in code (not in strings, comments or regular
// expressions), as offsets within the line in text order. The highlighter writes it on every pass of
// the line and the code editor reads it for folding and brace matching; the block owns it.
class JSBlockData : public QTextBlockUserData
{
public:
    QList<int> bracketPositions;

    // The record of the block, null when the line holds no brace.
    static const JSBlockData* Of(const QTextBlock& block);
};

// Brace searches over the per-line records; every position is a document position. A listed offset
// counts as an opening brace when the document holds "{" there and as a closing brace otherwise.
namespace JSBraces {

// The position of the closing brace of the first brace that this line opens and a later line closes;
// -1 when there is none.
int foldRegionEnd(const QTextBlock& block);
// The partner of the opening brace at pos, -1 when it has none.
int findMatchingCloseBrace(const QTextDocument* document, int pos);
// The partner of the closing brace just before pos, -1 when it has none.
int findMatchingOpenBrace(const QTextDocument* document, int pos);

} // namespace JSBraces
