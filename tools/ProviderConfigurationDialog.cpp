/*
 * Lets the user add, remove, reorder and number the configured providers, one row each, and import
 * or export the whole list. The list of rows runs parallel to the configuration's provider list,
 * with one extra row at the end that holds only an add button, so a row's index is also its
 * provider's index. Rows report changes by signals, and the dialog carries them into the
 * configuration and then announces the new list. Drags are reported by rows, by the list behind
 * them and by the drop indicator, and all end in OnDroppingRow. A row must release its provider's
 * toolbar controls before it or the provider goes away.
 */
#include "tools/ProviderConfigurationDialog.h"

#include "bus/DaliProvider.h"
#include "bus/ProviderConfiguration.h"
#include "bus/ProviderToolbar.h"
#include "telegram/ApplicationSettings.h"
#include "telegram/IconProvider.h"
#include "tools/ProviderRowOrder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSettings>
#include <QSpacerItem>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString LastDirectoryKey = QStringLiteral("LastProviderConfigurationDir");

using DragMimeData = ProviderConfigurationDialog::DragGrip::DragMimeData;

// Gives null for a drag that did not start at a row's grip, because only DragGrip attaches this
// class. The drop handlers use that to turn down files, text and other foreign data.
const DragMimeData* DraggedRowData(const QDropEvent* event)
{
    return dynamic_cast<const DragMimeData*>(event->mimeData());
}

} // namespace

// ---- Dialog ---------------------------------------------------------------------------------------------

ProviderConfigurationDialog::ProviderConfigurationDialog(QWidget* parent, ProviderConfiguration* configuration)
    : QDialog(parent), configuration(configuration)
{
    setObjectName(QStringLiteral("ProviderConfigurationDialog"));
    setWindowTitle(tr("Provider Configuration"));
    resize(656, 590);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    enableCheckBox = new QCheckBox(tr("Enable provider configuration"), this);
    enableCheckBox->setObjectName(QStringLiteral("enableConfigurationCheckBox"));
    grid->addWidget(enableCheckBox, 0, 0, 1, 2);
    toolbarContainer = new QWidget(this);
    toolbarContainer->setObjectName(QStringLiteral("providerConfigurationToolbarContainer"));
    grid->addWidget(toolbarContainer, 1, 0, 1, 2);
    scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("providerListScrollArea"));
    scrollArea->setWidgetResizable(true);
    // Made without a parent because setWidget gives it to the scroll area, which then owns it.
    scrollAreaContents = new QWidget;
    scrollAreaContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    scrollArea->setWidget(scrollAreaContents);
    grid->addWidget(scrollArea, 2, 0, 1, 2);
    auto* label = new QLabel(tr("Provider configuration and connection states are automatically persisted across "
                                "sessions."),
                             this);
    label->setObjectName(QStringLiteral("label"));
    grid->addWidget(label, 3, 0, 1, 2);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 4, 0);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    grid->addWidget(buttonBox, 4, 1);

    dropIndicator = new DropIndicator(this);
    connect(dropIndicator, &DropIndicator::droppingRow, this, &ProviderConfigurationDialog::OnDroppingRow);
    connect(enableCheckBox, &QCheckBox::toggled, scrollAreaContents, &QWidget::setEnabled);
    // The mode takes effect as soon as the box is toggled, not only when the dialog closes.
    connect(enableCheckBox, &QCheckBox::toggled, configuration, &ProviderConfiguration::SetMultiMode);
    auto* contentsLayout = new QGridLayout(scrollAreaContents);
    contentsLayout->setContentsMargins(0, 0, 0, 0);
    widgetList = new WidgetList(scrollAreaContents);
    contentsLayout->addWidget(widgetList, 0, 0);
    connect(widgetList, &WidgetList::draggingRow, this, &ProviderConfigurationDialog::OnDraggingRow);
    connect(widgetList, &WidgetList::droppingRow, this, &ProviderConfigurationDialog::OnDroppingRow);
    // A Close button has the reject role, so its click arrives as rejected.
    connect(buttonBox, &QDialogButtonBox::rejected, this, &ProviderConfigurationDialog::OnClose);

    auto* toolbarLayout = new QHBoxLayout(toolbarContainer);
    toolbarLayout->setContentsMargins(0, 0, 0, 0);
    auto* toolBar = new QToolBar(toolbarContainer);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbarLayout->addWidget(toolBar);
    const IconProvider& icons = IconProvider::Instance();
    importAction = toolBar->addAction(icons.Icon(QStringLiteral(":/Icons/Open")), tr("Import configuration"), this,
                                      &ProviderConfigurationDialog::OnLoadConfiguration);
    exportAction = toolBar->addAction(icons.Icon(QStringLiteral(":/Icons/Save")), tr("Export configuration"), this,
                                      &ProviderConfigurationDialog::OnSaveConfiguration);

    rowsLayout = new QVBoxLayout(widgetList);
    rowsLayout->setAlignment(Qt::AlignTop);
    // Needs the check box, the contents widget and rowsLayout, so it comes after all of them are
    // built.
    ReloadConfiguration();
    lastDirectory = ApplicationSettings().value(LastDirectoryKey, QString()).toString();
}

