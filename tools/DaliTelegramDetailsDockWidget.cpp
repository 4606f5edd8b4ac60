/*
 * Shows one telegram of the log as a line of icons and texts above its bit-timing diagram. A
 * selection arrives through SetEntry, passes Select, which resets the step position, and ends in
 * ShowCurrentEntry, which fills the label and the diagram and has KeepRoomForDiagram set the least
 * height. The arrow buttons go through ShowPosition, which changes the shown entry but leaves the
 * selected one. The model's signals drop the raw entry pointers before their rows go and refresh
 * buttons or texts when children join or data changes; selectedIndex is what ties the selected
 * entry to its row for these checks.
 */
#include "tools/DaliTelegramDetailsDockWidget.h"

#include "bus/ProviderSpecificData.h"
#include "log/DaliItemModel.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/IconProvider.h"
#include "tools/DaliManchesterAnalyseWidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QToolButton>

#include <algorithm>

DaliTelegramDetailsDockWidget::DaliTelegramDetailsDockWidget(QWidget* parent) : QDockWidget(parent)
{
    // Has to come first: the lines below dereference the widgets it creates. With no entry yet,
    // both buttons end up disabled and the diagram hidden.
    SetupUi();
    leftButton->setIcon(IconProvider::Instance().Icon(QStringLiteral(":/Icons/Left")));
    rightButton->setIcon(IconProvider::Instance().Icon(QStringLiteral(":/Icons/Right")));
    m_diagram->setAutoFillBackground(true);
    UpdateButtons();
    ShowCurrentEntry();
    connect(leftButton, &QToolButton::clicked, this, &DaliTelegramDetailsDockWidget::OnLeftButtonClicked);
    connect(rightButton, &QToolButton::clicked, this, &DaliTelegramDetailsDockWidget::OnRightButtonClicked);
}

