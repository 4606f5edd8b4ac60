#pragma once

#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QVector>

#include <memory>

class JSHighlighter;
class QRect;

// One line that the sidebar shows: its top in sidebar pixels, its number (from 1) and its fold marker.
struct SidebarLine
{
    int position = 0;
    int number = 0;
    bool foldable = false;
    bool folded = false;
};

// The editor in which scripts are written: a plain-text editor with a sidebar (line numbers, fold
// markers and an arrow at the current line), brace matching, folding of brace-delimited regions, a
// highlight of the cursor's line and of the line where a running or stopped script stands, search
// marking and font zoom with Ctrl and the wheel. Colours and brace records come from the highlighter.
// Lines are numbered from 1. Folding is a view state only: it never changes the text. GUI thread.
class JSEdit : public QPlainTextEdit
{
    Q_OBJECT
    Q_PROPERTY(bool bracketsMatchingEnabled READ isBracketsMatchingEnabled WRITE setBracketsMatchingEnabled)
    Q_PROPERTY(bool codeFoldingEnabled READ isCodeFoldingEnabled WRITE setCodeFoldingEnabled)
    Q_PROPERTY(bool lineNumbersVisible READ isLineNumbersVisible WRITE setLineNumbersVisible)
    Q_PROPERTY(bool textWrapEnabled READ isTextWrapEnabled WRITE setTextWrapEnabled)

public:
    explicit JSEdit(QWidget* parent = nullptr);
    ~JSEdit() override;

    bool isBracketsMatchingEnabled() const;
    bool isCodeFoldingEnabled() const;
    bool isLineNumbersVisible() const;
    bool isTextWrapEnabled() const;
    // The line exists, a next line exists, and that next line is hidden.
    bool isLineFolded(int line) const;

    JSHighlighter* highlighter() const;
    // What the sidebar shows after its last layout pass.
    const QVector<SidebarLine>& sidebarLines() const;
    QWidget* sidebar() const;
    int foldIndicatorWidth() const;
    // The braces that the last cursor move matched, and those without partner.
    QList<int> matchPositions() const;
    QList<int> errorPositions() const;
    // The line (from 1) where the running or stopped script stands; -1 for none.
    int currentLine() const;

    // Sidebar width for the line-number and fold columns and the current-line icon.
    static int SidebarWidth(int blockCount, int letterWidth, int lineSpacing, int iconWidth, bool lineNumbers,
                            bool folding);

public slots:
    void updateSidebar();
    void mark(const QString& text, Qt::CaseSensitivity sensitivity);
    void mark(const QString& text);
    void setBracketsMatchingEnabled(bool enable);
    void setCodeFoldingEnabled(bool enable);
    void setLineNumbersVisible(bool visible);
    void setTextWrapEnabled(bool enable);
    void fold(int line);
    void unfold(int line);
    void toggleFold(int line);
    void setCurrentLine(int line);
    void updateCursor();
    void updateSidebar(const QRect& rect, int dy);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // A new font (the page's, or a zoom) changes the sidebar's columns.
    void changeEvent(QEvent* event) override;

private:
    void RefreshFoldRange(int from, int to);

    struct Private;
    std::unique_ptr<Private> d;
};