ProviderConfigurationDialog::~ProviderConfigurationDialog()
{
    // Done while the rows are still complete; as child widgets they are destroyed only later, by
    // the base class.
    for (ProviderRow* row : qAsConst(rows))
        row->ReleaseControls();
}

int ProviderConfigurationDialog::FirstFreeLine() const
{
    QList<int> lines;
    for (const ProviderRow* row : rows)
        lines.append(row->Line());
    return ProviderRowOrder::FirstFreeLine(lines);
}

// The new row starts without a provider. Its signals are connected before it is returned, so a
// SetProvider call on the result already reaches OnProviderChanged.
ProviderConfigurationDialog::ProviderRow* ProviderConfigurationDialog::AddRow()
{
    auto* row = new ProviderRow(widgetList, configuration, this);
    connect(row, &ProviderRow::providerChanged, this, &ProviderConfigurationDialog::OnProviderChanged);
    connect(row, &ProviderRow::lineChanged, this, &ProviderConfigurationDialog::VerifyLine);
    connect(row, &ProviderRow::draggingRow, this, &ProviderConfigurationDialog::OnDraggingRow);
    connect(row, &ProviderRow::droppingRow, this, &ProviderConfigurationDialog::OnDroppingRow);
    rowsLayout->addWidget(row);
    rows.append(row);
    UpdateAddButtons();
    return row;
}

void ProviderConfigurationDialog::RemoveRows()
{
    const QList<ProviderRow*> old = rows;
    // Cleared before the deletion, so the member list never holds a pointer to a deleted row. The
    // deletion is immediate, so this must not be called from a signal of one of the rows' own
    // widgets.
    rows.clear();
    for (ProviderRow* row : old) {
        row->ReleaseControls();
        rowsLayout->removeWidget(row);
        delete row;
    }
}

// Rebuilds all rows from the configuration. Each SetProvider call comes back through
// OnProviderChanged, where the row's index is below the configured count, so the provider replaces
// itself instead of being appended again.
void ProviderConfigurationDialog::ReloadConfiguration()
{
    // While this is off, OnProviderChanged adds no row of its own. Otherwise each restored
    // provider would leave an empty add row behind it; the single one is added after the loop.
    addingEnabled = false;
    RemoveRows();
    const bool multiMode = configuration->IsMultiMode();
    enableCheckBox->setChecked(multiMode);
    // Set directly as well, because setChecked emits toggled only when the state changes. A new
    // box is unchecked, so with multi mode off the rows would otherwise stay enabled.
    scrollAreaContents->setEnabled(multiMode);
    for (DaliProvider* provider : configuration->GetConfiguredProviders())
        AddRow()->SetProvider(provider);
    AddRow();
    addingEnabled = true;
}

void ProviderConfigurationDialog::UpdateAddButtons()
{
    const bool lineFree = FirstFreeLine() > 0;
    for (ProviderRow* row : qAsConst(rows)) {
        // A row that has received a provider has given up its button and is passed over.
        if (QToolButton* add = row->AddButton()) {
            add->setEnabled(lineFree);
            add->setToolTip(lineFree ? QString()
                                     : tr("All %1 lines are in use; free a line to add a provider.")
                                           .arg(ProviderConfiguration::MaxLine));
        }
    }
}