void DaliTelegramDetailsDockWidget::SetupUi()
{
    // QMainWindow identifies docks by object name when it saves and restores its state.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DaliTelegramDetailsDockWidget"));
    resize(777, 511);
    // Created without a parent; setWidget below hands it to the dock.
    dockWidgetContents = new QWidget();
    dockWidgetContents->setObjectName(QStringLiteral("dockWidgetContents"));
    gridLayout = new QGridLayout(dockWidgetContents);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    leftButton = new QToolButton(dockWidgetContents);
    leftButton->setObjectName(QStringLiteral("leftButton"));
    leftButton->setText(QStringLiteral("..."));
    gridLayout->addWidget(leftButton, 0, 0);
    rightButton = new QToolButton(dockWidgetContents);
    rightButton->setObjectName(QStringLiteral("rightButton"));
    rightButton->setText(QStringLiteral("..."));
    gridLayout->addWidget(rightButton, 0, 1);
    telegramLabel = new QLabel(dockWidgetContents);
    telegramLabel->setObjectName(QStringLiteral("telegramLabel"));
    telegramLabel->setText(QStringLiteral("TextLabel"));
    gridLayout->addWidget(telegramLabel, 0, 2);
    // Takes the spare width of the top row, so that the buttons and the label stay together at the
    // left.
    horizontalSpacer = new QSpacerItem(641, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    gridLayout->addItem(horizontalSpacer, 0, 3);
    m_diagram = new DaliManchesterAnalyseWidget(dockWidgetContents);
    m_diagram->setObjectName(QStringLiteral("m_diagram"));
    gridLayout->addWidget(m_diagram, 1, 0, 1, 4);
    gridLayout->setRowStretch(1, 1);
    setWidget(dockWidgetContents);
    setWindowTitle(tr("Telegram details"));
}

QString DaliTelegramDetailsDockWidget::NoTimingText()
{
    return tr("No telegram with bit timing data selected.");
}

QString DaliTelegramDetailsDockWidget::DescriptionHtml(const DaliLogEntry& entry)
{
    // The texts are plain; a definition's name may hold characters that mean something in HTML.
    const auto cell = [](const QString& content) {
        return QStringLiteral("<td valign=\"middle\">%1</td>").arg(content);
    };
    const auto image = [](const QString& path) {
        return QStringLiteral("<img src=\"%1\">").arg(path.toHtmlEscaped());
    };
    // The four-argument arg() replaces all markers in one pass. Chained calls would search the
    // inserted texts again, and a name holding "%3" would swallow a later cell.
    return QStringLiteral("<table><tr>%1%2%3%4</tr></table>")
        .arg(cell(image(entry.ColumnIconPath(DaliEntryColumn::Entry))),
             cell(entry.ColumnText(DaliEntryColumn::Entry).toHtmlEscaped()),
             cell(image(entry.ColumnIconPath(DaliEntryColumn::Name))),
             cell(entry.ColumnText(DaliEntryColumn::Name).toHtmlEscaped()));
}

// Applies the new value at once, for the state the dock was last put in.
void DaliTelegramDetailsDockWidget::SetLeastHeight(int height)
{
    leastHeight = height;
    KeepRoomForDiagram(diagramShown);
}

void DaliTelegramDetailsDockWidget::KeepRoomForDiagram(bool timingsShown)
{
    diagramShown = timingsShown;
    // An empty diagram says nothing the label does not say, and squeezed into a low dock its texts
    // would run into each other.
    m_diagram->setVisible(timingsShown);
    // The layouts keep their minimums until the next layout pass; the dock's is needed now.
    dockWidgetContents->layout()->invalidate();
    // minimumSizeHint() below is computed from these layouts, so both have to forget their cached
    // sizes first. With a leastHeight of 120 and a hint of 300, the dock keeps 300 with a diagram
    // and 120 without.
    dockWidgetContents->updateGeometry();
    layout()->invalidate();
    const int least = timingsShown ? std::max(leastHeight, minimumSizeHint().height()) : leastHeight;
    if (minimumHeight() != least)
        setMinimumHeight(least);
}

QSize DaliTelegramDetailsDockWidget::sizeHint() const
{
    // Higher than its least, the dock would show an empty band below the diagram; brought up again it
    // opens at the height it first had.
    QSize hint = QDockWidget::sizeHint();
    hint.setHeight(minimumHeight());
    return hint;
}

void DaliTelegramDetailsDockWidget::SetModel(DaliItemModel* value)
{
    // Otherwise a reset or removal in the former log would still clear the selection. The QPointer
    // is already null if that model was destroyed.
    if (model)
        disconnect(model, nullptr, this, nullptr);
    model = value;
    selectedIndex = QPersistentModelIndex();
    if (!model)
        return;
    // A selection made before the model was known gets its row here; without a valid index the row
    // signals would pass it by.
    if (selectedEntry)
        selectedIndex = model->IndexOfEntry(selectedEntry);
    // Before the entries go: the dock must never touch them afterwards.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { SetEntry(nullptr); });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &DaliTelegramDetailsDockWidget::OnRowsAboutToBeRemoved);
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent) { OnRowsInserted(parent); });
    connect(model, &QAbstractItemModel::dataChanged, this, &DaliTelegramDetailsDockWidget::OnDataChanged);
    // A null entry makes SetEntry skip IndexOfEntry, so nothing is asked of the model while it is
    // being destroyed.
    connect(model, &QObject::destroyed, this, [this] { SetEntry(nullptr); });
}

// Returning early for the same entry keeps the position the user has stepped to. Without a model
// the index stays invalid, and the row handlers then ignore the entry.
void DaliTelegramDetailsDockWidget::SetEntry(DaliCommandEntry* entry)
{
    if (entry == selectedEntry)
        return;
    Select(entry, entry && model ? model->IndexOfEntry(entry) : QModelIndex());
}

void DaliTelegramDetailsDockWidget::SetEntry(const QModelIndex& index)
{
    DaliLogEntry* entry = DaliItemModel::EntryFromIndex(index);
    auto* command = entry && entry->IsCommand() ? static_cast<DaliCommandEntry*>(entry) : nullptr;
    if (command == selectedEntry)
        return;
    // The index may lie in any column, but the handlers compare selectedIndex with parent indexes,
    // which by Qt's convention are in column 0.
    Select(command, command ? index.sibling(index.row(), 0) : QModelIndex());
}

