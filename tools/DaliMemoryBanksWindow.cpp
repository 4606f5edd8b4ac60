/*
 * Reads, shows and writes the memory banks of one device. The controls give the address, device
 * type, bank and definition. Three jobs (find the last bank, read a bank, write values) run on a
 * worker thread through StartJob, and their results come back to the GUI thread, where contents
 * builds values from them and FillTable shows these. The busy flag admits one job at a time, and
 * UpdateControls locks the controls meanwhile. An edited cell is stored in its value first and
 * sent by the write button or by Auto-commit.
 */
#include "tools/DaliMemoryBanksWindow.h"

#include "bus/IDaliCommunication.h"
#include "telegram/DaliParser.h"
#include "telegram/IconProvider.h"
#include "telegram/MemoryBank.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>

namespace {

// Both the table's real row height and the size hints use this, so the number of rows hinted is
// the number that fits.
constexpr int RowHeight = 22;
// The counters of the running job are polled at this pace; the job itself sends no progress signal
// to the window.
constexpr int ProgressIntervalMs = 100;
// Rows of the table that the window's size hint shows at once: below the log on a screen 768 px high
// the log keeps 10 rows beside them.
constexpr int HintedRows = 6;
// Rows the table's own size hint holds. The scroll area keeps its contents at their preferred height
// once a wrapped line (the read outcome) is among them; with a low table that is the height of the
// controls, and the table takes whatever the dock has beyond it.
constexpr int TableHintRows = 2;
// Below this the window scrolls its controls, so it fits a dock area beside the log.
const QSize LeastSize(400, 240);

// Typical texts of a column, so that the hint shows the columns in full before a bank was read.
const char* const TypicalTexts[] = {"255 (16)", "Address of the last accessible memory location", "Version",
                                    "1122334455667788", "1122334455667788"};

// The table of the values: its size hint shows every column in full (with typical texts before a bank
// was read) and TableHintRows rows.
class MemoryBankTable : public QTableWidget
{
public:
    MemoryBankTable(int rows, int columns, QWidget* parent) : QTableWidget(rows, columns, parent) {}

    // Adds up the columns, the row header, the scroll bar and the frame for the width, and the
    // column header with TableHintRows rows for the height.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        const QHeaderView* header = horizontalHeader();
        // Room for the cell margins, and for the icon of the value column.
        const int padding = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 6;
        const int headerMargin = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
        int columns = 0;
        for (int column = 0; column < columnCount(); ++column) {
            // TypicalTexts is indexed by column, so a new column needs an entry there too, or the
            // index runs past its end.
            const int typical = metrics.horizontalAdvance(QLatin1String(TypicalTexts[column])) + padding +
                                (column == DaliMemoryBanksWindow::ValueColumn ? iconSize().width() + 4 : 0);
            const QTableWidgetItem* title = horizontalHeaderItem(column);
            const int titleWidth = title ? metrics.horizontalAdvance(title->text()) + headerMargin : 0;
            // The widest of the present width, the title and the typical text counts, so a bank
            // with short texts does not shrink the hint.
            columns += std::max({header->sectionSize(column), titleWidth, typical});
        }
        const int frame = 2 * frameWidth();
        // The vertical scroll bar is counted whether it is shown or not, so that it covers no
        // column when it appears.
        return QSize(frame + verticalHeader()->sizeHint().width() + columns + verticalScrollBar()->sizeHint().width(),
                     frame + header->sizeHint().height() + TableHintRows * RowHeight);
    }
};

// The window's contents: the controls and the table, scrolled when the dock is smaller than they need.
// Its size hint shows HintedRows rows of the table.
class MemoryBanksArea : public QScrollArea
{
public:
    explicit MemoryBanksArea(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        // Lets the contents grow with the dock; otherwise the table would get none of the extra
        // room.
        setWidgetResizable(true);
    }

    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        // The contents' own hint already holds 2 rows of the table, so 4 more are added: 4 * 22 =
        // 88 pixels.
        return widget()->sizeHint() + QSize(0, (HintedRows - TableHintRows) * RowHeight);
    }

    QSize minimumSizeHint() const override
    {
        // boundedTo takes the smaller value in each direction: contents that need 700 x 180 give
        // 400 x 180.
        return widget() ? widget()->minimumSizeHint().boundedTo(LeastSize) : QScrollArea::minimumSizeHint();
    }
};

