/*
 * Shows and edits script text, with a margin that is laid out by the editor and painted by a
 * separate widget. The highlighter leaves a brace record on each line; updateSidebar() turns these
 * records and the block geometry into sidebar entries, which painting and mouse clicks then use. A
 * click in the fold column goes to toggleFold(), which hides or shows text blocks and has
 * RefreshFoldRange() bring layout, margin and scroll range up to date. updateCursor() rebuilds the
 * whole list of extra selections each time, so every highlight of a line or brace has to be added
 * there.
 */
#include "scripting/JSEdit.h"

#include "scripting/JSBlockData.h"
#include "scripting/JSHighlighter.h"
#include "telegram/IconProvider.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The document layout of the editor; folding announces the new document size through it.
class JSDocLayout : public QPlainTextDocumentLayout
{
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;
};

// The corners are in pixmap pixels; whatever lies outside the polygon stays transparent, so the
// colour of the fold column shows through.
QPixmap Arrow(int size, const QPolygonF& corners, const QColor& color)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(corners);
    return pixmap;
}

} // namespace

// The left margin of the editor: line numbers, fold arrows and the current-line arrow.
class SidebarWidget : public QWidget
{
public:
    explicit SidebarWidget(JSEdit* editor) : QWidget(editor), editor(editor) {}

    // Filled by JSEdit::updateSidebar() and read by both painting and clicks, so a click hits what
    // was laid out last.
    QVector<SidebarLine> lineNumbers;
    QColor backgroundColor = Qt::lightGray;
    QColor lineNumberColor = Qt::black;
    QColor indicatorColor = Qt::white;
    QColor foldIndicatorColor = Qt::lightGray;
    QFont font;
    int foldIndicatorWidth = 0;
    QPixmap rightArrowIcon;
    QPixmap downArrowIcon;
    QPixmap currentLineIcon = IconProvider::Instance().Pixmap(QStringLiteral(":/Icons/ScriptCurrentLine"));
    int currentLine = -1;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    JSEdit* editor;
};

void SidebarWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), backgroundColor);
    painter.setPen(lineNumberColor);
    painter.setFont(font);
    const int fontHeight = QFontMetrics(font).height();
    if (editor->isLineNumbersVisible()) {
        for (const SidebarLine& line : qAsConst(lineNumbers))
            painter.drawText(QRect(0, line.position, width() - foldIndicatorWidth - 4, fontHeight), Qt::AlignRight,
                             QString::number(line.number));
    }
    if (foldIndicatorWidth > 0) {
        const int left = width() - foldIndicatorWidth;
        painter.fillRect(left, 0, foldIndicatorWidth, height(), indicatorColor);
        // The arrows are drawn again when the column width changes. The first paint counts as a
        // change, since a null pixmap has width 0 and the column is wider than that.
        if (rightArrowIcon.width() != foldIndicatorWidth) {
            const qreal f = foldIndicatorWidth;
            rightArrowIcon = Arrow(foldIndicatorWidth,
                                   QPolygonF({{0.4 * f, 0.25 * f}, {0.4 * f, 0.75 * f}, {0.8 * f, 0.5 * f}}),
                                   foldIndicatorColor);
            downArrowIcon = Arrow(foldIndicatorWidth,
                                  QPolygonF({{0.25 * f, 0.4 * f}, {0.75 * f, 0.4 * f}, {0.5 * f, 0.8 * f}}),
                                  foldIndicatorColor);
        }
        for (const SidebarLine& line : qAsConst(lineNumbers)) {
            if (line.foldable)
                painter.drawPixmap(left, line.position, line.folded ? rightArrowIcon : downArrowIcon);
        }
    }
    // Line numbers start at 1, so the default currentLine of -1 matches no entry and no arrow is
    // drawn.
    for (const SidebarLine& line : qAsConst(lineNumbers)) {
        if (line.number == currentLine)
            painter.drawPixmap(0, line.position, currentLineIcon);
    }
}

void SidebarWidget::mousePressEvent(QMouseEvent* event)
{
    // Clicks count in the fold column at the right edge; with folding off its width is 0 and the
    // sidebar ignores them all.
    if (foldIndicatorWidth <= 0 || event->pos().x() <= width() - foldIndicatorWidth)
        return;
    const int lineSpacing = QFontMetrics(font).lineSpacing();
    const int y = event->pos().y();
    for (const SidebarLine& line : qAsConst(lineNumbers)) {
        // The band is one text row high, so the lower rows of a wrapped line do not toggle its
        // fold.
        if (line.position < y && y < line.position + lineSpacing) {
            if (line.foldable)
                editor->toggleFold(line.number);
            return;
        }
    }
}