void ProviderConfigurationDialog::VerifyLine(ProviderRow* row, int oldLine)
{
    const int newLine = row->Line();
    ++lineChangeDepth;
    if (newLine != 0) {
        for (ProviderRow* other : qAsConst(rows)) {
            if (other == row || other->Line() != newLine || other->Line() == oldLine)
                continue;
            other->SetLine(oldLine);
            // SetLine itself emits nothing, so the signal is sent by hand. It re-enters this
            // method for the other row, and lineChangeDepth tells the nested call from the
            // outermost one.
            emit other->lineChanged(other, newLine);
        }
    }
    --lineChangeDepth;
    UpdateAddButtons();
    // The status bar's lines and the line selector follow the list: told once, when every swap is done.
    if (lineChangeDepth == 0)
        configuration->NotifyListUpdated();
}

// Called after a row has gained or lost its provider; which of the two is read from
// row->Provider(). It keeps the rows and the configured providers index for index the same.
void ProviderConfigurationDialog::OnProviderChanged(ProviderRow* row)
{
    const int index = rows.indexOf(row);
    if (DaliProvider* provider = row->Provider()) {
        // The add row stands just past the last configured provider, so its index equals the count
        // and means a new entry. A lower index is a row being restored by ReloadConfiguration.
        if (index == configuration->GetConfiguredProviders().size())
            configuration->AppendConfiguredProvider(provider);
        else
            configuration->ReplaceConfiguredProvider(index, provider);
        // The row just filled was the add row, so a new one takes its place at the end.
        if (addingEnabled)
            AddRow();
    } else {
        if (index >= 0 && index < configuration->GetConfiguredProviders().size())
            configuration->RemoveConfiguredProvider(index);
        // The row deletes itself later, in OnDelete. Taking it out of the list here keeps
        // RemoveRows and the destructor from touching it.
        if (index >= 0)
            rows.removeAt(index);
    }
    configuration->NotifyListUpdated();
    UpdateAddButtons();
}

void ProviderConfigurationDialog::ApplyProviders()
{
    for (DaliProvider* provider : configuration->GetConfiguredProviders())
        provider->apply();
}

void ProviderConfigurationDialog::OnClose()
{
    configuration->SetMultiMode(enableCheckBox->isChecked());
    close();
}

// Sends the Escape key down the same path as the Close button. QDialog's own version would hide
// the dialog without a close event, and the work in closeEvent would be left out.
void ProviderConfigurationDialog::reject()
{
    OnClose();
}

// Runs for the Close button, Escape and the window's own close control alike. The base version is
// not called: it would call reject(), which leads back to close().
void ProviderConfigurationDialog::closeEvent(QCloseEvent* event)
{
    ApplyProviders();
    ApplicationSettings().setValue(LastDirectoryKey, lastDirectory);
    event->accept();
}

// Gives the insert position in the list as it stands with the dragged row still in it, and that
// row's current index in from. A null target has index -1, which is how a place above the first
// row arrives.
int ProviderConfigurationDialog::DropPosition(ProviderRow* dragged, ProviderRow* target, bool before, int* from) const
{
    *from = rows.indexOf(dragged);
    return ProviderRowOrder::InsertPosition(rows.indexOf(target), before, rows.size());
}

void ProviderConfigurationDialog::OnDraggingRow(ProviderRow* dragged, ProviderRow* target, bool before)
{
    // Taken out first because the indicator occupies a place of its own in the layout. Only
    // without it do layout positions match row indices.
    rowsLayout->removeWidget(dropIndicator);
    // Two null rows mean that the drag has left, so there is no place to mark.
    if (!dragged && !target) {
        dropIndicator->hide();
        return;
    }
    int from = -1;
    const int position = DropPosition(dragged, target, before, &from);
    if (ProviderRowOrder::Moves(from, position)) {
        rowsLayout->insertWidget(position, dropIndicator);
        // Once visible, the indicator can lie under the cursor and receive the drop itself, so it
        // must know which move it stands for.
        dropIndicator->SetPlace(dragged, target, before);
        dropIndicator->show();
    } else {
        dropIndicator->hide();
    }
    setWindowTitle(QStringLiteral("%1 => %2").arg(from).arg(position));
}

