#pragma once

#include <QDockWidget>
#include <QPersistentModelIndex>
#include <QPointer>

class DaliCommandEntry;
class DaliItemModel;
class DaliLogEntry;
class DaliManchesterAnalyseWidget;
class QGridLayout;
class QLabel;
class QModelIndex;
class QSpacerItem;
class QToolButton;

// "Telegram details": the telegram that is current in the log, as one line of text and its bit-timing
// diagram; the arrow buttons step from the entry through its grouped children. The dock holds plain
// pointers into the log, which keeps an entry's identity while it is a row; given the log model it
// follows the entry's row, lets go of the entry before the row is removed or the log is cleared or
// replaced, and follows the children that join it (a query that gets its answer). GUI thread.
class DaliTelegramDetailsDockWidget : public QDockWidget
{
    Q_OBJECT

public:
    explicit DaliTelegramDetailsDockWidget(QWidget* parent = nullptr);

    // The least height of the dock while it shows no telegram; the empty diagram is hidden then. With a
    // telegram's diagram the dock keeps at least the height at which the diagram shows all its texts, so
    // that a lower dock grows to it once and then stays as it is.
    void SetLeastHeight(int height);
    // As high as the least height of what the dock shows now.
    QSize sizeHint() const override;

    // The log whose rows the shown entries are; null stops following it.
    void SetModel(DaliItemModel* model);
    // Null shows that no telegram is selected. The same entry again changes nothing.
    void SetEntry(DaliCommandEntry* entry);
    // The entry of an index of the log model (not of a proxy); an index of no command entry shows none.
    void SetEntry(const QModelIndex& index);
    void ShowCurrentEntry();

    DaliCommandEntry* SelectedEntry() const { return selectedEntry; }
    DaliCommandEntry* ShownEntry() const { return shownEntry; }
    int Position() const { return position; }
    DaliManchesterAnalyseWidget* Diagram() const { return m_diagram; }
    QLabel* TelegramLabel() const { return telegramLabel; }
    QToolButton* LeftButton() const { return leftButton; }
    QToolButton* RightButton() const { return rightButton; }

    // The label's one-row table: the icon and text of the "Entry" column, then those of "Name".
    static QString DescriptionHtml(const DaliLogEntry& entry);
    static QString NoTimingText();

public slots:
    void OnLeftButtonClicked();
    void OnRightButtonClicked();

private:
    void SetupUi();
    void Select(DaliCommandEntry* entry, const QModelIndex& index);
    void UpdateButtons();
    void KeepRoomForDiagram(bool timingsShown);
    // 0 shows the selected entry, 1 onward its children; clamped to what there is.
    void ShowPosition(int newPosition);
    DaliCommandEntry* ChildAt(int childPosition) const;
    int ChildCount() const;
    // Model signals about the selected row.
    void OnRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void OnRowsInserted(const QModelIndex& parent);
    void OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);

    QWidget* dockWidgetContents = nullptr;
    QGridLayout* gridLayout = nullptr;
    QToolButton* leftButton = nullptr;
    QToolButton* rightButton = nullptr;
    QLabel* telegramLabel = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    DaliManchesterAnalyseWidget* m_diagram = nullptr;

    DaliCommandEntry* selectedEntry = nullptr; // not owned
    DaliCommandEntry* shownEntry = nullptr;    // not owned
    int position = 0;
    int leastHeight = 0;
    bool diagramShown = false;
    QPointer<DaliItemModel> model;
    QPersistentModelIndex selectedIndex; // column 0 of the selected entry's row
};