// Runs of ascending locations: "3 to 18, 20".
QString LocationRuns(const QList<MemoryBankRead::Gap>& runs)
{
    QStringList texts;
    for (const MemoryBankRead::Gap& run : runs)
        texts << (run.first == run.last ? QString::number(run.first)
                                        : DaliMemoryBanksWindow::tr("%1 to %2").arg(run.first).arg(run.last));
    return texts.join(QStringLiteral(", "));
}

// Gives -1 for anything but a whole number from 0 to maximum, and callers test for a negative
// result. With maximum 63, "12" gives 12, while "64", "-1", "abc" and an empty text give -1.
int ReadNumber(const QString& text, int maximum)
{
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    return ok && number >= 0 && number <= maximum ? number : -1;
}

} // namespace

DaliMemoryBanksWindow::DaliMemoryBanksWindow(QWidget* parent)
    : QDockWidget(parent), procedures(std::make_unique<MemoryBankProcedures>())
{
    SetupUi();

    deviceGroup = new QButtonGroup(this);
    // With one button checked from the start, an exclusive group keeps exactly one checked, so
    // IsDali2 needs to ask only one of them.
    deviceGroup->setExclusive(true);
    deviceGroup->addButton(daliCheckButton);
    deviceGroup->addButton(dali2CheckButton);
    daliCheckButton->setChecked(true);

    progressTimer.setInterval(ProgressIntervalMs);
    connect(&progressTimer, &QTimer::timeout, this, &DaliMemoryBanksWindow::UpdateProgress);

    connect(refreshLayoutButton, &QPushButton::clicked, this, &DaliMemoryBanksWindow::StartReadLastBankNumber);
    connect(memoryBankNumberComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &DaliMemoryBanksWindow::OnBankNumberChanged);
    connect(definitionComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &DaliMemoryBanksWindow::SelectDefinition);
    connect(refreshContentsButton, &QPushButton::clicked, this, &DaliMemoryBanksWindow::StartReadBank);
    // Reacts to typed text as well as to a choice from the list, since the box is editable.
    connect(addressBox, &QComboBox::currentTextChanged, this, &DaliMemoryBanksWindow::UpdateControls);
    connect(memoryBankNumberComboBox, &QComboBox::currentTextChanged, this, &DaliMemoryBanksWindow::UpdateControls);
    connect(writeButton, &QPushButton::clicked, this, &DaliMemoryBanksWindow::WriteSelectedValues);
    connect(contentsTableWidget, &QTableWidget::cellChanged, this, &DaliMemoryBanksWindow::onValueEntered);
    connect(cancelButton, &QPushButton::clicked, this, &DaliMemoryBanksWindow::CancelJob);

    UpdateControls();
}

DaliMemoryBanksWindow::~DaliMemoryBanksWindow()
{
    // an editor still open commits its text while the widgets go, after the values are gone
    disconnect(contentsTableWidget, nullptr, this, nullptr);
    if (watcher) {
        // The order matters. Disconnecting first keeps the finished handler from running on a
        // window that is going away. Cancel then shortens the wait, and the wait itself is needed
        // because the job still uses the procedures and, when writing, the values that this window
        // holds.
        watcher->disconnect(this);
        procedures->Cancel();
        watcher->waitForFinished();
        delete watcher;
        watcher = nullptr;
    }
}