void ProviderConfigurationDialog::OnDroppingRow(ProviderRow* dragged, ProviderRow* target, bool before)
{
    dropIndicator->hide();
    rowsLayout->removeWidget(dropIndicator);
    // The indicator also sends null rows when a drag leaves it; hiding it was then all there was
    // to do.
    if (!dragged && !target)
        return;
    int from = -1;
    const int position = DropPosition(dragged, target, before, &from);
    // Ends the drop when the row would stay where it is. A row without a provider has no entry in
    // the configuration that could be moved.
    if (!ProviderRowOrder::Moves(from, position) || !dragged->Provider())
        return;
    // Unlike position, this index counts without the dragged row, as it is used after removeAt.
    // The row list, the configuration and the layout all get the same move; if one were left out,
    // later changes would reach the wrong provider.
    const int to = ProviderRowOrder::IndexAfterMove(from, position);
    rowsLayout->removeWidget(dragged);
    rows.removeAt(from);
    rows.insert(to, dragged);
    configuration->MoveConfiguredProvider(from, to);
    rowsLayout->insertWidget(to, dragged);
    configuration->NotifyListUpdated();
}

void ProviderConfigurationDialog::OnLoadConfiguration()
{
    const QString path = FileChooser::Ask(fileChooser, this, FileChooser::Open, tr("Import provider configuration"),
                                          lastDirectory, tr("Provider configuration file (*.prc)"));
    // Left before anything is touched, so the rows and the remembered directory stay as they were.
    if (path.isEmpty())
        return;
    lastDirectory = QFileInfo(path).absolutePath();
    // The rows let go of the providers' controls before the import disconnects and replaces them.
    RemoveRows();
    QString message;
    const bool imported = configuration->ImportFile(path, &message);
    // Done after a failed import too, since the rows are already gone and must show whatever the
    // configuration now holds.
    ReloadConfiguration();
    if (!imported) {
        QMessageBox::warning(this, tr("Error importing provider configuration"), message);
        return;
    }
    configuration->ConnectAutoConnectProviders();
}

void ProviderConfigurationDialog::OnSaveConfiguration()
{
    const QString path = FileChooser::Ask(fileChooser, this, FileChooser::Save, tr("Export provider configuration"),
                                          lastDirectory, tr("Provider configuration file (*.prc)"));
    if (path.isEmpty())
        return;
    // Each provider is applied before the file is written, as it also is when the dialog closes.
    ApplyProviders();
    lastDirectory = QFileInfo(path).absolutePath();
    QString message;
    if (!configuration->ExportFile(path, &message))
        QMessageBox::warning(this, tr("Error exporting provider configuration"), message);
}

// ---- Row ------------------------------------------------------------------------------------------------

ProviderConfigurationDialog::ProviderRow::ProviderRow(QWidget* parent, ProviderConfiguration* configuration,
                                                      ProviderConfigurationDialog* dialog)
    : QFrame(parent), configuration(configuration), dialog(dialog)
{
    // A row starts as an add row with nothing but the button and its menu. SetProvider later turns
    // it into a provider row, and it never turns back.
    setAcceptDrops(true);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    layout = new QHBoxLayout(this);
    layout->setAlignment(Qt::AlignLeft);
    layout->setContentsMargins(4, 4, 4, 4);

    addButton = new QToolButton(this);
    addButton->setIcon(IconProvider::Instance().Icon(QStringLiteral(":/Providers/Add")));
    addButton->setText(ProviderConfigurationDialog::tr("Add..."));
    addButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(addButton);
    for (DaliProvider* kind : configuration->GetOfferedProviders()) {
        QAction* action = menu->addAction(kind->DisplayName());
        // The offered provider is captured by pointer, so it has to live as long as this menu. It
        // serves only as a template: its type name is what OnAddProvider creates a new provider
        // from.
        connect(action, &QAction::triggered, this, [this, kind] { OnAddProvider(kind); });
    }
    addButton->setMenu(menu);
    layout->addWidget(addButton);
}

ProviderConfigurationDialog::ProviderRow::~ProviderRow()
{
    ReleaseControls();
}

void ProviderConfigurationDialog::ProviderRow::OnAddProvider(DaliProvider* kind)
{
    // Checked again here: the menu may have been open while the last line was taken.
    if (provider || dialog->FirstFreeLine() < 0)
        return;
    QString reason;
    DaliProvider* created = configuration->CreateProvider(kind->TypeName(), &reason);
    if (!created) {
        ShowAddFailure(ProviderConfigurationDialog::tr("%1 could not be started.").arg(kind->DisplayName()), reason);
        return;
    }
    SetProvider(created);
}

