/*
 * Builds the settings dialog in code, fills it from a LogConfiguration and writes the controls
 * back on OK. Run prepares the default folder, calls Fill and then blocks in exec. OnOk deals with
 * the keep rules first, then the folder, and calls WriteBack last, so a refused warning or a
 * folder that cannot be created leaves the dialog open with the other values unwritten. SetFolder
 * passes a folder to the configuration and refreshes the disk usage with it. The keepChanged flag
 * marks touched keep rules and decides whether OnOk warns about lost entries.
 */
#include "log/LogConfigurationDialog.h"

#include "log/LogConfiguration.h"
#include "telegram/IconProvider.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Returns the widget with its own type, so that a control can be created, named and assigned in
// one expression.
template <class T> T* Named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QSpinBox* SpinBox(QWidget* parent, const char* name, int minimum, int maximum)
{
    // The range has to be set before a value is filled in: a new QSpinBox ends at 99 and would cut
    // a stored 10000 down to that.
    auto* spin = Named(new QSpinBox(parent), name);
    spin->setRange(minimum, maximum);
    return spin;
}

// A rule row: check box, value control and unit label side by side.
void AddRule(QGridLayout* grid, QCheckBox* check, QWidget* value, QLabel* unit)
{
    // rowCount is the index after the last row in use, so each call appends a row. An empty
    // QGridLayout already counts one row, which puts the first rule in row 1.
    const int row = grid->rowCount();
    grid->addWidget(check, row, 0);
    grid->addWidget(value, row, 1);
    grid->addWidget(unit, row, 2);
}

} // namespace