// Builds a scroll area around a body with a grid of three rows: device and address, bank and
// definition, and the contents group. Only the last row stretches, so the table gets the spare
// height.
void DaliMemoryBanksWindow::SetupUi()
{
    setObjectName(QStringLiteral("MemoryBanksWindow"));
    setWindowTitle(tr("Memory banks"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);

    auto* area = new MemoryBanksArea(this);
    auto* body = new QWidget(area);
    auto* grid = new QGridLayout(body);
    // Side margins as the style has them, but little above and below: below the log every row of the
    // contents counts.
    const auto tighten = [](QLayout* layout) {
        const QMargins margins = layout->contentsMargins();
        layout->setContentsMargins(margins.left(), 4, margins.right(), 4);
    };
    tighten(grid);

    auto* row0 = new QHBoxLayout();
    row0->addWidget(new QLabel(tr("Device:"), body));
    const IconProvider& icons = IconProvider::Instance();
    // Also adds the button to the row, so the order of the calls is the order on the screen.
    const auto deviceButton = [&](const QString& name, const QString& text, const QString& icon) {
        auto* button = new QToolButton(body);
        button->setObjectName(name);
        button->setText(text);
        button->setIcon(icons.Icon(icon));
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        row0->addWidget(button);
        return button;
    };
    daliCheckButton = deviceButton(QStringLiteral("daliCheckButton"), tr("DALI"), QStringLiteral(":/Entries/Dali"));
    dali2CheckButton =
        deviceButton(QStringLiteral("dali2CheckButton"), tr("DALI-2"), QStringLiteral(":/Entries/Dali103"));
    row0->addWidget(new QLabel(tr("Address:"), body));
    addressBox = new QComboBox(body);
    addressBox->setObjectName(QStringLiteral("addressBox"));
    addressBox->setEditable(true);
    row0->addWidget(addressBox);
    refreshLayoutButton = new QPushButton(icons.Icon(QStringLiteral(":/Icons/Refresh")),
                                          tr("Refresh memory bank layout"), body);
    refreshLayoutButton->setObjectName(QStringLiteral("refreshLayoutButton"));
    row0->addWidget(refreshLayoutButton);
    row0->addStretch(1);
    grid->addLayout(row0, 0, 0);

    auto* row1 = new QHBoxLayout();
    row1->addWidget(new QLabel(tr("Memory bank number:"), body));
    memoryBankNumberComboBox = new QComboBox(body);
    memoryBankNumberComboBox->setObjectName(QStringLiteral("memoryBankNumberComboBox"));
    memoryBankNumberComboBox->setMaximumWidth(40);
    row1->addWidget(memoryBankNumberComboBox);
    row1->addWidget(new QLabel(tr("Definition:"), body));
    definitionComboBox = new QComboBox(body);
    definitionComboBox->setObjectName(QStringLiteral("definitionComboBox"));
    // At least 20 characters, and as wide as the longest layout name it offers, so no name is cut.
    definitionComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    definitionComboBox->setMinimumContentsLength(20);
    row1->addWidget(definitionComboBox);
    refreshContentsButton =
        new QPushButton(icons.Icon(QStringLiteral(":/Icons/Refresh")), tr("Refresh contents"), body);
    refreshContentsButton->setObjectName(QStringLiteral("refreshContentsButton"));
    row1->addWidget(refreshContentsButton);
    row1->addStretch(1);
    grid->addLayout(row1, 1, 0);

    auto* group = new QGroupBox(tr("Memory bank contents"), body);
    auto* groupLayout = new QVBoxLayout(group);
    tighten(groupLayout);
    auto* buttons = new QHBoxLayout();
    writeButton = new QPushButton(tr("Write selected values"), group);
    writeButton->setObjectName(QStringLiteral("writeButton"));
    buttons->addWidget(writeButton);
    autoCommitCheckBox = new QCheckBox(tr("Auto-commit"), group);
    autoCommitCheckBox->setObjectName(QStringLiteral("autoCommitCheckBox"));
    autoCommitCheckBox->setToolTip(
        tr("When checked, entering a value and pressing Enter will immediately write the value."));
    buttons->addWidget(autoCommitCheckBox);
    // How the last bank read ended, until the next one; no message box, as for the writes. Beside the
    // buttons it takes no row from the table. Its two lines are kept while it is hidden too, so that the
    // table keeps its rows when the outcome of a read comes up.
    readOutcomeLabel = new QLabel(group);
    readOutcomeLabel->setObjectName(QStringLiteral("readOutcomeLabel"));
    readOutcomeLabel->setWordWrap(true);
    readOutcomeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    readOutcomeLabel->setMinimumHeight(2 * readOutcomeLabel->fontMetrics().lineSpacing());
    QSizePolicy outcomePolicy = readOutcomeLabel->sizePolicy();
    outcomePolicy.setRetainSizeWhenHidden(true);
    readOutcomeLabel->setSizePolicy(outcomePolicy);
    readOutcomeLabel->hide();
    buttons->addWidget(readOutcomeLabel, 1);
    // Shown while a job runs: reading a bank of a unit that does not answer takes a while.
    progressBar = new QProgressBar(group);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->hide();
    buttons->addWidget(progressBar);
    cancelButton = new QPushButton(tr("Cancel"), group);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->hide();
    buttons->addWidget(cancelButton);
    groupLayout->addLayout(buttons);

    contentsTableWidget = new MemoryBankTable(0, ColumnCount, group);
    contentsTableWidget->setObjectName(QStringLiteral("contentsTableWidget"));
    contentsTableWidget->setHorizontalHeaderLabels({tr("Address"), tr("Name"), tr("Type"), tr("Value"), tr("Raw")});
    contentsTableWidget->setAlternatingRowColors(true);
    contentsTableWidget->verticalHeader()->setMinimumSectionSize(RowHeight);
    contentsTableWidget->verticalHeader()->setDefaultSectionSize(RowHeight);
    groupLayout->addWidget(contentsTableWidget);
    grid->addWidget(group, 2, 0);
    grid->setRowStretch(2, 1);

    // A scroll area needs the layout to be in place before it is given the widget, so this comes
    // last.
    area->setWidget(body);
    setWidget(area);
}

// Either pointer may be null: without a parser there are no layouts to offer, and without a sender
// UpdateControls keeps everything that uses the bus disabled. Neither object is deleted here.
void DaliMemoryBanksWindow::Initialize(DaliParser* definitions, IDaliCommunication* sender)
{
    parser = definitions;
    communication = sender;
    procedures->SetCommunication(sender);
    const QList<const Definitions::MemoryBank*> forEveryBank =
        parser ? parser->MemoryBanks(-1) : QList<const Definitions::MemoryBank*>();
    // The first layout returned for -1 is offered for each bank beside that bank's own layouts.
    defaultLayout = forEveryBank.isEmpty() ? nullptr : forEveryBank.first();
    UpdateControls();
}

int DaliMemoryBanksWindow::Address() const
{
    // DALI has 64 short addresses, 0 to 63; any other text gives -1, which disables the jobs.
    return ReadNumber(addressBox->currentText(), 63);
}

int DaliMemoryBanksWindow::BankNumber() const
{
    return ReadNumber(memoryBankNumberComboBox->currentText(), 255);
}

bool DaliMemoryBanksWindow::IsDali2() const
{
    return dali2CheckButton->isChecked();
}

QString DaliMemoryBanksWindow::ReasonText(MemoryBankRead::Reason reason)
{
    using Reason = MemoryBankRead::Reason;
    // Without a default label, a compiler can warn when a reason is added but has no text here.
    switch (reason) {
    case Reason::NoAnswer:
        return tr("no answer");
    case Reason::Garbled:
        return tr("a garbled answer on every try");
    case Reason::SendFailed:
        return tr("the send failed");
    case Reason::NotSent:
        return tr("not sent");
    case Reason::Moved:
        return tr("another sender moved DTR0 on every try");
    case Reason::Disturbed:
        return tr("disturbed on every try");
    }
    return QString();
}

namespace {

// The leading space belongs to the result, so callers append it straight to a sentence; with no
// rereads nothing is added, not even a space.
QString RereadsText(int rereads)
{
    if (rereads == 1)
        return QLatin1Char(' ') + DaliMemoryBanksWindow::tr("Disturbed and read again once.");
    if (rereads > 1)
        return QLatin1Char(' ') + DaliMemoryBanksWindow::tr("Disturbed and read again %1 times.").arg(rereads);
    return QString();
}

} // namespace

// Groups the gaps by reason. With 3 to 18 and 25 to 30 unanswered and 20 garbled, the text is
// "Locations 3 to 18, 25 to 30 could not be read (no answer). Location 20 could not be read (a
// garbled answer on every try)."
QString DaliMemoryBanksWindow::ReadOutcomeText(const MemoryBankRead& read)
{
    // Comes first, so that the locations a cancelled read never reached are not reported as
    // failures.
    if (read.cancelled)
        return tr("Read cancelled.");
    const QList<MemoryBankRead::Gap> gaps = read.Gaps();
    if (gaps.isEmpty())
        return tr("Read whole: locations 0 to %1.").arg(read.lastLocation) + RereadsText(read.rereads);
    // one sentence per reason, in the order the reasons first occur
    QList<MemoryBankRead::Reason> reasons;
    for (const MemoryBankRead::Gap& gap : gaps)
        if (!reasons.contains(gap.reason))
            reasons << gap.reason;
    QStringList sentences;
    for (const MemoryBankRead::Reason reason : reasons) {
        QList<MemoryBankRead::Gap> runs;
        for (const MemoryBankRead::Gap& gap : gaps)
            if (gap.reason == reason)
                runs << gap;
        sentences << (runs.size() == 1 && runs.first().first == runs.first().last
                          ? tr("Location %1 could not be read (%2).").arg(runs.first().first).arg(ReasonText(reason))
                          : tr("Locations %1 could not be read (%2).").arg(LocationRuns(runs), ReasonText(reason)));
    }
    return sentences.join(QLatin1Char(' ')) + RereadsText(read.rereads);
}

QString DaliMemoryBanksWindow::LayoutOutcomeText(const LastBankRead& read)
{
    if (read.cancelled)
        return tr("Read cancelled.");
    // A negative lastBank means that not even bank 0 was found, and only then is the reason used.
    // Bank 0 alone has its own text, which avoids "0 to 0".
    QString text;
    if (read.lastBank == 0)
        text = tr("Memory bank 0 found.");
    else if (read.lastBank > 0)
        text = tr("Memory banks 0 to %1 found.").arg(read.lastBank);
    else
        text = tr("No memory bank found: location 2 of bank 0 could not be read (%1).").arg(ReasonText(read.reason));
    return text + RereadsText(read.rereads);
}

// Works out the state of all controls afresh from the address, the bank, the sender and the busy
// flag, so it must be called after a change to one of them.
void DaliMemoryBanksWindow::UpdateControls()
{
    // More than the address counts here: a running job or an absent sender also disables what
    // depends on it. The address box itself depends on busy alone, so a wrong entry can still be
    // corrected.
    const bool addressValid = Address() >= 0 && !busy && communication;
    refreshLayoutButton->setEnabled(addressValid);
    const bool bankValid = BankNumber() >= 0 && addressValid;
    refreshContentsButton->setEnabled(bankValid);
    writeButton->setEnabled(bankValid);
    // Disabling the table during a job also keeps the user from editing values that the job is
    // writing.
    contentsTableWidget->setEnabled(bankValid);
    addressBox->setEnabled(!busy);
    memoryBankNumberComboBox->setEnabled(!busy && memoryBankNumberComboBox->count() > 0);
    definitionComboBox->setEnabled(!busy && definitionComboBox->count() > 0);
    progressBar->setVisible(busy);
    cancelButton->setVisible(busy);
    cancelButton->setEnabled(busy);
}

// Runs job on a thread of Qt's global pool and then done, with the job's result of type T, on the
// window's thread. Callers check busy beforehand, since watcher holds only one job. Each done must
// end in FinishJob: busy is cleared nowhere else, and without it the controls would stay locked.
template <typename T, typename Job, typename Done>
void DaliMemoryBanksWindow::StartJob(Job job, Done done)
{
    busy = true;
    UpdateControls();
    // A range of 0 to 0 shows the moving busy bar until the first poll brings a total.
    progressBar->setRange(0, 0);
    progressTimer.start();
    auto* jobWatcher = new QFutureWatcher<T>();
    watcher = jobWatcher;
    // With this as the context object, the handler runs on the window's thread and may touch the
    // widgets.
    connect(jobWatcher, &QFutureWatcherBase::finished, this, [this, jobWatcher, done] {
        progressTimer.stop();
        // The result is copied before the watcher is given up. The watcher is removed with
        // deleteLater because its own signal is still being handled.
        const T result = jobWatcher->result();
        watcher = nullptr;
        jobWatcher->deleteLater();
        done(result);
    });
    // Set only after the connection is made, so that even a job that ends at once is noticed.
    jobWatcher->setFuture(QtConcurrent::run(job));
}

// A total of 0 or less leaves the range at 0 to 0, the moving bar. The count is capped because the
// bar ignores values beyond its range: 17 of 16 shows as 16.
void DaliMemoryBanksWindow::UpdateProgress()
{
    const int total = procedures->ProgressTotal();
    progressBar->setRange(0, std::max(total, 0));
    progressBar->setValue(std::min(procedures->ProgressDone(), total));
}

// Only asks the job to stop. The window stays busy until the job has returned and its last step
// has called FinishJob.
void DaliMemoryBanksWindow::CancelJob()
{
    if (busy)
        procedures->Cancel();
}

void DaliMemoryBanksWindow::FinishJob()
{
    busy = false;
    UpdateControls();
    // The table lost the focus when the job disabled it and can take it back only once it is
    // enabled, hence after UpdateControls.
    if (refocusTable) {
        contentsTableWidget->setFocus(Qt::OtherFocusReason);
        refocusTable = false;
    }
    // Sent last, when busy is already false, so a receiver can start the next job from its slot.
    emit jobFinished();
}

void DaliMemoryBanksWindow::StartReadLastBankNumber()
{
    const int address = Address();
    if (address < 0 || busy)
        return;
    // The job gets copies of the inputs and a plain pointer, so it touches no widget from its
    // thread. The pointer stays valid because the destructor waits for the job.
    MemoryBankProcedures* bus = procedures.get();
    const bool dali2 = IsDali2();
    ShowReadOutcome(QString());
    StartJob<LastBankRead>([bus, address, dali2] { return bus->ReadLastBankNumberJob(address, dali2); },
                           [this](const LastBankRead& read) { OnLastBankNumberRead(read); });
}

void DaliMemoryBanksWindow::OnLastBankNumberRead(const LastBankRead& read)
{
    // A cancelled search leaves the earlier list of banks and the table as they were.
    if (!read.cancelled) {
        memoryBankNumberComboBox->clear();
        // With lastBank 2 the list is 0, 1, 2; with -1 it stays empty. A change of the current
        // entry runs OnBankNumberChanged through its signal, which drops the old contents.
        for (int bank = 0; bank <= read.lastBank; ++bank)
            memoryBankNumberComboBox->addItem(QString::number(bank));
        if (memoryBankNumberComboBox->count() > 0)
            memoryBankNumberComboBox->setCurrentIndex(0);
    }
    // after the bank list, whose new choice clears the line
    ShowReadOutcome(LayoutOutcomeText(read));
    FinishJob();
}

void DaliMemoryBanksWindow::OnBankNumberChanged()
{
    // The bytes held belong to the bank chosen before and must not be shown under the new number.
    contents.Forget();
    // the line spoke of data that are gone now
    ShowReadOutcome(QString());
    const int bank = BankNumber();
    // An empty bank list ends here, with no definitions and an empty table.
    if (bank < 0) {
        definitionComboBox->clear();
        FillTable();
        return;
    }
    layouts = parser ? parser->MemoryBanks(bank) : QList<const Definitions::MemoryBank*>();
    // Appended after the bank's own layouts, so it is the first choice only when the bank has
    // none; the check avoids offering it twice.
    if (defaultLayout && !layouts.contains(defaultLayout))
        layouts.append(defaultLayout);
    {
        // one selection once the list is complete, not one per item
        const QSignalBlocker blocker(definitionComboBox);
        definitionComboBox->clear();
        // Each item carries its index in layouts, which SelectDefinition uses to find the layout
        // again.
        for (int i = 0; i < layouts.size(); ++i)
            definitionComboBox->addItem(layouts.at(i)->name, i);
    }
    // Called by hand because the signals of the box were blocked while it was filled.
    SelectDefinition();
}

// Builds the values anew for the chosen layout without asking the unit, so another definition can
// be tried on the same data.
void DaliMemoryBanksWindow::SelectDefinition()
{
    bool ok = false;
    const int index = definitionComboBox->currentData().toInt(&ok);
    // An empty box has no item data, so ok is false and no layout is set, just the default one
    // beside it.
    contents.SetLayouts(ok && index >= 0 && index < layouts.size() ? layouts.at(index) : nullptr, defaultLayout);
    contents.BuildValues();
    FillTable();
    UpdateControls();
}

void DaliMemoryBanksWindow::StartReadBank()
{
    const int address = Address();
    const int bank = BankNumber();
    if (address < 0 || bank < 0 || busy)
        return;
    ShowReadOutcome(QString());
    MemoryBankProcedures* bus = procedures.get();
    const bool dali2 = IsDali2();
    StartJob<MemoryBankRead>([bus, address, dali2, bank] { return bus->ReadBankJob(address, dali2, bank); },
                             [this](const MemoryBankRead& read) { OnBankRead(read); });
}

void DaliMemoryBanksWindow::OnBankRead(const MemoryBankRead& read)
{
    // After a cancelled read the table keeps what it showed. Otherwise the order is fixed: the
    // read is taken over, values are built from it, and the table shows those values.
    if (!read.cancelled) {
        contents.TakeRead(read);
        contents.BuildValues();
        FillTable();
    }
    ShowReadOutcome(ReadOutcomeText(read));
    FinishJob();
}

void DaliMemoryBanksWindow::ShowReadOutcome(const QString& text)
{
    readOutcomeLabel->setText(text);
    readOutcomeLabel->setVisible(!text.isEmpty());
}

void DaliMemoryBanksWindow::FillTable()
{
    {
        // Setting items and texts would emit cellChanged, and onValueEntered would store the
        // window's own texts as if the user had typed them.
        const QSignalBlocker blocker(contentsTableWidget);
        contentsTableWidget->setRowCount(int(contents.values.size()));
        for (int row = 0; row < contentsTableWidget->rowCount(); ++row) {
            // The row number is the only link between a table row and its value, so the two must
            // keep the same order; sorting the table alone would break this.
            const MemoryBankValue& value = *contents.ValueAt(row);
            // A value of 6 bytes at location 3 reads "3 (6)", a single byte at location 9 just
            // "9".
            const QString address = value.Length() > 1
                                        ? QStringLiteral("%1 (%2)").arg(value.location).arg(value.Length())
                                        : QString::number(value.location);
            const QStringList fixed{address, value.Name(), value.TypeName()};
            for (int column = AddressColumn; column < ColumnCount; ++column) {
                // The first three columns have fixed texts; the value and raw columns start empty
                // and are filled by SetRowTexts once the whole row exists.
                auto* item = new QTableWidgetItem(column < ValueColumn ? fixed.at(column) : QString());
                Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
                // Both the value and the raw text can be edited, unless the value is read-only.
                if (column >= ValueColumn && !value.IsReadOnly())
                    flags |= Qt::ItemIsEditable;
                item->setFlags(flags);
                contentsTableWidget->setItem(row, column, item);
            }
            SetRowTexts(row);
        }
    }
    UpdateRowResults();
    contentsTableWidget->resizeColumnsToContents();
    // The size hint follows the widths of the columns. The contents sit in the scroll area's viewport,
    // outside the dock's layout, so the new hint is passed up by hand.
    for (QWidget* widget = contentsTableWidget; widget && widget != this; widget = widget->parentWidget())
        widget->updateGeometry();
}

// Both callers block the table's signals around this call, as the new texts are no entries by the
// user.
void DaliMemoryBanksWindow::SetRowTexts(int row)
{
    const MemoryBankValue* value = contents.ValueAt(row);
    QTableWidgetItem* valueItem = contentsTableWidget->item(row, ValueColumn);
    QTableWidgetItem* rawItem = contentsTableWidget->item(row, RawColumn);
    if (!value || !valueItem || !rawItem)
        return;
    // what the unit did not give is shown as nothing, never as the zeros that stand in for it
    valueItem->setText(value->known ? value->ValueText() : QString());
    rawItem->setText(value->known ? value->RawText() : QString());
}

void DaliMemoryBanksWindow::UpdateRowResults()
{
    for (int row = 0; row < contentsTableWidget->rowCount(); ++row)
        UpdateRowResult(row);
}

void DaliMemoryBanksWindow::UpdateRowResult(int row)
{
    const MemoryBankValue* value = contents.ValueAt(row);
    if (!value)
        return;
    QBrush background(Qt::transparent);
    QIcon icon;
    QString tip;
    // The write job leaves its outcome in writeResult, and the row's colour, icon and tool tip all
    // follow from that code.
    switch (value->writeResult) {
    case MemoryBankProcedures::WrittenOk:
        background = QColor(128, 255, 128);
        icon = IconProvider::Instance().Icon(QStringLiteral(":/Icons/WriteResultOk"));
        tip = tr("Writing succeeded.");
        break;
    case MemoryBankProcedures::NoAnswerCode:
        background = QColor(255, 255, 128);
        icon = IconProvider::Instance().Icon(QStringLiteral(":/Icons/WriteResultNotImplemented"));
        tip = tr("Writing this value is not implemented.");
        break;
    case MemoryBankProcedures::WriteError:
        background = QColor(255, 128, 128);
        icon = IconProvider::Instance().Icon(QStringLiteral(":/Icons/WriteResultError"));
        tip = tr("Writing resulted in an error.");
        break;
    // NotWritten has no case of its own and lands here, so resetting the code also removes the
    // colour left by an earlier write. Only here do the read-only icon and the tip about unread
    // values appear.
    default:
        if (value->IsReadOnly())
            icon = IconProvider::Instance().Icon(QStringLiteral(":/Icons/MemoryBankReadOnly"));
        if (!value->known)
            tip = tr("This value was not read from the unit.");
        break;
    }
    // a change of colour or icon is no edit of the value
    const QSignalBlocker blocker(contentsTableWidget);
    for (int column = 0; column < ColumnCount; ++column) {
        if (QTableWidgetItem* item = contentsTableWidget->item(row, column))
            item->setBackground(background);
    }
    if (QTableWidgetItem* item = contentsTableWidget->item(row, ValueColumn)) {
        item->setIcon(icon);
        item->setToolTip(tip);
    }
}

// Turns an edited cell into bytes, then rewrites both texts of the row. The value and raw columns
// thus always show the same bytes, and text that cannot be parsed gives way to what was stored
// before.
void DaliMemoryBanksWindow::onValueEntered(int row, int column)
{
    if ((column != ValueColumn && column != RawColumn) || inCellUpdate)
        return;
    MemoryBankValue* value = contents.ValueAt(row);
    QTableWidgetItem* item = contentsTableWidget->item(row, column);
    if (!value || !item)
        return;
    // Guards against a cellChanged that arrives while this entry is still being handled.
    inCellUpdate = true;
    const QString text = item->text();
    if (column == ValueColumn)
        storeValue(text, *value);
    else
        storeRawValue(text, *value);
    {
        const QSignalBlocker blocker(contentsTableWidget);
        SetRowTexts(row);
    }
    inCellUpdate = false;
}

void DaliMemoryBanksWindow::storeValue(const QString& text, MemoryBankValue& value)
{
    // Text that does not parse changes nothing; onValueEntered then puts the old text back.
    if (const std::optional<QByteArray> bytes = value.ParseValueText(text))
        storeRawValue(*bytes, value);
}

void DaliMemoryBanksWindow::storeRawValue(const QString& text, MemoryBankValue& value)
{
    // Works as for the value column, except that the text is read as raw bytes and the value's
    // type plays no part in parsing it.
    if (const std::optional<QByteArray> bytes = ParseRawText(text))
        storeRawValue(*bytes, value);
}

void DaliMemoryBanksWindow::storeRawValue(const QByteArray& bytes, MemoryBankValue& value)
{
    value.bytes = value.Fitted(bytes);
    // An entry counts as known even when the unit never gave the value; otherwise SetRowTexts
    // would show it as empty.
    value.known = true;
    // During a job, or without Auto-commit, the entry is just kept in the table and can be sent
    // later with the write button.
    if (autoCommitCheckBox->isChecked() && !inAutoCommit && !busy) {
        // Starting the write disables the table and recolours its rows; a cellChanged caused by
        // that must not count as another entry.
        const QSignalBlocker blocker(contentsTableWidget);
        inAutoCommit = true;
        // Lets the user go on typing in the table after the write. It is set before the start,
        // since StartWriteValues clears it again when no job begins.
        refocusTable = true;
        StartWriteValues({&value});
        inAutoCommit = false;
    }
}

void DaliMemoryBanksWindow::WriteSelectedValues()
{
    QList<MemoryBankValue*> selected;
    for (int row = 0; row < contentsTableWidget->rowCount(); ++row) {
        for (int column = 0; column < ColumnCount; ++column) {
            const QTableWidgetItem* item = contentsTableWidget->item(row, column);
            if (item && item->isSelected()) {
                selected.append(contents.ValueAt(row));
                // One selected cell is enough for a row, and the row is taken once: selecting the
                // value and raw cells of row 4 writes its value one time.
                break;
            }
        }
    }
    StartWriteValues(selected);
}

void DaliMemoryBanksWindow::StartWriteValues(const QList<MemoryBankValue*>& chosen)
{
    const int address = Address();
    const int bank = BankNumber();
    // bytes that no read or edit gave are never written
    const QList<MemoryBankValue*> values = contents.Writable(chosen);
    // Checked here for both ways in, the button and Auto-commit. With nothing to write no job
    // starts, so FinishJob would never use up the request for focus; it is dropped instead.
    if (address < 0 || bank < 0 || busy || values.isEmpty()) {
        refocusTable = false;
        return;
    }
    // before the job starts: from then on only the job touches the codes until it has ended
    for (const auto& value : contents.values)
        value->writeResult = MemoryBankProcedures::NotWritten;
    // Removes the marks of the previous write from all rows, not just from the chosen ones, so
    // that the marks seen afterwards belong to this write.
    UpdateRowResults();
    MemoryBankProcedures* bus = procedures.get();
    const bool dali2 = IsDali2();
    // The job holds plain pointers into contents.values, so that list must not be rebuilt before
    // it ends. While busy is set, the bank and definition boxes that would rebuild it are
    // disabled.
    StartJob<bool>([bus, values, address, dali2, bank] { return bus->WriteValuesJob(values, address, dali2, bank); },
                   [this](bool) { OnValuesWritten(); });
}

// The job's overall result is not used: each value carries its own code, which is read here after
// the job has ended.
void DaliMemoryBanksWindow::OnValuesWritten()
{
    UpdateRowResults();
    FinishJob();
}