void ProviderConfigurationDialog::ProviderRow::ShowAddFailure(const QString& sentence, const QString& reason)
{
    if (!addFailure) {
        // Made on the first failure and reused for later ones; SetProvider deletes it when an
        // attempt succeeds.
        addFailure = new QLabel(this);
        // The reason names files and folders: it wraps within the row and can be copied from it.
        addFailure->setWordWrap(true);
        // Plain text keeps characters such as "<" in the reason from being read as markup.
        addFailure->setTextFormat(Qt::PlainText);
        addFailure->setTextInteractionFlags(Qt::TextSelectableByMouse);
        addFailure->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(addFailure, 1);
        // Aligned left, the layout would keep to its items' own widths, and this one has none.
        layout->setAlignment(Qt::Alignment());
        layout->setAlignment(addButton, Qt::AlignTop);
    }
    const QString text = reason.isEmpty() ? sentence : sentence + QLatin1Char(' ') + reason;
    addFailure->setText(text);
    addFailure->setToolTip(text);
}

// Turns an add row into a provider row, once: a null provider or a row already filled is left
// alone. The final signal has the dialog enter the provider into the configuration, so everything
// the dialog asks of the row must be set before it.
void ProviderConfigurationDialog::ProviderRow::SetProvider(DaliProvider* newProvider)
{
    if (!newProvider || provider)
        return;
    layout->removeWidget(addButton);
    addButton->setParent(nullptr);
    // Deleted later because this may be running inside a triggered signal from the button's own
    // menu. The menu is a child of the button, and deleting it now would destroy the sender during
    // its signal.
    addButton->deleteLater();
    addButton = nullptr;
    delete addFailure;
    addFailure = nullptr;
    layout->setAlignment(Qt::AlignLeft);

    provider = newProvider;
    line = provider->Line();
    // A provider without a line takes the first one not used by the rows present now. The negative
    // result for none left becomes 0, the "-" entry.
    if (line == 0)
        line = std::max(dialog->FirstFreeLine(), 0);
    provider->SetLine(line);

    layout->addWidget(new DragGrip(this));
    auto* nameAndControls = new QVBoxLayout;
    auto* name = new QLabel(provider->DisplayName(), this);
    name->setStyleSheet(QStringLiteral("font-weight: bold"));
    nameAndControls->addWidget(name);
    toolbarContainer = new QFrame(this);
    nameAndControls->addWidget(toolbarContainer);
    layout->addLayout(nameAndControls);
    layout->addStretch(1);
    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    layout->addWidget(separator);
    layout->addWidget(new QLabel(ProviderConfigurationDialog::tr("Line:"), this));
    lineBox = new QComboBox(this);
    // Entry 0 is "-", so an entry's index equals its line number and the two need no conversion.
    lineBox->addItem(QStringLiteral("-"));
    for (int number = 1; number <= ProviderConfiguration::MaxLine; ++number)
        lineBox->addItem(QString::number(number));
    lineBox->setCurrentIndex(line);
    layout->addWidget(lineBox);
    deleteButton = new QToolButton(this);
    deleteButton->setIcon(IconProvider::Instance().Icon(QStringLiteral(":/Providers/Delete")));
    deleteButton->setToolTip(ProviderConfigurationDialog::tr("Remove this provider"));
    layout->addWidget(deleteButton);

    CreateToolbarContainer();

    // Connected only after the box has its entries and its index; filling it would otherwise look
    // like a choice by the user.
    connect(lineBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &ProviderRow::OnLineIndexChanged);
    connect(deleteButton, &QToolButton::clicked, this, &ProviderRow::OnDelete);
    // Comes last because the dialog may add the next row and recheck the free lines in response.
    emit providerChanged(this);
}

void ProviderConfigurationDialog::ProviderRow::CreateToolbarContainer()
{
    auto* containerLayout = new QHBoxLayout(toolbarContainer);
    containerLayout->setContentsMargins(4, 0, 4, 0);
    toolbarContainer->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    auto* toolBar = new QToolBar(toolbarContainer);
    toolBar->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    toolBar->layout()->setContentsMargins(0, 0, 0, 0);
    toolBar->setIconSize(IconProvider::Instance().IconSize());
    containerLayout->addWidget(toolBar);
    auto* handle = new ProviderToolbar(toolBar, configuration, provider);
    provider->AddToolbarControls(handle);
    // Remembered so that ReleaseControls takes the controls back exactly once.
    controlsAdded = true;
}