// The widgets get the dialog or one of its group boxes as parent and are deleted with it. The
// controls hold no configuration values until Fill runs, and the signals are connected last, after
// all the controls they use exist.
LogConfigurationDialog::LogConfigurationDialog(QWidget* parent, LogConfiguration* configuration)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), configuration(configuration)
{
    setObjectName(QStringLiteral("LogConfigurationDialog"));
    setWindowTitle(tr("Log configuration"));
    setModal(true);
    setFixedSize(368, 612);
    auto* layout = new QVBoxLayout(this);

    auto* buffer = Named(new QGroupBox(tr("Log buffer size"), this), "groupBox_3");
    auto* bufferLayout = new QVBoxLayout(buffer);
    auto* keepGrid = new QGridLayout;
    bufferLayout->addLayout(keepGrid);
    keepLastEntriesCheckBox = Named(new QCheckBox(tr("Keep last"), buffer), "keepLastEntriesCheckBox");
    keepLastEntriesSpinBox = SpinBox(buffer, "keepLastEntriesSpinBox", 0, LogConfiguration::MaxValue);
    AddRule(keepGrid, keepLastEntriesCheckBox, keepLastEntriesSpinBox,
            Named(new QLabel(tr("entries"), buffer), "label_5"));
    keepLastHoursCheckBox = Named(new QCheckBox(tr("Keep last"), buffer), "keepLastHoursCheckBox");
    keepLastHoursSpinBox = SpinBox(buffer, "keepLastHoursSpinBox", 0, LogConfiguration::MaxValue);
    AddRule(keepGrid, keepLastHoursCheckBox, keepLastHoursSpinBox, Named(new QLabel(tr("hours"), buffer), "label_6"));
    whichEntriesBufferedLabel =
        Named(new QLabel(tr("All entries will be buffered."), buffer), "whichEntriesBufferedLabel");
    whichEntriesBufferedLabel->setWordWrap(true);
    bufferLayout->addWidget(whichEntriesBufferedLabel);
    layout->addWidget(buffer);

    auto* line = Named(new QFrame(this), "line");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    enableLiveLoggingCheckBox = Named(new QCheckBox(tr("Enable live logging"), this), "enableLiveLoggingCheckBox");
    layout->addWidget(enableLiveLoggingCheckBox);

    // The cut limits start at 1: a limit of 0 would start a new file at every flush.
    auto* rules = Named(new QGroupBox(tr("Rules for creating live log files"), this), "groupBox_2");
    auto* rulesGrid = new QGridLayout(rules);
    cutEveryKBCheckBox = Named(new QCheckBox(tr("Cut every"), rules), "cutEveryKBCheckBox");
    // The ranges of the cut spin boxes use the same constants as the setters of LogConfiguration,
    // so a value entered here is stored unchanged. Change the limits there, not here.
    cutEveryKBSpinBox =
        SpinBox(rules, "cutEveryKBSpinBox", LogConfiguration::MinCutValue, LogConfiguration::MaxValue);
    AddRule(rulesGrid, cutEveryKBCheckBox, cutEveryKBSpinBox, Named(new QLabel(tr("KB"), rules), "label_3"));
    cutEveryHoursCheckBox = Named(new QCheckBox(tr("Cut every"), rules), "cutEveryHoursCheckBox");
    cutEveryHoursSpinBox =
        SpinBox(rules, "cutEveryHoursSpinBox", LogConfiguration::MinCutValue, LogConfiguration::MaxCutEveryHours);
    AddRule(rulesGrid, cutEveryHoursCheckBox, cutEveryHoursSpinBox, Named(new QLabel(tr("hours"), rules), "label_4"));
    cutAClockCheckBox = Named(new QCheckBox(tr("Cut at"), rules), "cutAClockCheckBox");
    cutAClockTimeEdit = Named(new QTimeEdit(rules), "cutAClockTimeEdit");
    AddRule(rulesGrid, cutAClockCheckBox, cutAClockTimeEdit, Named(new QLabel(tr("o'clock"), rules), "aClockLabel"));
    layout->addWidget(rules);

    auto* folderBox = Named(new QGroupBox(tr("Live log files directory"), this), "groupBox");
    auto* folderLayout = new QVBoxLayout(folderBox);
    auto* folderRow = new QHBoxLayout;
    logFolderPathEdit = Named(new QLineEdit(folderBox), "logFolderPathEdit");
    chooseFolderButton = Named(new QPushButton(folderBox), "chooseFolderButton");
    chooseFolderButton->setIcon(IconProvider::Instance().Icon(QStringLiteral(":/Icons/Open")));
    chooseFolderButton->setToolTip(tr("Open log folder"));
    folderRow->addWidget(logFolderPathEdit);
    folderRow->addWidget(chooseFolderButton);
    folderLayout->addLayout(folderRow);
    openFolderInFileBrowserButton = Named(new QPushButton(tr("Open log file folder in file browser"), folderBox),
                                          "openFolderInFileBrowserButton");
    folderLayout->addWidget(openFolderInFileBrowserButton);
    layout->addWidget(folderBox);

    auto* info = Named(new QGroupBox(tr("Live log information"), this), "logInfoBox");
    auto* infoGrid = new QGridLayout(info);
    // Placeholder texts, replaced as soon as Fill calls SetFolder.
    spaceUsedLabel = Named(new QLabel(tr("No info!"), info), "spaceUsedLabel");
    spaceAvailableLabel = Named(new QLabel(tr("No info!"), info), "spaceAvailableLabel");
    infoGrid->addWidget(Named(new QLabel(tr("Space used:"), info), "label"), 0, 0);
    infoGrid->addWidget(spaceUsedLabel, 0, 1);
    infoGrid->addWidget(Named(new QLabel(tr("Space available:"), info), "label_2"), 1, 0);
    infoGrid->addWidget(spaceAvailableLabel, 1, 1);
    layout->addWidget(info);

    buttonBox = Named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "buttonBox");
    layout->addWidget(buttonBox);

    // The clicked signal reports user clicks but not setChecked, so filling the check boxes does
    // not count as a change.
    for (QCheckBox* check : {keepLastEntriesCheckBox, keepLastHoursCheckBox})
        connect(check, &QCheckBox::clicked, this, &LogConfigurationDialog::OnKeepEntriesChanged);
    // In contrast to clicked, valueChanged also fires when code sets a different value, which is
    // why Fill resets keepChanged at its end. The slot takes no parameters, so the new number is
    // dropped and read from the control instead.
    for (QSpinBox* spin : {keepLastEntriesSpinBox, keepLastHoursSpinBox})
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, &LogConfigurationDialog::OnKeepEntriesChanged);
    connect(logFolderPathEdit, &QLineEdit::editingFinished, this, &LogConfigurationDialog::OnLogFileEditingFinished);
    connect(chooseFolderButton, &QPushButton::clicked, this, &LogConfigurationDialog::OnChooseFolderClicked);
    connect(openFolderInFileBrowserButton, &QPushButton::clicked, this,
            &LogConfigurationDialog::OnOpenFolderInFileBrowserClicked);
    // The buttons lead to OnOk and OnCancel rather than straight to accept and reject, so that
    // OnOk can return early and keep the dialog open.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &LogConfigurationDialog::OnOk);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &LogConfigurationDialog::OnCancel);
}