struct JSEdit::Private
{
    JSDocLayout* docLayout = nullptr;   // owned by the document
    JSHighlighter* highlighter = nullptr; // child of the document
    SidebarWidget* sidebar = nullptr;   // child of the editor
    bool showLineNumbers = true;
    bool textWrap = true;
    QColor cursorLineColor{255, 255, 192};
    bool bracketsMatching = true;
    // Document positions, rebuilt by updateCursor(). A matched pair is stored as two neighbouring
    // entries, the brace at the cursor first.
    QList<int> matchPositions;
    QColor bracketMatchColor{180, 238, 180};
    QList<int> errorPositions;
    QColor bracketErrorColor{224, 128, 128};
    QColor currentLineColor{192, 230, 255};
    bool codeFolding = true;
};

JSEdit::JSEdit(QWidget* parent) : QPlainTextEdit(parent), d(std::make_unique<Private>())
{
    // The layout is installed before the editor takes the document, so that the editor follows it.
    auto* document = new QTextDocument(this);
    d->docLayout = new JSDocLayout(document);
    document->setDocumentLayout(d->docLayout);
    setDocument(document);
    d->highlighter = new JSHighlighter(document);
    d->sidebar = new SidebarWidget(this);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);

    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &JSEdit::updateCursor);
    connect(this, &QPlainTextEdit::blockCountChanged, this, qOverload<>(&JSEdit::updateSidebar));
    connect(this, &QPlainTextEdit::updateRequest, this, qOverload<const QRect&, int>(&JSEdit::updateSidebar));
    // The margin and the highlights are set up once by hand, without waiting for a signal. Both
    // calls use the sidebar, so it has to exist by now.
    updateSidebar();
    updateCursor();
}

// Defined here because the unique_ptr can destroy Private only where that type is complete.
JSEdit::~JSEdit() = default;

bool JSEdit::isBracketsMatchingEnabled() const
{
    return d->bracketsMatching;
}

bool JSEdit::isCodeFoldingEnabled() const
{
    return d->codeFolding;
}

bool JSEdit::isLineNumbersVisible() const
{
    return d->showLineNumbers;
}

bool JSEdit::isTextWrapEnabled() const
{
    return d->textWrap;
}

bool JSEdit::isLineFolded(int line) const
{
    const QTextBlock block = document()->findBlockByNumber(line - 1);
    if (line < 1 || !block.isValid())
        return false;
    // The fold state is not stored anywhere but read from the visibility of the next line, so the
    // last line never counts as folded.
    const QTextBlock next = block.next();
    return next.isValid() && !next.isVisible();
}

JSHighlighter* JSEdit::highlighter() const
{
    return d->highlighter;
}

const QVector<SidebarLine>& JSEdit::sidebarLines() const
{
    return d->sidebar->lineNumbers;
}

QWidget* JSEdit::sidebar() const
{
    return d->sidebar;
}

int JSEdit::foldIndicatorWidth() const
{
    return d->sidebar->foldIndicatorWidth;
}

QList<int> JSEdit::matchPositions() const
{
    return d->matchPositions;
}

QList<int> JSEdit::errorPositions() const
{
    return d->errorPositions;
}

// Adds up the columns that are switched on, plus the icon. Example: 250 lines with letter width 8,
// line spacing 16 and icon width 16 take 4 digits, so 32 + 16 + 16 = 64.
int JSEdit::SidebarWidth(int blockCount, int letterWidth, int lineSpacing, int iconWidth, bool lineNumbers,
                         bool folding)
{
    int width = 0;
    if (lineNumbers) {
        int digits = 2;
        // Starts with two digits and adds one for each power of ten below the line count: 10 lines
        // give 2, 11 give 3, 101 give 4. The 64-bit limit keeps the multiplication from
        // overflowing at large counts.
        for (qint64 limit = 10; limit < blockCount; limit *= 10)
            ++digits;
        width += digits * letterWidth;
    }
    if (folding)
        width += std::max(letterWidth, lineSpacing);
    return width + iconWidth;
}

void JSEdit::setBracketsMatchingEnabled(bool enable)
{
    d->bracketsMatching = enable;
    updateCursor();
}

void JSEdit::setCodeFoldingEnabled(bool enable)
{
    d->codeFolding = enable;
    updateSidebar();
}

void JSEdit::setLineNumbersVisible(bool visible)
{
    d->showLineNumbers = visible;
    updateSidebar();
}