// May be called repeatedly: a removed row releases in OnDelete or RemoveRows and again in its
// destructor, and the cleared flag makes the second call do nothing.
void ProviderConfigurationDialog::ProviderRow::ReleaseControls()
{
    if (!controlsAdded || !provider)
        return;
    controlsAdded = false;
    provider->RemoveToolbarControls();
}

void ProviderConfigurationDialog::ProviderRow::SetLine(int newLine)
{
    // Stored before the box changes. The box then signals OnLineIndexChanged, which finds index
    // equal to line and returns; in the other order the swap would be reported as a new choice.
    line = newLine;
    if (lineBox)
        lineBox->setCurrentIndex(newLine);
    if (provider)
        provider->SetLine(newLine);
}

// Reached for a choice by the user. The previous line goes along with the signal because
// VerifyLine hands it to the row that loses its line.
void ProviderConfigurationDialog::ProviderRow::OnLineIndexChanged(int index)
{
    if (index == line || index < 0)
        return;
    const int previous = line;
    line = index;
    provider->SetLine(index);
    emit lineChanged(this, previous);
}

void ProviderConfigurationDialog::ProviderRow::OnDelete()
{
    if (!provider)
        return;
    // Controls first (the connect button would follow the disconnect), then the connection; the
    // configuration keeps the provider, which a script or a memory-bank job may still be sending through.
    ReleaseControls();
    const int status = provider->GetConnectionStatus();
    if (status == DaliProvider::Connected || status == DaliProvider::Connecting)
        provider->Disconnect();
    // Cleared before the signal, since a null provider is what tells OnProviderChanged that the
    // row is being removed.
    provider = nullptr;
    emit providerChanged(this);
    if (QLayout* parentLayout = parentWidget() ? parentWidget()->layout() : nullptr)
        parentLayout->removeWidget(this);
    // Hidden at once but deleted later, because this runs inside the clicked signal of the row's
    // own button. Until then FindDropTarget passes over the row because it is hidden.
    hide();
    deleteLater();
}

void ProviderConfigurationDialog::ProviderRow::dragEnterEvent(QDragEnterEvent* event)
{
    if (DraggedRowData(event))
        event->accept();
    else
        event->ignore();
}

void ProviderConfigurationDialog::ProviderRow::dragMoveEvent(QDragMoveEvent* event)
{
    const DragMimeData* data = DraggedRowData(event);
    if (!data) {
        event->ignore();
        return;
    }
    // The upper half of the row means before it, the lower half after it: at a height of 40, y =
    // 19 is before and y = 20 after.
    emit draggingRow(data->row, this, event->pos().y() < height() / 2);
    event->accept();
}

void ProviderConfigurationDialog::ProviderRow::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
    // Null rows tell the dialog to take the indicator away.
    emit draggingRow(nullptr, nullptr, true);
}

void ProviderConfigurationDialog::ProviderRow::dropEvent(QDropEvent* event)
{
    const DragMimeData* data = DraggedRowData(event);
    if (!data) {
        event->ignore();
        return;
    }
    emit droppingRow(data->row, this, event->pos().y() < height() / 2);
    event->accept();
}

// ---- Drag grip ------------------------------------------------------------------------------------------

ProviderConfigurationDialog::DragGrip::DragGrip(ProviderRow* parent) : QLabel(parent)
{
    setText(QStringLiteral("<img src=\":/Providers/Grip\" width=\"16\" height=\"16\"/>"));
}

void ProviderConfigurationDialog::DragGrip::mousePressEvent(QMouseEvent* event)
{
    // Only the position is noted here; whether the press becomes a drag is decided in
    // mouseMoveEvent.
    if (event->button() == Qt::LeftButton)
        dragStartPosition = event->pos();
    QLabel::mousePressEvent(event);
}

void ProviderConfigurationDialog::DragGrip::mouseMoveEvent(QMouseEvent* event)
{
    // Requires the left button and a minimum distance, so that a click with a slight shake does
    // not start a drag. The distance adds both directions: 3 across and 4 down count as 7.
    if (!(event->buttons() & Qt::LeftButton)
        || (event->pos() - dragStartPosition).manhattanLength() < QApplication::startDragDistance()) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    // The cast holds because the constructor accepts only a ProviderRow as parent and SetProvider
    // places the grip directly in its row.
    auto* row = static_cast<ProviderRow*>(parentWidget());
    auto* drag = new QDrag(row);
    // The drag takes ownership of the data, and Qt disposes of the drag itself after exec.
    drag->setMimeData(new DragMimeData(row));
    QPixmap image(row->size());
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is handed on; a pixmap should not be
        // copied while it is being painted.
        QPainter painter(&image);
        painter.setOpacity(0.7);
        painter.drawPixmap(0, 0, row->grab());
    }
    drag->setPixmap(image);
    // Blocks in its own event loop until the drop or cancel, so the move is carried out by
    // OnDroppingRow before this returns.
    drag->exec(Qt::MoveAction);
}