// The configuration belongs to the caller and outlives the dialog.
LogConfigurationDialog::~LogConfigurationDialog() = default;

int LogConfigurationDialog::Run()
{
    // On first use the default folder does not exist yet; it is made here instead of being shown as
    // "Not accessible!". A folder that cannot be made is still reported so.
    configuration->CreateDefaultFolder();
    Fill();
    // The result is the usual QDialog code: Accepted after OnOk has stored the values, Rejected
    // after OnCancel.
    return exec();
}

void LogConfigurationDialog::Fill()
{
    // Each keep check box is set before its spin box, because the spin box's change signal makes
    // OnKeepEntriesChanged build the label text from the state of the check boxes.
    keepLastEntriesCheckBox->setChecked(configuration->TestKeepEntriesMode(LogConfiguration::KeepByCount));
    keepLastEntriesSpinBox->setValue(configuration->KeepLastEntries());
    keepLastHoursCheckBox->setChecked(configuration->TestKeepEntriesMode(LogConfiguration::KeepByAge));
    keepLastHoursSpinBox->setValue(configuration->KeepLastHours());
    enableLiveLoggingCheckBox->setChecked(configuration->LiveLoggingIsEnabled());
    cutEveryKBCheckBox->setChecked(configuration->TestCutFileMode(LogConfiguration::CutBySize));
    cutEveryKBSpinBox->setValue(configuration->CutEveryKB());
    cutEveryHoursSpinBox->setValue(configuration->CutEveryHours());
    cutEveryHoursCheckBox->setChecked(configuration->TestCutFileMode(LogConfiguration::CutByAge));
    cutAClockCheckBox->setChecked(configuration->TestCutFileMode(LogConfiguration::CutAtTime));
    cutAClockTimeEdit->setTime(configuration->CutAClock());
    // Hands the configuration its own folder again; the point is the fresh measurement and the
    // filled path and size labels.
    SetFolder(configuration->LogFileFolder());
    // Filling the spin boxes reports them as changed.
    keepChanged = false;
}

QString LogConfigurationDialog::FormatSize(qint64 bytes)
{
    // The value -1 is what LogConfiguration holds until a folder has been measured, so it must be
    // caught before the size steps, which would print it as "-1B".
    if (bytes == -1)
        return tr("Not accessible!");
    // The division drops the remainder, so sizes are rounded down: 1999999999 bytes give "1GB" and
    // 1500 bytes give "1KB".
    if (bytes > 999999999)
        return QStringLiteral("%1GB").arg(bytes / 1000000000);
    if (bytes > 999999)
        return QStringLiteral("%1MB").arg(bytes / 1000000);
    if (bytes > 999)
        return QStringLiteral("%1KB").arg(bytes / 1000);
    return QStringLiteral("%1B").arg(bytes);
}