void DaliTelegramDetailsDockWidget::Select(DaliCommandEntry* entry, const QModelIndex& index)
{
    selectedEntry = entry;
    shownEntry = entry;
    position = 0;
    selectedIndex = index;
    ShowCurrentEntry();
    UpdateButtons();
}

int DaliTelegramDetailsDockWidget::ChildCount() const
{
    return selectedEntry ? selectedEntry->children.size() : 0;
}

// Null for a position out of range and for a child that is no command entry; ShowCurrentEntry then
// shows the text for missing timings.
DaliCommandEntry* DaliTelegramDetailsDockWidget::ChildAt(int childPosition) const
{
    if (!selectedEntry || childPosition < 0 || childPosition >= selectedEntry->children.size())
        return nullptr;
    return dynamic_cast<DaliCommandEntry*>(selectedEntry->children.at(childPosition));
}

// Position 0 is the entry itself, so three children give the positions 0 to 3, and the right
// button goes grey at 3.
void DaliTelegramDetailsDockWidget::UpdateButtons()
{
    leftButton->setEnabled(selectedEntry && position > 0);
    rightButton->setEnabled(selectedEntry && position < ChildCount());
}

void DaliTelegramDetailsDockWidget::ShowPosition(int newPosition)
{
    // The child count may have changed since the last step, hence the clamp: asking for 4 with two
    // children left gives 2.
    position = std::max(0, std::min(newPosition, ChildCount()));
    shownEntry = position == 0 ? selectedEntry : ChildAt(position - 1);
    UpdateButtons();
    ShowCurrentEntry();
}

void DaliTelegramDetailsDockWidget::OnLeftButtonClicked()
{
    ShowPosition(position - 1);
}

void DaliTelegramDetailsDockWidget::OnRightButtonClicked()
{
    ShowPosition(position + 1);
}

void DaliTelegramDetailsDockWidget::ShowCurrentEntry()
{
    const ProviderSpecificData* data = shownEntry ? shownEntry->ProviderData() : nullptr;
    DaliBitTimings timings;
    if (!data || !data->GetBitTimings(&timings)) {
        telegramLabel->setText(NoTimingText());
        m_diagram->ClearTimings();
        KeepRoomForDiagram(false);
        return;
    }
    // Label and diagram are filled before KeepRoomForDiagram measures the minimum height, so that
    // it fits the new content.
    telegramLabel->setText(DescriptionHtml(*shownEntry));
    m_diagram->SetTimings(std::vector<quint32>(timings.timings.cbegin(), timings.timings.cend()),
                          timings.settlingTime);
    KeepRoomForDiagram(true);
}

void DaliTelegramDetailsDockWidget::OnRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    if (!selectedEntry || !selectedIndex.isValid())
        return;
    // The selected row goes, or an ancestor row and the selected one under it.
    for (QModelIndex row = selectedIndex; row.isValid(); row = row.parent()) {
        if (row.parent() == parent && row.row() >= first && row.row() <= last) {
            SetEntry(nullptr);
            return;
        }
    }
    if (parent == selectedIndex) {
        // Children of the selected row go: start again from the entry itself.
        shownEntry = selectedEntry;
        // shownEntry may be one of the children about to go, so it is put back on the parent while
        // they still exist.
        position = 0;
        ShowCurrentEntry();
        UpdateButtons();
    }
}

// Only the buttons change; the shown telegram and its position stay. A query without children has
// its right button enabled when the first one joins.
void DaliTelegramDetailsDockWidget::OnRowsInserted(const QModelIndex& parent)
{
    if (selectedEntry && selectedIndex.isValid() && parent == selectedIndex)
        UpdateButtons();
}

// Compares parent and row but not the column: a change of rows 3 to 7 redraws for a selected row
// 5, whichever columns it names.
void DaliTelegramDetailsDockWidget::OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    // A query that got its answer shows it in its texts.
    if (selectedEntry && selectedIndex.isValid() && topLeft.parent() == selectedIndex.parent()
        && selectedIndex.row() >= topLeft.row() && selectedIndex.row() <= bottomRight.row()) {
        ShowCurrentEntry();
        UpdateButtons();
    }
}