// ---- Drop indicator -------------------------------------------------------------------------------------

ProviderConfigurationDialog::DropIndicator::DropIndicator(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::HLine);
    setLineWidth(4);
    setBackgroundRole(QPalette::Dark);
    setForegroundRole(QPalette::Dark);
    setAcceptDrops(true);
    hide();
}

// Keeps the move last offered by OnDraggingRow for dropEvent, because a position on the thin line
// itself says nothing about a target row.
void ProviderConfigurationDialog::DropIndicator::SetPlace(ProviderRow* dragged, ProviderRow* target, bool placeBefore)
{
    draggedRow = dragged;
    targetRow = target;
    before = placeBefore;
}

void ProviderConfigurationDialog::DropIndicator::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepted without looking at the data, since the indicator is shown only while a row is being
    // dragged.
    event->accept();
}

void ProviderConfigurationDialog::DropIndicator::dragMoveEvent(QDragMoveEvent* event)
{
    event->accept();
}

void ProviderConfigurationDialog::DropIndicator::dragLeaveEvent(QDragLeaveEvent* event)
{
    // Only droppingRow is connected for the indicator, so leaving is sent as a drop with null
    // rows, which just hides it.
    emit droppingRow(nullptr, nullptr, true);
    event->accept();
}

void ProviderConfigurationDialog::DropIndicator::dropEvent(QDropEvent* event)
{
    event->accept();
    emit droppingRow(draggedRow, targetRow, before);
}

// ---- Widget list ----------------------------------------------------------------------------------------

ProviderConfigurationDialog::WidgetList::WidgetList(QWidget* parent) : QWidget(parent)
{
    setAcceptDrops(true);
}

// Works out the move for a position that no row covers, such as a gap or the space below the rows.
// Returns false if no row is being dragged; true with a null rowAbove means a place above the
// first row.
bool ProviderConfigurationDialog::WidgetList::FindDropTarget(const QDropEvent* event)
{
    const DragMimeData* data = DraggedRowData(event);
    draggedRow = data ? data->row : nullptr;
    rowAbove = nullptr;
    if (!draggedRow)
        return false;
    // The lowest row that ends above the position: rows that were moved are no longer in the order in
    // which they were made.
    const int y = event->pos().y();
    for (QObject* child : children()) {
        auto* row = qobject_cast<ProviderRow*>(child);
        // With rows ending at 50 and 110, y = 80 keeps only the first and y = 120 keeps both, of
        // which the lower one wins.
        if (!row || row->isHidden() || row->frameGeometry().bottom() >= y)
            continue;
        if (!rowAbove || row->frameGeometry().bottom() > rowAbove->frameGeometry().bottom())
            rowAbove = row;
    }
    return true;
}

void ProviderConfigurationDialog::WidgetList::dragEnterEvent(QDragEnterEvent* event)
{
    if (FindDropTarget(event))
        event->accept();
    else
        event->ignore();
}

void ProviderConfigurationDialog::WidgetList::dragMoveEvent(QDragMoveEvent* event)
{
    if (!FindDropTarget(event)) {
        event->ignore();
        return;
    }
    // The place is always given as after the row above, never as before the one below.
    emit draggingRow(draggedRow, rowAbove, false);
    event->accept();
}

void ProviderConfigurationDialog::WidgetList::dragLeaveEvent(QDragLeaveEvent* event)
{
    Q_UNUSED(event)
    emit draggingRow(nullptr, nullptr, true);
}

void ProviderConfigurationDialog::WidgetList::dropEvent(QDropEvent* event)
{
    if (!FindDropTarget(event)) {
        event->ignore();
        return;
    }
    // Uses the target found for this very event, not the one from the last move.
    emit droppingRow(draggedRow, rowAbove, false);
    event->accept();
}