QString LogConfigurationDialog::KeptEntriesText(bool byCount, int entries, bool byAge, int hours)
{
    // Both rules together need their own sentence, so this case is tested before the single ones.
    // The first arg fills %1 with the entries and the second fills %2 with the hours; translations
    // have to keep that numbering.
    if (byCount && byAge)
        return tr("Last %1 entries or last %2 hours of entries will be kept.").arg(entries).arg(hours);
    if (byCount)
        return tr("Last %1 entries will be kept.").arg(entries);
    if (byAge)
        return tr("Last %1 hours of entries will be kept.").arg(hours);
    return tr("All entries will be kept.");
}

bool LogConfigurationDialog::IsWritableFolder(const QString& path)
{
    const QFileInfo info(path);
    // A writable plain file would pass isWritable alone, so isDir is needed as well.
    return !path.isEmpty() && info.isDir() && info.isWritable();
}

QString LogConfigurationDialog::ChooserStartFolder(const QString& folder)
{
    QString start = folder;
    // Each pass removes the last path component. With "/data/logs/old", where only "/data" is
    // writable, the start goes to "/data/logs" and then to "/data", where the loop ends. The
    // result can still be a folder that is not writable when a root is reached or no separator is
    // left.
    while (!IsWritableFolder(start)) {
        const int cut = start.lastIndexOf(QDir::separator());
        if (cut < 0)
            break;
        // Cutting the last separator of "/x" leaves the root itself.
        start = start.left(cut == 0 ? 1 : cut);
        // Without this stop a root that is not writable would loop forever, since cutting "/"
        // gives "/" again.
        if (QDir(start).isRoot())
            break;
    }
    return start;
}

void LogConfigurationDialog::SetFolder(const QString& path)
{
    // The folder must be set before UpdateSpaceInfo, which measures the folder held by the
    // configuration. This takes effect at once and is not undone by OnCancel.
    configuration->SetLogFileFolder(path);
    logFolderPathEdit->setText(configuration->LogFileFolder());
    configuration->UpdateSpaceInfo();
    spaceUsedLabel->setText(FormatSize(configuration->SpaceUsed()));
    spaceAvailableLabel->setText(FormatSize(configuration->SpaceAvailable()));
}

void LogConfigurationDialog::OnKeepEntriesChanged()
{
    // Set for each report, even if the user later returns to the former value; OnOk then still
    // asks.
    keepChanged = true;
    whichEntriesBufferedLabel->setText(KeptEntriesText(keepLastEntriesCheckBox->isChecked(),
                                                       keepLastEntriesSpinBox->value(),
                                                       keepLastHoursCheckBox->isChecked(),
                                                       keepLastHoursSpinBox->value()));
}

void LogConfigurationDialog::OnChooseFolderClicked()
{
    // The chooser starts from the folder in the configuration, not from text typed into the edit
    // but not yet accepted.
    const QString path = ChooseFolder(ChooserStartFolder(configuration->LogFileFolder()));
    // A null string means that the chooser was cancelled, and the present folder stays.
    if (!path.isNull())
        SetFolder(path);
}

void LogConfigurationDialog::OnLogFileEditingFinished()
{
}

void LogConfigurationDialog::OnOpenFolderInFileBrowserClicked()
{
    // Opens the folder held by the configuration, so a path that was typed but not yet accepted
    // with OK is not the one shown.
    OpenInFileBrowser(QUrl::fromLocalFile(configuration->LogFileFolder()));
}

void LogConfigurationDialog::OnCancel()
{
    keepChanged = false;
    reject();
}

