/*
 * Builds a pane with a filterable list of DALI definitions above three tabs that compose and send
 * a command, a direct arc power level or plain bits. The constructor makes the widgets;
 * Initialize, given a parser, fills the list and connects the signals. On the first two tabs a raw
 * hex field and a set of controls mirror each other: handlers either rebuild the hex text from the
 * controls or read typed hex back into them. The shared flag updatingControls is set while the
 * program moves controls, so that the two directions do not trigger each other. Sending needs
 * communication to be set.
 */
#include "tools/DaliCommandDefinitionsDockWidget.h"

#include "bus/IDaliCommunication.h"
#include "bus/SelectMenuButton.h"
#include "telegram/ArcPower.h"
#include "telegram/DaliCommand.h"
#include "telegram/DaliParser.h"
#include "telegram/IconProvider.h"
#include "tools/CompactTabBarStyle.h"
#include "tools/DaliDefinitionFilterModel.h"
#include "tools/DaliItemDelegate.h"
#include "tools/DecimalRangeValidator.h"
#include "tools/DefinitionListRows.h"
#include "tools/DockSender.h"
#include "tools/SendDapcFrame.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace Definitions;

namespace {

// The number of whole rows that SetUpDefinitionView keeps visible through the list's minimum
// height. A larger number makes the pane begin to scroll at a greater window height.
constexpr int LeastListRows = 4;

// The style hint counts where Lucida Console is not installed: font matching then looks for a
// typewriter face, so that the hex digits keep one common width.
QFont HexFieldFont()
{
    QFont font(QStringLiteral("Lucida Console"), 8);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

// In a Qt input mask each H demands one hex digit, so a standard with four raw digits gets HHHH.
// UpdateSendCommandRawValue takes the field's maximum length from the same digit count, which
// keeps mask and length in agreement.
QString RawMaskOfStandard(int standard)
{
    return QString(RawDigitsOfStandard(standard), QLatin1Char('H'));
}

QIcon EntryIcon(const char* name)
{
    return IconProvider::Instance().Icon(QLatin1String(name));
}

// The send tabs draw no frame around their pages (document mode), yet the style's size hints keep room
// for one; these tabs are as high as their bar and their tallest page. Their bar keeps less room beside
// the texts, so that the three tabs read whole in the pane at its least width.
class FramelessTabWidget : public QTabWidget
{
public:
    // The base class is complete before barStyle is initialised, so tabBar() already returns the
    // bar that the style is modelled on. QWidget::setStyle does not take ownership, hence the
    // style is held by this widget.
    explicit FramelessTabWidget(QWidget* parent)
        : QTabWidget(parent), barStyle(std::make_unique<CompactTabBarStyle>(tabBar()))
    {
        setDocumentMode(true);
        tabBar()->setStyle(barStyle.get());
    }
    // This body runs before barStyle is destroyed and before the base class deletes the bar.
    // Without the reset the bar would for a while hold a pointer to a deleted style.
    ~FramelessTabWidget() override { tabBar()->setStyle(nullptr); }

    QSize sizeHint() const override { return Fitted(QTabWidget::sizeHint(), &QWidget::sizeHint); }
    QSize minimumSizeHint() const override
    {
        return Fitted(QTabWidget::minimumSizeHint(), &QWidget::minimumSizeHint);
    }

private:
    // Both size hints go through here; pageHint says which of the two virtual hints the pages are
    // asked for. The result can only lower the style's height, not raise it. With a hint of 200, a
    // bar of 24 and pages of 90 and 150 the height becomes min(200, 24 + 150) = 174. Without pages
    // the bar's height alone is the limit. The width stays as the style gave it.
    QSize Fitted(QSize hint, QSize (QWidget::*pageHint)() const) const
    {
        int page = 0;
        for (int index = 0; index < count(); ++index)
            page = std::max(page, (widget(index)->*pageHint)().height());
        hint.setHeight(std::min(hint.height(), tabBar()->sizeHint().height() + page));
        return hint;
    }

    std::unique_ptr<CompactTabBarStyle> barStyle;
};

// The send tabs' pages keep their side margins but only 2 px above and below, so that the height they
// take from the list above them is that of their controls.
void TightenPageLayout(QBoxLayout* layout)
{
    const QMargins margins = layout->contentsMargins();
    layout->setContentsMargins(margins.left(), 2, margins.right(), 2);
    layout->setSpacing(3);
}

// A raw field set by the program. Setting the text leaves the cursor behind the last digit, where a full
// masked field drops every key; from the first digit on, typing overwrites the value as expected.
void ShowRawValue(QLineEdit* field, const QString& text)
{
    // setText raises textChanged but not textEdited, and the raw fields' handlers listen to
    // textEdited. A value shown here is therefore not read back into the controls.
    field->setText(text);
    field->setCursorPosition(0);
}

void ShowSpinBox(QSpinBox* box, bool enabled, int maximum, int value)
{
    // The range goes first because setValue clamps to the range in force. When the maximum grows
    // from 15 to 63 and the value is 40, the reverse order would leave the box at 15.
    box->setRange(0, maximum);
    box->setEnabled(enabled);
    box->setValue(value);
}

} // namespace

DaliCommandDefinitionsDockWidget::DaliCommandDefinitionsDockWidget(QWidget* parent) : QDockWidget(parent)
{
    SetupUi();
}

DaliCommandDefinitionsDockWidget::~DaliCommandDefinitionsDockWidget() = default;

void DaliCommandDefinitionsDockWidget::SetupUi()
{
    // QMainWindow::saveState and restoreState recognise a dock by its object name, so a new name
    // would make a stored window layout lose this pane's place.
    setObjectName(QStringLiteral("DaliCommandDefinitionsDockWidget"));
    setWindowTitle(tr("Commands"));
    // As DockWidgetFloatable is left out, the pane can be closed and moved between dock areas but
    // not pulled out into a window of its own.
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    // The width keeps the send controls whole; the height is what the contents need, so that the pane
    // fits a window on a 768 px screen together with the tool bars and a bottom dock.
    setMinimumSize(346, 0);

    dockWidgetContents = new QWidget(this);
    dockWidgetContents->setObjectName(QStringLiteral("dockWidgetContents"));
    auto* vboxLayout = new QVBoxLayout(dockWidgetContents);
    vboxLayout->setObjectName(QStringLiteral("vboxLayout"));
    vboxLayout->setSpacing(2);
    vboxLayout->setContentsMargins(0, 0, 0, 0);

    auto* horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    label_4 = new QLabel(dockWidgetContents);
    label_4->setObjectName(QStringLiteral("label_4"));
    label_4->setPixmap(IconProvider::Instance().Pixmap(QStringLiteral(":/Icons/Filter")));
    horizontalLayout->addWidget(label_4);
    filterDefinitionsEdit = new QLineEdit(dockWidgetContents);
    filterDefinitionsEdit->setObjectName(QStringLiteral("filterDefinitionsEdit"));
    horizontalLayout->addWidget(filterDefinitionsEdit);
    clearDefinitionsFilterButton = new QToolButton(dockWidgetContents);
    clearDefinitionsFilterButton->setObjectName(QStringLiteral("clearDefinitionsFilterButton"));
    clearDefinitionsFilterButton->setText(QStringLiteral("..."));
    clearDefinitionsFilterButton->setIcon(EntryIcon(":/Icons/Clear"));
    horizontalLayout->addWidget(clearDefinitionsFilterButton);
    vboxLayout->addLayout(horizontalLayout);

    definitionListView = new QTableView(dockWidgetContents);
    definitionListView->setObjectName(QStringLiteral("definitionListView"));
    definitionListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    definitionListView->setShowGrid(false);
    definitionListView->setDropIndicatorShown(false);
    // The list takes the height the other parts leave.
    vboxLayout->addWidget(definitionListView, 1);

    scrollArea = new QScrollArea(dockWidgetContents);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setMaximumHeight(120);
    // As high as the description needs. An empty one is hidden: its scroll bars would still hold a blank
    // band above the send tabs, and the list takes the height instead.
    scrollArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    scrollArea->hide();
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setLineWidth(0);
    // The inner widget follows the width of the area, which lets the label wrap its text instead
    // of making the user scroll sideways.
    scrollArea->setWidgetResizable(true);
    auto* labelContents = new QWidget();
    labelContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    auto* definitionLabelLayout = new QVBoxLayout(labelContents);
    definitionLabelLayout->setObjectName(QStringLiteral("definitionLabelLayout"));
    definitionLabelLayout->setSpacing(0);
    definitionLabelLayout->setContentsMargins(0, 0, 0, 0);
    definitionTextLabel = new QLabel(labelContents);
    definitionTextLabel->setObjectName(QStringLiteral("definitionTextLabel"));
    definitionTextLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    definitionTextLabel->setWordWrap(true);
    // OnDefinitionSelectionChanged joins the parts of the text with HTML line breaks, which a
    // plain text label would show as characters.
    definitionTextLabel->setTextFormat(Qt::RichText);
    definitionLabelLayout->addWidget(definitionTextLabel);
    scrollArea->setWidget(labelContents);
    vboxLayout->addWidget(scrollArea);

    sendTabWidget = new FramelessTabWidget(dockWidgetContents);
    sendTabWidget->setObjectName(QStringLiteral("sendTabWidget"));
    vboxLayout->addWidget(sendTabWidget);

    // "Send command"
    sendCommandTab = new QWidget();
    sendCommandTab->setObjectName(QStringLiteral("sendCommandTab"));
    auto* commandTabLayout = new QVBoxLayout(sendCommandTab);
    TightenPageLayout(commandTabLayout);
    auto* horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    // Makes one checkable button and appends it to the row, so the order of the calls below is the
    // order from left to right. The buttons exclude one another only once SetUpSendControls has
    // put them into a button group.
    const auto standardButton = [this, horizontalLayout_2](const char* name, const QString& text,
                                                             const QString& toolTip) {
        auto* button = new QPushButton(text, sendCommandTab);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(toolTip);
        button->setCheckable(true);
        horizontalLayout_2->addWidget(button);
        return button;
    };
    sendCommandStandardDaliButton =
        standardButton("sendCommandStandardDaliButton", tr("DALI"), tr("DALI commands (DALI 102)"));
    // No signal is connected at this point, so this just sets the state that selectedSendStandard
    // will read when the controls are set up.
    sendCommandStandardDaliButton->setChecked(true);
    sendCommandStandardEDButton = standardButton("sendCommandStandardEDButton", tr("eD"), tr("eD commands"));
    // The user does not see this button, yet it joins the button group. ShowCommandControls can
    // still check it when the controls it is given name that standard, and selectedSendStandard
    // then returns it.
    sendCommandStandardEDButton->hide();
    sendCommandStandardDali103Button =
        standardButton("sendCommandStandardDali103Button", tr("DALI 2"), tr("DALI 2 commands (DALI 103)"));
    sendCommandStandardDali105Button =
        standardButton("sendCommandStandardDali105Button", tr("DALI FW"), tr("DALI FW commands (DALI 105)"));
    commandTabLayout->addLayout(horizontalLayout_2);

    auto* formLayout = new QGridLayout();
    formLayout->setObjectName(QStringLiteral("formLayout"));
    formLayout->setSpacing(3);
    const auto label = [this](const char* name, const QString& text) {
        auto* created = new QLabel(text, sendCommandTab);
        created->setObjectName(QLatin1String(name));
        return created;
    };
    formLayout->addWidget(label("label", tr("Raw (hex):")), 0, 0);
    sendCommandRawEdit = new QLineEdit(sendCommandTab);
    sendCommandRawEdit->setObjectName(QStringLiteral("sendCommandRawEdit"));
    sendCommandRawEdit->setFont(HexFieldFont());
    formLayout->addWidget(sendCommandRawEdit, 0, 1);
    sendCommandButton = new QToolButton(sendCommandTab);
    sendCommandButton->setObjectName(QStringLiteral("sendCommandButton"));
    sendCommandButton->setText(tr("Send"));
    formLayout->addWidget(sendCommandButton, 0, 2);
    sendCommandDoubleCheckBox = new QCheckBox(tr("twice"), sendCommandTab);
    sendCommandDoubleCheckBox->setObjectName(QStringLiteral("sendCommandDoubleCheckBox"));
    sendCommandDoubleCheckBox->setToolTip(
        tr("Sends the command twice within 100 ms, as DALI control gear needs it\nfor STORE and other configuration "
           "commands. If the interface supports this, the interface\nwill ensure the send interval, otherwise it "
           "is done on the PC."));
    formLayout->addWidget(sendCommandDoubleCheckBox, 0, 3);

    formLayout->addWidget(label("label_2", tr("Command:")), 1, 0);
    sendCommandCommandEdit = new QLineEdit(sendCommandTab);
    sendCommandCommandEdit->setObjectName(QStringLiteral("sendCommandCommandEdit"));
    // The limits 0 and 255 are a starting point; ShowCommandRange replaces them to suit the
    // standard and the address kind. The three digits allowed below leave room for numbers over
    // 255, such as 257 for a special command.
    commandValidator = new DecimalRangeValidator(0, 255, sendCommandCommandEdit);
    sendCommandCommandEdit->setValidator(commandValidator);
    sendCommandCommandEdit->setMaxLength(3);
    formLayout->addWidget(sendCommandCommandEdit, 1, 1);
    syncSendCommandButton = new QToolButton(sendCommandTab);
    syncSendCommandButton->setObjectName(QStringLiteral("syncSendCommandButton"));
    formLayout->addWidget(syncSendCommandButton, 1, 2);

    formLayout->addWidget(label("label_3", tr("Address:")), 2, 0);
    sendCommandAddressUpDown = new QSpinBox(sendCommandTab);
    sendCommandAddressUpDown->setObjectName(QStringLiteral("sendCommandAddressUpDown"));
    formLayout->addWidget(sendCommandAddressUpDown, 2, 1);
    sendCommandAddressButton = new SelectMenuButton(sendCommandTab);
    sendCommandAddressButton->setObjectName(QStringLiteral("sendCommandAddressButton"));
    sendCommandAddressButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    formLayout->addWidget(sendCommandAddressButton, 2, 2);

    // Starts without a text because UpdateSendCommandRawValue names it by the standard: a class
    // for eD, an instance for DALI 103 and nothing for the others.
    classOrInstanceLabel = label("classOrInstanceLabel", QString());
    formLayout->addWidget(classOrInstanceLabel, 3, 0);
    sendCommandClassUpDown = new QSpinBox(sendCommandTab);
    sendCommandClassUpDown->setObjectName(QStringLiteral("sendCommandClassUpDown"));
    formLayout->addWidget(sendCommandClassUpDown, 3, 1);
    sendCommandInstanceButton = new SelectMenuButton(sendCommandTab);
    sendCommandInstanceButton->setObjectName(QStringLiteral("sendCommandInstanceButton"));
    sendCommandInstanceButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    formLayout->addWidget(sendCommandInstanceButton, 3, 2);

    // OnSendCommand passes the hex text beside this box along only while it is ticked.
    sendCommandDtrCheckBox = new QCheckBox(tr("DTR (hex):"), sendCommandTab);
    sendCommandDtrCheckBox->setObjectName(QStringLiteral("sendCommandDtrCheckBox"));
    formLayout->addWidget(sendCommandDtrCheckBox, 4, 0);
    sendCommandDtrEdit = new QLineEdit(sendCommandTab);
    sendCommandDtrEdit->setObjectName(QStringLiteral("sendCommandDtrEdit"));
    sendCommandDtrEdit->setInputMask(QStringLiteral("HH"));
    sendCommandDtrEdit->setMaxLength(2);
    sendCommandDtrEdit->setFont(HexFieldFont());
    formLayout->addWidget(sendCommandDtrEdit, 4, 1);
    commandTabLayout->addLayout(formLayout);
    commandTabLayout->addStretch();
    sendTabWidget->addTab(sendCommandTab, tr("Send command"));

    // "Send Direct Arc Power"
    sendDapcTab = new QWidget();
    sendDapcTab->setObjectName(QStringLiteral("sendDapcTab"));
    auto* verticalLayout = new QVBoxLayout(sendDapcTab);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    TightenPageLayout(verticalLayout);
    auto* gridLayout = new QGridLayout();
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    const auto dapcLabel = [this](const char* name, const QString& text) {
        auto* created = new QLabel(text, sendDapcTab);
        created->setObjectName(QLatin1String(name));
        return created;
    };
    gridLayout->addWidget(dapcLabel("label_6", tr("Raw (hex):")), 0, 0);
    sendDapcRawEdit = new QLineEdit(sendDapcTab);
    sendDapcRawEdit->setObjectName(QStringLiteral("sendDapcRawEdit"));
    // Four hex digits are 16 bits, the width of the frame that DapcFrame returns.
    sendDapcRawEdit->setInputMask(QStringLiteral("HHHH"));
    sendDapcRawEdit->setMaxLength(4);
    sendDapcRawEdit->setFont(HexFieldFont());
    gridLayout->addWidget(sendDapcRawEdit, 0, 1);
    sendDapcButton = new QToolButton(sendDapcTab);
    sendDapcButton->setObjectName(QStringLiteral("sendDapcButton"));
    sendDapcButton->setText(tr("Send"));
    gridLayout->addWidget(sendDapcButton, 0, 2);
    gridLayout->addWidget(dapcLabel("label_8", tr("Raw level:")), 1, 0);
    sendDapcRawLevelUpDown = new QSpinBox(sendDapcTab);
    sendDapcRawLevelUpDown->setObjectName(QStringLiteral("sendDapcRawLevelUpDown"));
    // Reaches one step further than the slider below: 255 is the MASK level, which is not a
    // brightness and so has no place on the slider.
    sendDapcRawLevelUpDown->setRange(0, 255);
    gridLayout->addWidget(sendDapcRawLevelUpDown, 1, 1);
    gridLayout->addWidget(dapcLabel("label_7", tr("% Level:")), 2, 0);
    sendDapcPercentLevelUpDown = new QDoubleSpinBox(sendDapcTab);
    sendDapcPercentLevelUpDown->setObjectName(QStringLiteral("sendDapcPercentLevelUpDown"));
    sendDapcPercentLevelUpDown->setRange(0.0, 100.0);
    sendDapcPercentLevelUpDown->setDecimals(2);
    sendDapcPercentLevelUpDown->setSuffix(QStringLiteral("%"));
    gridLayout->addWidget(sendDapcPercentLevelUpDown, 2, 1);
    sendDapcLevelSlider = new QSlider(Qt::Horizontal, sendDapcTab);
    sendDapcLevelSlider->setObjectName(QStringLiteral("sendDapcLevelSlider"));
    sendDapcLevelSlider->setRange(0, 254);
    sendDapcLevelSlider->setPageStep(20);
    // With tracking on, valueChanged comes during a drag and not just at its end, so the raw
    // value, percentage and lamp picture follow the handle.
    sendDapcLevelSlider->setTracking(true);
    sendDapcLevelSlider->setTickPosition(QSlider::TicksBelow);
    gridLayout->addWidget(sendDapcLevelSlider, 3, 1);
    sendDapcIconLabel = new QLabel(sendDapcTab);
    sendDapcIconLabel->setObjectName(QStringLiteral("sendDapcIconLabel"));
    gridLayout->addWidget(sendDapcIconLabel, 3, 2);
    gridLayout->addWidget(dapcLabel("label_5", tr("Address:")), 4, 0);
    sendDapcAddressUpDown = new QSpinBox(sendDapcTab);
    sendDapcAddressUpDown->setObjectName(QStringLiteral("sendDapcAddressUpDown"));
    gridLayout->addWidget(sendDapcAddressUpDown, 4, 1);
    sendDapcAddressButton = new SelectMenuButton(sendDapcTab);
    sendDapcAddressButton->setObjectName(QStringLiteral("sendDapcAddressButton"));
    sendDapcAddressButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    gridLayout->addWidget(sendDapcAddressButton, 4, 2);
    verticalLayout->addLayout(gridLayout);
    verticalLayout->addStretch();
    sendTabWidget->addTab(sendDapcTab, tr("Send Direct Arc Power"));

    // "Send bits"
    sendBitsTab = new QWidget();
    sendBitsTab->setObjectName(QStringLiteral("sendBitsTab"));
    auto* bitsTabLayout = new QVBoxLayout(sendBitsTab);
    TightenPageLayout(bitsTabLayout);
    auto* layoutWidget = new QWidget(sendBitsTab);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    auto* formLayout_2 = new QGridLayout(layoutWidget);
    formLayout_2->setObjectName(QStringLiteral("formLayout_2"));
    formLayout_2->setSpacing(3);
    formLayout_2->setContentsMargins(0, 0, 0, 0);
    auto* label_9 = new QLabel(tr("Raw (hex):"), layoutWidget);
    label_9->setObjectName(QStringLiteral("label_9"));
    formLayout_2->addWidget(label_9, 0, 0);
    sendBitsRawEdit = new QLineEdit(layoutWidget);
    sendBitsRawEdit->setObjectName(QStringLiteral("sendBitsRawEdit"));
    // Ten hex digits hold 10 * 4 = 40 bits, which is the upper limit of the bit count box below.
    // The two limits have to change together.
    sendBitsRawEdit->setInputMask(QStringLiteral("HHHHHHHHHH"));
    sendBitsRawEdit->setMaxLength(10);
    sendBitsRawEdit->setFont(HexFieldFont());
    formLayout_2->addWidget(sendBitsRawEdit, 0, 1);
    sendBitsButton = new QToolButton(layoutWidget);
    sendBitsButton->setObjectName(QStringLiteral("sendBitsButton"));
    sendBitsButton->setText(tr("Send"));
    formLayout_2->addWidget(sendBitsButton, 0, 2);
    auto* label_10 = new QLabel(tr("Number of bits:"), layoutWidget);
    label_10->setObjectName(QStringLiteral("label_10"));
    formLayout_2->addWidget(label_10, 1, 0);
    sendBitsBitCountUpDown = new QSpinBox(layoutWidget);
    sendBitsBitCountUpDown->setObjectName(QStringLiteral("sendBitsBitCountUpDown"));
    sendBitsBitCountUpDown->setRange(4, 40);
    sendBitsBitCountUpDown->setValue(4);
    formLayout_2->addWidget(sendBitsBitCountUpDown, 1, 1);
    bitsTabLayout->addWidget(layoutWidget);
    bitsTabLayout->addStretch();
    sendTabWidget->addTab(sendBitsTab, tr("Send bits"));
    sendTabWidget->setCurrentIndex(0);

    // On a low window the pane scrolls instead of holding the bottom docks to a strip.
    auto* pane = new QScrollArea(this);
    pane->setObjectName(QStringLiteral("paneScrollArea"));
    pane->setFrameShape(QFrame::NoFrame);
    pane->setWidgetResizable(true);
    pane->setWidget(dockWidgetContents);
    setWidget(pane);
    // The tab texts read whole in a pane at its least width, also while the pane scrolls.
    const int tabsWidth = sendTabWidget->tabBar()->sizeHint().width() + pane->verticalScrollBar()->sizeHint().width();
    setMinimumWidth(std::max(minimumWidth(), tabsWidth));
}

// ---- list --------------------------------------------------------------------------------------------------

void DaliCommandDefinitionsDockWidget::Initialize(DaliParser* definitions)
{
    // Only the first call with a parser takes effect. Running the rest again would build a second
    // set of models and connect the signals twice, so that one click would send two times.
    if (parser || !definitions)
        return;
    parser = definitions;
    // The order of these steps is fixed: the list model must exist before SetUpDefinitionView puts
    // the filter model on top of it, and the connections and the delegate below need the filter
    // model in the view.
    BuildDefinitionList();
    SetUpDefinitionView();
    // The view gets its selection model from setModel, so this cannot be connected earlier.
    // Another setModel would bring a new selection model without this connection, and the
    // description would stop following the list.
    connect(definitionListView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &DaliCommandDefinitionsDockWidget::OnDefinitionSelectionChanged);
    connect(definitionListView, &QTableView::doubleClicked, this,
            &DaliCommandDefinitionsDockWidget::OnDefinitionDoubleClicked);
    connect(clearDefinitionsFilterButton, &QToolButton::clicked, this,
            &DaliCommandDefinitionsDockWidget::OnClearDefinitionsFilterButtonClick);
    connect(filterDefinitionsEdit, &QLineEdit::textChanged, this,
            &DaliCommandDefinitionsDockWidget::OnFilterDefinitionsTextChanged);
    definitionListView->setItemDelegateForColumn(0, new DaliItemDelegate(definitionListView, definitionFilterModel));
    SetUpSendControls();
}

void DaliCommandDefinitionsDockWidget::BuildDefinitionList()
{
    // Row 0 is taken to be the DAPC command and gets its own icon lookup and header text, so
    // ListedDefinitions has to return that one first. The rows after it get both from
    // DefinitionRowIcon and DefinitionRowLabel.
    const QList<const DaliCommand*> definitions = ListedDefinitions(*parser);
    definitionModel = new QStandardItemModel(definitions.size(), 1, this);
    definitionModel->setHorizontalHeaderLabels({tr("Known commands")});
    for (int row = 0; row < definitions.size(); ++row) {
        const DaliCommand* definition = definitions.at(row);
        auto* item = new QStandardItem(definition->DisplayName(false));
        item->setEditable(false);
        // The item keeps a bare pointer, not a copy, so the definitions must live as long as this
        // model. The const_cast is needed because the variant carries a plain void pointer; the
        // methods here take it back as a pointer to const.
        item->setData(QVariant::fromValue(static_cast<void*>(const_cast<DaliCommand*>(definition))),
                      DaliDefinitionFilterModel::DefinitionRole);
        const QPixmap& icon = row == 0 ? parser->CommandIcon(definition) : DefinitionRowIcon(*parser, *definition);
        if (!icon.isNull())
            item->setData(icon, Qt::DecorationRole);
        definitionModel->setItem(row, 0, item);
        definitionModel->setHeaderData(row, Qt::Vertical,
                                       row == 0 ? QVariant(QStringLiteral("DAPC")) : DefinitionRowLabel(*definition));
    }
}

int DaliCommandDefinitionsDockWidget::RowHeight() const
{
    // An icon 16 px high gives rows of 20. OnFilterDefinitionsTextChanged applies this height to
    // the rows the filter leaves.
    return IconProvider::Instance().IconSize().height() + 4;
}

void DaliCommandDefinitionsDockWidget::SetUpDefinitionView()
{
    // The view sees just the filter model. Row numbers used with the view, in LookUpDefinition for
    // example, are thus rows of the filtered list and not of definitionModel.
    definitionFilterModel = new DaliDefinitionFilterModel(this);
    definitionFilterModel->setSourceModel(definitionModel);
    definitionListView->setModel(definitionFilterModel);
    definitionListView->setWordWrap(true);
    definitionListView->resizeColumnsToContents();
    definitionListView->horizontalHeader()->setStretchLastSection(true);
    QHeaderView* rows = definitionListView->verticalHeader();
    rows->setMinimumWidth(50);
    // The taller of header text and icon decides: a text height of 13 and an icon of 16 give 16 +
    // 4 = 20. Used as the default it also serves rows that appear later, and used as the minimum
    // it stops the user from dragging a row any lower.
    const int height = std::max(rows->fontMetrics().height(), IconProvider::Instance().IconSize().height()) + 4;
    rows->setMinimumSectionSize(height);
    rows->setDefaultSectionSize(height);
    // A selected command's description takes its height from the list only down to a few whole rows;
    // in a lower pane the pane scrolls instead.
    definitionListView->setMinimumHeight(2 * definitionListView->frameWidth()
                                         + definitionListView->horizontalHeader()->sizeHint().height()
                                         + LeastListRows * height);
}

void DaliCommandDefinitionsDockWidget::OnDefinitionSelectionChanged(const QModelIndex& current,
                                                                     const QModelIndex& previous)
{
    Q_UNUSED(previous)
    const DaliCommand* definition = definitionFilterModel ? definitionFilterModel->DefinitionAt(current) : nullptr;
    // An index without a definition empties the text and hides the area, which hands its height
    // back to the list.
    if (!definition) {
        definitionTextLabel->setText(QString());
        scrollArea->hide();
        return;
    }
    // The three-argument form of arg replaces the place markers in one pass. With chained calls a
    // percent sign and digit inside a name or description could be taken for a marker and filled
    // with the next part.
    definitionTextLabel->setText(QStringLiteral("%1<br>%2<br>%3")
                                     .arg(definition->NameWithParameters(true), definition->BitPattern(),
                                          definition->description));
    scrollArea->show();
}

void DaliCommandDefinitionsDockWidget::OnClearDefinitionsFilterButtonClick()
{
    // Clearing raises textChanged, and OnFilterDefinitionsTextChanged then updates the list. On a
    // field that is already empty no signal comes and nothing changes.
    filterDefinitionsEdit->clear();
}

void DaliCommandDefinitionsDockWidget::OnFilterDefinitionsTextChanged(const QString& text)
{
    if (!definitionFilterModel)
        return;
    definitionFilterModel->SetFilterText(text);
    // Rows that a wider filter brings back enter the view as new sections and do not keep the
    // height they had before, so the heights are set again after each change of the text.
    const int height = RowHeight();
    for (int row = 0; row < definitionFilterModel->rowCount(); ++row)
        definitionListView->setRowHeight(row, height);
}

void DaliCommandDefinitionsDockWidget::LookUpDefinition(const DaliCommandEntry* entry, bool unused)
{
    Q_UNUSED(unused)
    if (!definitionFilterModel)
        return;
    // Looks for the entry's definition among the rows the filter leaves. If it is not there and a
    // filter is set, the filter is cleared and the search repeated on the full list; if that fails
    // as well, the user gets the old filter text back and the selection stays untouched.
    int row = definitionFilterModel->FindRow(entry);
    const QString remembered = definitionFilterModel->FilterText();
    if (!remembered.isEmpty() && row < 0) {
        // The textChanged signal is handled before clear() returns, so the FindRow call that
        // follows already searches the unfiltered list. The text was copied to remembered
        // beforehand because it is gone after this.
        filterDefinitionsEdit->clear();
        row = definitionFilterModel->FindRow(entry);
        if (row < 0)
            filterDefinitionsEdit->setText(remembered);
    }
    if (row < 0)
        return;
    // A pane that was closed is opened again, since the row would otherwise be selected out of
    // sight. This comes after the search, so a failed lookup does not open the pane.
    if (isHidden())
        show();
    // selectRow also makes the row current, which fills the description through
    // OnDefinitionSelectionChanged.
    definitionListView->selectRow(row);
    definitionListView->scrollTo(definitionFilterModel->index(row, 0), QAbstractItemView::PositionAtTop);
}

// ---- command tab ---------------------------------------------------------------------------------------------

void DaliCommandDefinitionsDockWidget::SetUpSendControls()
{
    // A DAPC goes to an address; only a command may be a special one.
    const QList<SelectMenuButton::Item> dapcAddressItems{
        {tr("Short address"), EntryIcon(":/Entries/AddressSingle"), AddressByte::ShortAddress},
        {tr("Group"), EntryIcon(":/Entries/AddressGroup"), AddressByte::Group},
        {tr("Broadcast"), EntryIcon(":/Entries/AddressBroadcast"), AddressByte::Broadcast},
        {tr("Broadcast unaddressed"), EntryIcon(":/Entries/AddressBroadcastUnaddressed"),
         AddressByte::BroadcastUnaddressed},
    };
    sendCommandAddressButton->SetItems(
        dapcAddressItems
        + QList<SelectMenuButton::Item>{{tr("Special"), EntryIcon(":/Entries/AddressSpecial"), AddressByte::Special}});
    connect(sendCommandAddressButton, &SelectMenuButton::switched, this,
            &DaliCommandDefinitionsDockWidget::OnSendCommandAddressChanged);
    // UpdateSendCommandRawValue returns at once while standardButtonGroup is not set, so this
    // early call arranges the address controls but writes no hex text. The first value is built
    // further down, when the group is complete.
    SetSendAddressMode(true, AddressByte::ShortAddress);

    // editingFinished comes with the Enter key or the loss of focus, not with each digit and not
    // from setValue. A half-typed address therefore does not reach the raw field, and ShowSpinBox
    // does not set off a rebuild.
    connect(sendCommandAddressUpDown, &QSpinBox::editingFinished, this,
            [this] { UpdateSendCommandRawValue(); });
    connect(sendCommandClassUpDown, &QSpinBox::editingFinished, this, [this] { UpdateSendCommandRawValue(); });
    // textEdited is raised by the user's typing alone. With textChanged, each text written by
    // ShowRawValue would be read back into the controls it was just built from.
    connect(sendCommandRawEdit, &QLineEdit::textEdited, this,
            &DaliCommandDefinitionsDockWidget::OnSendCommandRawValueEdited);
    syncSendCommandButton->setIcon(EntryIcon(":/Icons/CommandDefinitions"));
    connect(syncSendCommandButton, &QToolButton::clicked, this, &DaliCommandDefinitionsDockWidget::OnSyncSendCommand);
    connect(sendCommandButton, &QToolButton::clicked, this, &DaliCommandDefinitionsDockWidget::OnSendCommand);

    sendCommandInstanceButton->SetItems({
        {tr("Instance number"), EntryIcon(":/Entries/AddressInstance"), InstanceByte::InstanceNumber},
        {tr("Instance group"), EntryIcon(":/Entries/AddressInstanceGroup"), InstanceByte::InstanceGroup},
        {tr("Instance type"), EntryIcon(":/Entries/AddressInstanceType"), InstanceByte::InstanceType},
        {tr("Feature on instance number level"), EntryIcon(":/Entries/AddressInstanceFeature"),
         InstanceByte::FeatureOnInstanceNumber},
        {tr("Feature on instance group level"), EntryIcon(":/Entries/AddressInstanceGroupFeature"),
         InstanceByte::FeatureOnInstanceGroup},
        {tr("Feature on instance type level"), EntryIcon(":/Entries/AddressInstanceTypeFeature"),
         InstanceByte::FeatureOnInstanceType},
        {tr("Feature on instance broadcast level"), EntryIcon(":/Entries/AddressInstanceBroadcastFeature"),
         InstanceByte::FeatureOnInstanceBroadcast},
        {tr("Instance broadcast"), EntryIcon(":/Entries/AddressInstanceBroadcast"), InstanceByte::InstanceBroadcast},
        {tr("Feature on device level"), EntryIcon(":/Entries/AddressInstanceDeviceFeature"),
         InstanceByte::FeatureOnDevice},
        {tr("Feature broadcast"), EntryIcon(":/Entries/AddressFeatureBroadcast"), InstanceByte::FeatureBroadcast},
        {tr("Device"), EntryIcon(":/Entries/AddressSingle"), InstanceByte::Device},
    });
    connect(sendCommandInstanceButton, &SelectMenuButton::switched, this,
            &DaliCommandDefinitionsDockWidget::OnSendCommandInstanceChanged);
    SetSendCommandInstanceMode(InstanceByte::Device);

    standardButtonGroup = new QButtonGroup(this);
    standardButtonGroup->setExclusive(true);
    // A change of standard is reported twice, for the button that goes off and for the one that
    // goes on. The handler reads the state of the buttons each time, so the second run gives the
    // same result.
    connect(standardButtonGroup, qOverload<QAbstractButton*, bool>(&QButtonGroup::buttonToggled), this,
            &DaliCommandDefinitionsDockWidget::OnSendStandardButtonToggled);
    sendCommandStandardDaliButton->setIcon(EntryIcon(":/Entries/Dali"));
    sendCommandStandardDali103Button->setIcon(EntryIcon(":/Entries/Dali103"));
    sendCommandStandardDali105Button->setIcon(EntryIcon(":/Entries/Dali105"));
    // The ids are the Standard values, which is how ShowCommandControls finds the button for a
    // standard. They must also match the order of the buttons in selectedSendStandard.
    standardButtonGroup->addButton(sendCommandStandardDaliButton, Standard::Dali);
    standardButtonGroup->addButton(sendCommandStandardEDButton, Standard::EDali);
    standardButtonGroup->addButton(sendCommandStandardDali103Button, Standard::Dali103);
    standardButtonGroup->addButton(sendCommandStandardDali105Button, Standard::Dali105);
    // The first build of the raw value: it needs the button group, the address mode and the
    // instance mode set above. It also puts the length and input mask of the chosen standard on
    // the field.
    UpdateSendCommandRawValue();
    sendCommandDtrEdit->setText(QStringLiteral("00"));

    // DAPC and bits tabs.
    sendDapcAddressButton->SetItems(dapcAddressItems);
    connect(sendDapcAddressButton, &SelectMenuButton::switched, this,
            &DaliCommandDefinitionsDockWidget::OnSendDapcAddressChanged);
    SetSendAddressMode(false, AddressByte::ShortAddress);
    connect(sendDapcAddressUpDown, &QSpinBox::editingFinished, this,
            &DaliCommandDefinitionsDockWidget::UpdateSendDapcRawValue);
    connect(sendDapcRawLevelUpDown, &QSpinBox::editingFinished, this,
            &DaliCommandDefinitionsDockWidget::OnSendDapcRawLevelChanged);
    connect(sendDapcPercentLevelUpDown, &QDoubleSpinBox::editingFinished, this,
            &DaliCommandDefinitionsDockWidget::OnSendDapcPercentLevelChanged);
    // Unlike editingFinished, valueChanged also comes when the program moves the slider. The
    // handler therefore depends on updatingControls to tell the user's drag from
    // UpdateSendDapcFromLevel.
    connect(sendDapcLevelSlider, &QSlider::valueChanged, this,
            &DaliCommandDefinitionsDockWidget::OnSendDapcLevelSliderChanged);
    connect(sendDapcRawEdit, &QLineEdit::textEdited, this,
            &DaliCommandDefinitionsDockWidget::OnSendDapcRawValueEdited);
    connect(sendDapcButton, &QToolButton::clicked, this, &DaliCommandDefinitionsDockWidget::OnSendDapc);
    // Starts at 254, the top of the slider and one below MASK. UpdateSendDapcFromLevel carries the
    // level to the widgets and to the raw field.
    dapcLevel = 254;
    UpdateSendDapcFromLevel();
    connect(sendBitsButton, &QToolButton::clicked, this, &DaliCommandDefinitionsDockWidget::OnSendBits);
}

int DaliCommandDefinitionsDockWidget::selectedSendStandard() const
{
    // The index of the checked button is returned as the standard, so the order here must follow
    // the values of Standard. DALI is the answer when no button is checked.
    const QPushButton* buttons[] = {sendCommandStandardDaliButton, sendCommandStandardEDButton,
                                    sendCommandStandardDali103Button, sendCommandStandardDali105Button};
    for (int standard = 0; standard < 4; ++standard) {
        if (buttons[standard]->isChecked())
            return standard;
    }
    return Standard::Dali;
}

SendCommandControls DaliCommandDefinitionsDockWidget::CommandControls() const
{
    // Copies the state of the tab into a plain structure, so that functions such as
    // ApplyAddressKind, ApplyClassRule and BuildSendCommandValue can work on values without
    // touching widgets. ShowCommandControls is the way back.
    SendCommandControls controls;
    controls.standard = selectedSendStandard();
    controls.addressKind = commandAddressMode;
    controls.address = sendCommandAddressUpDown->value();
    controls.addressEnabled = sendCommandAddressUpDown->isEnabled();
    controls.addressMaximum = sendCommandAddressUpDown->maximum();
    // An empty or unreadable command field counts as 0 here. UpdateSendCommandRawValue checks the
    // text itself to tell that case from a typed 0.
    bool ok = false;
    const int command = sendCommandCommandEdit->text().toInt(&ok, 10);
    controls.command = ok ? command : 0;
    controls.classOrInstance = sendCommandClassUpDown->value();
    controls.classEnabled = sendCommandClassUpDown->isEnabled();
    controls.classMaximum = sendCommandClassUpDown->maximum();
    controls.instanceKind = commandInstanceMode;
    return controls;
}

void DaliCommandDefinitionsDockWidget::ShowCommandControls(const SendCommandControls& controls, bool showCommand)
{
    // The counterpart of CommandControls. With showCommand false the command text stays as the
    // user left it, which SetSendAddressMode wants when only the address kind changes.
    commandAddressMode = controls.addressKind;
    commandInstanceMode = controls.instanceKind;
    {
        // The menus follow the kinds already taken; their switched would only repeat them.
        const QSignalBlocker addressMenu(sendCommandAddressButton);
        const QSignalBlocker instanceMenu(sendCommandInstanceButton);
        sendCommandAddressButton->SelectValue(controls.addressKind);
        sendCommandInstanceButton->SelectValue(controls.instanceKind);
    }
    ShowSpinBox(sendCommandAddressUpDown, controls.addressEnabled, controls.addressMaximum, controls.address);
    ShowSpinBox(sendCommandClassUpDown, controls.classEnabled, controls.classMaximum, controls.classOrInstance);
    ShowCommandRange(controls.standard, controls.addressKind);
    if (showCommand)
        sendCommandCommandEdit->setText(QString::number(controls.command));
    // The standard comes last because checking its button rebuilds the raw value from the
    // controls, which must all be in place by then. While updatingControls is set that rebuild is
    // skipped. The group can still be missing during the first SetSendAddressMode call, and a
    // standard without a button is passed over.
    if (QAbstractButton* button = standardButtonGroup ? standardButtonGroup->button(controls.standard) : nullptr) {
        if (!button->isChecked())
            button->setChecked(true); // rebuilds through OnSendStandardButtonToggled
    }
}

void DaliCommandDefinitionsDockWidget::ShowCommandRange(int standard, int addressKind)
{
    const NumberRange range = CommandNumberRange(standard, addressKind);
    commandValidator->setRange(range.minimum, range.maximum);
}

void DaliCommandDefinitionsDockWidget::SetSendAddressMode(bool command, AddressByte::Type type)
{
    // The two tabs share this method, and the flag picks the tab. The DAPC part sets its mode and
    // box directly; the command part reads all its controls, lets ApplyAddressKind adjust them and
    // shows the result. Each part ends with a rebuild of its raw field.
    if (!command) {
        {
            const QSignalBlocker menu(sendDapcAddressButton);
            sendDapcAddressButton->SelectValue(type);
        }
        dapcAddressMode = type;
        ShowDapcAddressBox(type);
        UpdateSendDapcRawValue();
        return;
    }
    SendCommandControls controls = CommandControls();
    ApplyAddressKind(controls, type);
    ShowCommandControls(controls, false);
    UpdateSendCommandRawValue();
}

void DaliCommandDefinitionsDockWidget::SetSendCommandInstanceMode(InstanceByte::Type type)
{
    {
        // The menu is blocked because its switched signal leads back to this method. When the user
        // picked the item the menu shows it already, but on a call from the program it has to be
        // moved along.
        const QSignalBlocker menu(sendCommandInstanceButton);
        sendCommandInstanceButton->SelectValue(type);
    }
    const InstanceByte::Type previous = commandInstanceMode;
    commandInstanceMode = type;
    sendCommandClassUpDown->setEnabled(HasInstanceNumber(type));
    // An unchanged type leaves the raw value alone. The field is rebuilt only when the type
    // differs from the one before, and that is why the old mode is saved first.
    if (type != previous)
        UpdateSendCommandRawValue();
}

void DaliCommandDefinitionsDockWidget::OnSendCommandAddressChanged(int type)
{
    SetSendAddressMode(true, AddressByte::Type(type));
}

void DaliCommandDefinitionsDockWidget::OnSendCommandInstanceChanged(int type)
{
    SetSendCommandInstanceMode(InstanceByte::Type(type));
}

void DaliCommandDefinitionsDockWidget::OnSendStandardButtonToggled(QAbstractButton* button, bool checked)
{
    // Neither argument is needed, as the rebuild asks selectedSendStandard which button is
    // checked.
    Q_UNUSED(button)
    Q_UNUSED(checked)
    UpdateSendCommandRawValue();
}

void DaliCommandDefinitionsDockWidget::UpdateSendCommandRawValue(const DaliCommand* definition)
{
    // Does nothing while typed hex is being read into the controls, which would overwrite the
    // user's digits in mid-typing, nor before SetUpSendControls has created the button group.
    if (updatingControls || !standardButtonGroup)
        return;
    const int standard = selectedSendStandard();
    // The value shown so far is handed to BuildSendCommandValue along with the controls; an
    // unreadable one counts as 0. It has to be read before the new length and mask are set below,
    // since these can cut or reshape the text.
    quint64 old = 0;
    if (!ReadHexValue(sendCommandRawEdit->text(), old))
        old = 0;

    SendCommandControls controls = CommandControls();
    ApplyClassRule(controls);
    ShowCommandRange(standard, controls.addressKind);
    // An empty command field stays empty although the value is built with command 0. Only a number
    // that is really there is brought into range and written back.
    bool commandGiven = false;
    sendCommandCommandEdit->text().toInt(&commandGiven, 10);
    if (commandGiven) {
        // A number left from another address kind or standard (257 of a special on a short address) is
        // shown as the one the value is built from.
        controls.command = CommandInRange(controls.command, standard, controls.addressKind);
        const QString command = QString::number(controls.command);
        if (sendCommandCommandEdit->text() != command)
            sendCommandCommandEdit->setText(command);
    }
    classOrInstanceLabel->setText(standard == Standard::EDali     ? tr("Class:")
                                  : standard == Standard::Dali103 ? tr("Instance:")
                                                                  : QString());
    sendCommandClassUpDown->setRange(0, controls.classMaximum);
    sendCommandClassUpDown->setEnabled(controls.classEnabled);

    const int digits = RawDigitsOfStandard(standard);
    sendCommandRawEdit->setMaxLength(digits);
    sendCommandRawEdit->setInputMask(RawMaskOfStandard(standard));
    sendCommandInstanceButton->setEnabled(standard == Standard::Dali103);
    // Read again because setRange above may have clamped the box: with 40 in it and a new maximum
    // of 31 it now holds 31, and the raw value must be built from what the user sees.
    controls.classOrInstance = sendCommandClassUpDown->value();
    ShowRawValue(sendCommandRawEdit, RawValueText(BuildSendCommandValue(controls, definition, quint32(old)), digits));
}

void DaliCommandDefinitionsDockWidget::OnSendCommandRawValueEdited(const QString& text)
{
    Q_UNUSED(text)
    UpdateSendCommandFromRawValue();
}

void DaliCommandDefinitionsDockWidget::UpdateSendCommandFromRawValue()
{
    // Holds updatingControls for the whole reading, so that checking another standard's button
    // does not rewrite the field being typed in. The former value is put back instead of false,
    // which keeps the flag set for an outer caller. Text that ReadHexValue does not accept leaves
    // the controls as they were.
    const bool wasUpdating = updatingControls;
    updatingControls = true;
    quint64 value = 0;
    if (ReadHexValue(sendCommandRawEdit->text(), value))
        ShowCommandControls(ReadSendCommandValue(CommandControls(), quint32(value)), true);
    updatingControls = wasUpdating;
}

void DaliCommandDefinitionsDockWidget::OnDefinitionDoubleClicked(const QModelIndex& index)
{
    const DaliCommand* definition = definitionFilterModel ? definitionFilterModel->DefinitionAt(index) : nullptr;
    if (!definition)
        return;
    // Compares addresses, not contents. This works because the rows hold pointers to the
    // definitions themselves, so the DAPC row points to the very object the parser returns.
    sendTabWidget->setCurrentWidget(definition == &parser->DapcCommand(false) ? sendDapcTab : sendCommandTab);
    // ApplyDefinition reports here whether the command is to be sent twice. The box follows in
    // both directions, so a tick left from an earlier command goes away.
    bool twice = false;
    ShowCommandControls(ApplyDefinition(CommandControls(), *definition, &twice), true);
    if (sendCommandDoubleCheckBox->isChecked() != twice)
        sendCommandDoubleCheckBox->setChecked(twice);
    // Showing the controls may already have rebuilt the value when the standard changed, but
    // without the definition. This run passes it on, so the final raw value is the one built for
    // the chosen command.
    UpdateSendCommandRawValue(definition);
}

void DaliCommandDefinitionsDockWidget::OnSyncSendCommand()
{
    // Goes from the raw value back to the list: the digits become an entry of the chosen
    // standard's frame kind, the parser decodes it, and LookUpDefinition selects the matching row.
    // Nothing is sent.
    quint64 value = 0;
    if (!parser || !ReadHexValue(sendCommandRawEdit->text(), value))
        return;
    DaliCommandEntry entry(quint32(value), FrameKindOfStandard(selectedSendStandard()), QDateTime::currentDateTime());
    parser->Decode(&entry);
    LookUpDefinition(&entry);
}

void DaliCommandDefinitionsDockWidget::OnSendCommand()
{
    quint64 value = 0;
    if (!communication || !ReadHexValue(sendCommandRawEdit->text(), value))
        return;
    // This copy must stay in scope through the call below, which gets a pointer to it. A null
    // pointer means that the DTR is not to be sent along.
    const QString dtr = sendCommandDtrEdit->text();
    ShowWarning(SendDockCommand(*communication, selectedSendStandard(), quint32(value),
                                sendCommandDoubleCheckBox->isChecked(),
                                sendCommandDtrCheckBox->isChecked() ? &dtr : nullptr));
}

DaliCommandEntry DaliCommandDefinitionsDockWidget::GetSendEntry(bool* twice) const
{
    // Describes the frame the tabs hold at present without sending it. If the raw field cannot be
    // read, the entry is a forward frame of value 0, so a caller does not get an error. The
    // argument twice may be null; it is set to true only for the command tab with its box ticked.
    const bool commandTab = sendTabWidget->currentWidget() == sendCommandTab;
    if (twice)
        *twice = commandTab && sendCommandDoubleCheckBox->isChecked();
    quint64 value = 0;
    quint32 frame = 0;
    int kind = DaliForward;
    if (commandTab) {
        if (ReadHexValue(sendCommandRawEdit->text(), value)) {
            frame = quint32(value);
            kind = FrameKindOfStandard(selectedSendStandard());
        }
    } else if (ReadHexValue(sendDapcRawEdit->text(), value)) {
        // The typed digits only decide whether there is a frame at all. Its value comes from the
        // level and address controls, as in OnSendDapc, so the entry agrees with what the Send
        // button would send.
        frame = DapcFrame();
    }
    return DaliCommandEntry(frame, kind, QDateTime::currentDateTime());
}

void DaliCommandDefinitionsDockWidget::ShowWarning(const DockSendWarning& warning)
{
    // An empty warning means there is nothing to report, so a send without trouble shows no
    // message box.
    if (!warning.IsEmpty())
        QMessageBox::warning(this, warning.title, warning.text, QMessageBox::Ok);
}

// ---- DAPC and bits tabs --------------------------------------------------------------------------------------

quint16 DaliCommandDefinitionsDockWidget::DapcFrame() const
{
    // Uses dapcLevel and not one of the level widgets, since the slider ends at 254 and the
    // percentage is rounded to two decimals.
    return DapcRawValue(dapcAddressMode, sendDapcAddressUpDown->value(), dapcLevel);
}

void DaliCommandDefinitionsDockWidget::ShowDapcAddressBox(int kind)
{
    // The command tab's address rule; the DAPC menu offers no kind outside it.
    SendCommandControls rule;
    // The rule starts from the default values of the structure, and just the two results used
    // below are taken from it. The current number is not set here; setRange cuts it if it lies
    // above the new maximum.
    ApplyAddressKind(rule, kind);
    sendDapcAddressUpDown->setRange(0, rule.addressMaximum);
    sendDapcAddressUpDown->setEnabled(rule.addressEnabled);
}

void DaliCommandDefinitionsDockWidget::OnSendDapcAddressChanged(int type)
{
    SetSendAddressMode(false, AddressByte::Type(type));
}

void DaliCommandDefinitionsDockWidget::UpdateSendDapcRawValue()
{
    // While a typed value is being taken over, the field already holds the user's text and must
    // keep both it and the cursor position.
    if (updatingControls)
        return;
    ShowRawValue(sendDapcRawEdit, RawValueText(DapcFrame(), 4));
}

void DaliCommandDefinitionsDockWidget::UpdateSendDapcFromLevel()
{
    // Spreads dapcLevel over the box, slider, percentage and picture. Without the flag, moving the
    // slider would call OnSendDapcLevelSliderChanged, which would write the slider's position into
    // dapcLevel. For MASK that would turn 255 into a level of 254 or less.
    const bool wasUpdating = updatingControls;
    updatingControls = true;
    const quint8 shown = DapcShownLevel(dapcLevel);
    const bool mask = dapcLevel == DapcMaskLevel;
    sendDapcRawLevelUpDown->setValue(dapcLevel);
    // MASK has no brightness, so the slider and percentage are disabled for it. The raw level box
    // stays enabled and is the way back to an ordinary level.
    sendDapcLevelSlider->setEnabled(!mask);
    sendDapcPercentLevelUpDown->setEnabled(!mask);
    sendDapcLevelSlider->setValue(shown);
    sendDapcPercentLevelUpDown->setValue(DapcPercentOfLevel(shown));

    const IconProvider& icons = IconProvider::Instance();
    // The picture is the dark lamp with the lit one painted over it, the more opaque the brighter
    // the level: 50 percent gives an opacity of 0.5, and level 0 leaves the dark lamp alone.
    if (!mask) {
        const QPixmap& off = icons.Pixmap(QStringLiteral(":/Entries/LightOff"));
        QPixmap picture(off.size());
        // Without the same pixel ratio the lamps would be drawn at the wrong scale on a
        // high-resolution screen. The fill is needed because a new pixmap starts with undefined
        // contents.
        picture.setDevicePixelRatio(off.devicePixelRatio());
        picture.fill(Qt::transparent);
        {
            // The inner block ends the painter before the label gets the picture; a pixmap should
            // not be copied while it is still being painted on.
            QPainter painter(&picture);
            painter.drawPixmap(0, 0, off);
            if (shown > 0) {
                painter.setOpacity(PercentFromArcPowerLevel(shown) / 100.0);
                painter.drawPixmap(0, 0, icons.Pixmap(QStringLiteral(":/Entries/LightOn")));
            }
        }
        sendDapcIconLabel->setPixmap(picture);
        sendDapcIconLabel->setToolTip(QString());
    } else {
        sendDapcIconLabel->setPixmap(icons.Pixmap(QStringLiteral(":/Entries/DapcMask")));
        sendDapcIconLabel->setToolTip(tr("Direct Arc Power with MASK (0xFF) will stop a running fade, but will not "
                                         "alter the actual level."));
    }
    // The flag goes back before the raw field is updated. After a change of a level control it is
    // false again and the field is rewritten; when called from OnSendDapcRawValueEdited it is
    // still true and the typed text stays.
    updatingControls = wasUpdating;
    UpdateSendDapcRawValue();
}

void DaliCommandDefinitionsDockWidget::OnSendDapcLevelSliderChanged(int value)
{
    if (updatingControls)
        return;
    // The cast loses nothing, as the slider's range is 0 to 254.
    dapcLevel = quint8(value);
    UpdateSendDapcFromLevel();
}

void DaliCommandDefinitionsDockWidget::OnSendDapcRawLevelChanged()
{
    if (updatingControls)
        return;
    dapcLevel = quint8(sendDapcRawLevelUpDown->value());
    UpdateSendDapcFromLevel();
}

void DaliCommandDefinitionsDockWidget::OnSendDapcPercentLevelChanged()
{
    if (updatingControls)
        return;
    // The percentage is turned into a whole level, and UpdateSendDapcFromLevel then shows the
    // percentage of that level. The box may therefore end on a slightly different number from the
    // one typed.
    dapcLevel = DapcLevelFromPercent(sendDapcPercentLevelUpDown->value());
    UpdateSendDapcFromLevel();
}

void DaliCommandDefinitionsDockWidget::OnSendDapcRawValueEdited(const QString& text)
{
    Q_UNUSED(text)
    const bool wasUpdating = updatingControls;
    // Stays set until the end, so that neither the level nor the address controls write back into
    // the field while the user types. Text that cannot be read changes nothing.
    updatingControls = true;
    quint64 value = 0;
    if (ReadHexValue(sendDapcRawEdit->text(), value)) {
        const DapcReading reading = ReadDapcRawValue(quint16(value));
        dapcLevel = reading.level;
        UpdateSendDapcFromLevel();
        // The level is taken over in any case, but an address part that matches no known kind
        // leaves the address menu and number as they were.
        if (reading.addressKnown) {
            {
                const QSignalBlocker menu(sendDapcAddressButton);
                sendDapcAddressButton->SelectValue(reading.addressKind);
            }
            dapcAddressMode = reading.addressKind;
            // Has to come before the number is set, since the box would cut a number above the
            // maximum of the former address kind.
            ShowDapcAddressBox(reading.addressKind);
            sendDapcAddressUpDown->setValue(reading.number);
        }
    }
    updatingControls = wasUpdating;
}

void DaliCommandDefinitionsDockWidget::OnSendDapc()
{
    // The value itself is not used further; reading it only makes sure that the field holds a
    // usable number before anything is sent.
    quint64 value = 0;
    if (!communication || !ReadHexValue(sendDapcRawEdit->text(), value))
        return;
    // What the level and address controls show is sent, and the field shows it too: a typed value with
    // the selector bit set would otherwise go out as a command.
    UpdateSendDapcRawValue();
    ShowWarning(SendDockDapc(*communication, DapcFrame()));
}

void DaliCommandDefinitionsDockWidget::OnSendBits()
{
    // Kept at 64 bits all the way, because ten hex digits do not fit into 32. The bit count
    // travels separately, as the digits alone do not tell how long the frame is.
    quint64 value = 0;
    if (!communication || !ReadHexValue(sendBitsRawEdit->text(), value))
        return;
    ShowWarning(SendDockBits(*communication, value, sendBitsBitCountUpDown->value()));
}