void JSEdit::setTextWrapEnabled(bool enable)
{
    d->textWrap = enable;
    setLineWrapMode(enable ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void JSEdit::mark(const QString& text, Qt::CaseSensitivity sensitivity)
{
    d->highlighter->markString = text;
    d->highlighter->markCaseSensitivity = sensitivity;
    // Marks are applied while a line is being highlighted, so all lines have to run again. An
    // empty text removes the marks.
    d->highlighter->rehighlight();
}

void JSEdit::mark(const QString& text)
{
    mark(text, Qt::CaseInsensitive);
}

void JSEdit::updateSidebar(const QRect& /*rect*/, int dy)
{
    // dy is the scrolled distance. It is 0 for plain repaints such as a blinking text cursor,
    // which would otherwise lay out the sidebar each time.
    if (dy != 0)
        updateSidebar();
}

// Recomputes the margin, the sidebar geometry and the entries of the lines in view, then requests
// a repaint. It has to run after a change that moves, hides or resizes lines.
void JSEdit::updateSidebar()
{
    SidebarWidget* sidebar = d->sidebar;
    // With both columns off the whole sidebar goes, including the arrow at the current line.
    if (!d->showLineNumbers && !d->codeFolding) {
        sidebar->hide();
        setViewportMargins(0, 0, 0, 0);
        sidebar->setGeometry(3, 0, 0, height());
        return;
    }
    sidebar->foldIndicatorWidth = 0;
    sidebar->font = font();
    sidebar->show();
    const QFontMetrics metrics(font());
    const int letterWidth = metrics.horizontalAdvance(QLatin1Char('w'));
    if (d->codeFolding)
        sidebar->foldIndicatorWidth = std::max(letterWidth, metrics.lineSpacing());
    const int width = SidebarWidth(blockCount(), letterWidth, metrics.lineSpacing(),
                                   sidebar->currentLineIcon.width(), d->showLineNumbers, d->codeFolding);
    // Set before the block geometry is read, because the margin narrows the viewport and can wrap
    // lines differently.
    setViewportMargins(width, 0, 0, 0);
    sidebar->setGeometry(0, 0, width, height());

    // Block geometry is in viewport coordinates; the sidebar starts at the editor's top edge.
    const QPointF offset = contentOffset() + QPointF(0, viewport()->geometry().top());
    const QRect area(0, 0, width, height());
    int count = 0;
    QVector<SidebarLine>& lines = sidebar->lineNumbers;
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        // Folded lines take up no row, so the numbers shown jump across them.
        if (!block.isVisible())
            continue;
        const QRectF rect = blockBoundingGeometry(block).translated(offset);
        if (rect.top() > area.bottom())
            break;
        if (!rect.toRect().intersects(area))
            continue;
        SidebarLine line;
        line.position = int(rect.top());
        line.number = block.blockNumber() + 1;
        if (d->codeFolding) {
            const int end = JSBraces::foldRegionEnd(block);
            line.foldable = end >= 0 && document()->findBlock(end).blockNumber() >= block.blockNumber() + 2;
            const QTextBlock next = block.next();
            line.folded = next.isValid() && !next.isVisible();
        }
        // Entries of the previous pass are overwritten in place; the resize after the loop drops
        // those left over.
        if (count < lines.size())
            lines[count] = line;
        else
            lines.append(line);
        ++count;
    }
    lines.resize(count);
    sidebar->update();
}

// Hides the lines after the opening line up to, but not including, the line of the closing brace.
// A number past the last line gives an invalid block, for which foldRegionEnd() returns -1.
void JSEdit::fold(int line)
{
    const QTextBlock block = document()->findBlockByNumber(line - 1);
    if (line < 1)
        return;
    const int end = JSBraces::foldRegionEnd(block);
    if (end < 0)
        return;
    const QTextBlock endBlock = document()->findBlock(end);
    for (QTextBlock hidden = block.next(); hidden.isValid() && hidden != endBlock; hidden = hidden.next()) {
        hidden.setVisible(false);
        // The scroll range is counted in text rows, so a hidden block must contribute none.
        hidden.setLineCount(0);
    }
    // Typing into text that cannot be seen would go unnoticed.
    QTextCursor cursor = textCursor();
    if (!cursor.block().isVisible()) {
        // The end of the opening line, just before its separator, is the nearest visible place.
        cursor.setPosition(block.position() + block.length() - 1);
        setTextCursor(cursor);
    }
    RefreshFoldRange(block.position(), end);
}

// Goes by visibility and not by braces, so a region opens even after its braces were edited away.
// Folds nested inside it open along with it, since their lines belong to the same hidden run.
void JSEdit::unfold(int line)
{
    const QTextBlock block = document()->findBlockByNumber(line - 1);
    if (line < 1 || !block.isValid())
        return;
    // foldRegionEnd() may return -1; the block's own position then keeps the range from running
    // backwards.
    int end = std::max(JSBraces::foldRegionEnd(block), block.position());
    QTextBlock shown = block.next();
    for (; shown.isValid() && !shown.isVisible(); shown = shown.next()) {
        shown.setVisible(true);
        // A hidden block may have no rows laid out, so it counts as one row at least.
        shown.setLineCount(std::max(1, shown.layout()->lineCount()));
        end = shown.position() + shown.length();
    }
    RefreshFoldRange(block.position(), end);
}

void JSEdit::toggleFold(int line)
{
    if (isLineFolded(line))
        unfold(line);
    else
        fold(line);
}

// Marking the range dirty comes first, so that the layout has taken in the new visibility before
// the sidebar reads block geometry. The size signal then lets the scroll bars follow, and
// updateCursor() is needed because the current-line highlight depends on whether that line is
// visible.
void JSEdit::RefreshFoldRange(int from, int to)
{
    // The character count includes the final separator, so the last position is one less. With
    // from 10 and to 40, the dirty length is 31.
    const int last = document()->characterCount() - 1;
    to = std::min(to, last);
    document()->markContentsDirty(from, std::max(0, to - from + 1));
    updateSidebar();
    viewport()->update();
    emit d->docLayout->documentSizeChanged(d->docLayout->documentSize());
    updateCursor();
}

int JSEdit::currentLine() const
{
    return d->sidebar->currentLine;
}

// The arrow is painted by the sidebar and the row colour is an extra selection, so both are
// rebuilt. A value below 1 shows neither.
void JSEdit::setCurrentLine(int line)
{
    d->sidebar->currentLine = line;
    updateSidebar();
    updateCursor();
}

void JSEdit::updateCursor()
{
    // A read-only editor shows none of these highlights, the one for the current script line
    // included.
    if (isReadOnly()) {
        setExtraSelections({});
        return;
    }
    d->matchPositions.clear();
    d->errorPositions.clear();
    const QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const JSBlockData* data = JSBlockData::Of(block);
    if (d->bracketsMatching && data && !data->bracketPositions.isEmpty()) {
        const QTextDocument* doc = document();
        const int p = cursor.position();
        // Only braces in code: a brace in a string or a comment has no partner to look for.
        auto listed = [&](int pos) { return data->bracketPositions.contains(pos - block.position()); };
        // An opening brace is looked for right of the cursor and a closing one left of it, so a
        // cursor between "}" and "{" marks both pairs.
        if (doc->characterAt(p) == QLatin1Char('{') && listed(p)) {
            const int q = JSBraces::findMatchingCloseBrace(doc, p);
            if (q >= 0)
                d->matchPositions << p << q;
            else
                d->errorPositions << p;
        }
        // At the start of a line, p - 1 would belong to the line before, whose braces are not in
        // this record.
        if (p > block.position() && doc->characterAt(p - 1) == QLatin1Char('}') && listed(p - 1)) {
            const int q = JSBraces::findMatchingOpenBrace(doc, p);
            if (q >= 0)
                d->matchPositions << p - 1 << q;
            else
                d->errorPositions << p - 1;
        }
    }

    QList<QTextEdit::ExtraSelection> selections;
    auto fullLine = [](const QTextCursor& at, const QColor& color) {
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(color);
        // With this property a mere position is enough to colour the full row, which is why the
        // selection is cleared below.
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = at;
        selection.cursor.clearSelection();
        return selection;
    };
    auto oneCharacter = [this](int pos, const QColor& color) {
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(color);
        selection.cursor = QTextCursor(document());
        selection.cursor.setPosition(pos);
        selection.cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        return selection;
    };
    // Later selections paint over earlier ones, so the cursor line goes first and the brace
    // colours stay visible on it.
    selections.append(fullLine(cursor, d->cursorLineColor));
    for (int pos : qAsConst(d->matchPositions))
        selections.append(oneCharacter(pos, d->bracketMatchColor));
    for (int pos : qAsConst(d->errorPositions))
        selections.append(oneCharacter(pos, d->bracketErrorColor));
    const int current = d->sidebar->currentLine;
    if (current >= 0) {
        const QTextBlock marked = document()->findBlockByNumber(current - 1);
        // A line inside a fold has no row to colour.
        if (marked.isValid() && marked.isVisible())
            selections.append(fullLine(QTextCursor(marked), d->currentLineColor));
    }
    setExtraSelections(selections);
}

void JSEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    updateSidebar();
}

void JSEdit::changeEvent(QEvent* event)
{
    // The base class hands the new font to the document first, so the sidebar then measures blocks
    // in that font.
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateSidebar();
}

void JSEdit::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() == Qt::ControlModifier) {
        // A usual wheel notch of 120 gives 6, cut to 3 points, while a delta below 20 gives 0. A
        // 12-point font thus goes to 15, and one of 39 stops at 40.
        const int step = std::clamp(event->angleDelta().y() / 20, -3, 3);
        QFont zoomed = font();
        zoomed.setPointSize(std::clamp(zoomed.pointSize() + step, 10, 40));
        setFont(zoomed);
        updateSidebar();
        event->accept();
        return;
    }
    QPlainTextEdit::wheelEvent(event);
}