void LogConfigurationDialog::OnOk()
{
    // Without a keep rule the buffer has no limit and loses nothing, so the warning is left out
    // when both boxes are cleared.
    const bool keeping = keepLastEntriesCheckBox->isChecked() || keepLastHoursCheckBox->isChecked();
    if (keepChanged && keeping && !ConfirmPossibleDataLoss())
        return;
    // The warning has been answered by now, so a further OK after a rejected path does not repeat
    // it unless a keep rule is touched again.
    keepChanged = false;

    const QString path = logFolderPathEdit->text();
    // The question also comes up for a path that exists but is not writable or not a folder.
    // Answering No keeps the folder already in the configuration, and the other values are still
    // stored.
    if (IsWritableFolder(path)) {
        SetFolder(path);
    } else if (ConfirmCreateFolder()) {
        // mkpath also succeeds for a folder that already exists, so the folder is tested again to
        // catch one that cannot be written to.
        if (!QDir().mkpath(path) || !IsWritableFolder(path)) {
            ReportInvalidPath();
            return;
        }
        SetFolder(path);
    }
    WriteBack();
    accept();
}

void LogConfigurationDialog::WriteBack()
{
    // A keep number is stored only while its rule is checked. With the rule off, the former number
    // stays in the configuration and is shown again the next time.
    if (keepLastEntriesCheckBox->isChecked()) {
        configuration->SetKeepEntriesMode(LogConfiguration::KeepByCount);
        configuration->SetKeepLastEntries(keepLastEntriesSpinBox->value());
    } else {
        configuration->ClearKeepEntriesMode(LogConfiguration::KeepByCount);
    }
    if (keepLastHoursCheckBox->isChecked()) {
        configuration->SetKeepEntriesMode(LogConfiguration::KeepByAge);
        configuration->SetKeepLastHours(keepLastHoursSpinBox->value());
    } else {
        configuration->ClearKeepEntriesMode(LogConfiguration::KeepByAge);
    }
    configuration->SetLiveLoggingIsEnabled(enableLiveLoggingCheckBox->isChecked());
    // The cut numbers are stored whether or not their rule is on, unlike the keep numbers above.
    configuration->SetCutEveryKB(cutEveryKBSpinBox->value());
    configuration->SetCutFileMode(cutEveryKBCheckBox->isChecked(), LogConfiguration::CutBySize);
    configuration->SetCutEveryHours(cutEveryHoursSpinBox->value());
    configuration->SetCutFileMode(cutEveryHoursCheckBox->isChecked(), LogConfiguration::CutByAge);
    configuration->SetCutAClock(cutAClockTimeEdit->time());
    configuration->SetCutFileMode(cutAClockCheckBox->isChecked(), LogConfiguration::CutAtTime);
}

bool LogConfigurationDialog::ConfirmPossibleDataLoss()
{
    QMessageBox box(QMessageBox::Warning, tr("Log configuration"), tr("Possible data loss!"),
                    QMessageBox::Ok | QMessageBox::Discard);
    box.setInformativeText(
        tr("You have changed the number of log buffer entries to be kept. Old entries could be removed."));
    box.setDefaultButton(QMessageBox::Ok);
    // Any answer but OK counts as a refusal, upon which OnOk returns and the dialog stays open for
    // corrections.
    return box.exec() == QMessageBox::Ok;
}

bool LogConfigurationDialog::ConfirmCreateFolder()
{
    QMessageBox box(QMessageBox::Question, tr("Log configuration"), tr("Path does not exist. Create?"),
                    QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void LogConfigurationDialog::ReportInvalidPath()
{
    QMessageBox::information(this, tr("Invalid path"), tr("Invalid path for storing log files!"), QMessageBox::Abort);
}

QString LogConfigurationDialog::ChooseFolder(const QString& start)
{
    // Symbolic links are left unresolved, so the path stays as the user picked it. A cancelled
    // dialog returns a null string, which OnChooseFolderClicked relies on.
    return QFileDialog::getExistingDirectory(this, tr("Open log file folder path"), start,
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

void LogConfigurationDialog::OpenInFileBrowser(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}
