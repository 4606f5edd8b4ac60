/*
 * Builds and runs a modal window that edits an ExportOptions object directly. The constructor
 * creates the controls and connects their click signals, Fill copies the options into the
 * controls, and the two change slots copy the controls back into the options. Execute ties these
 * together: it fills first, then blocks until the window closes. The slots write back the state of
 * a whole group, so Fill has to run before the user can click.
 */
#include "log/ExportOptionsDialog.h"

#include "log/ExportOptions.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The group box must already have its layout: the new check box is appended to it, so the order of
// the calls is the order on screen. Without a toolTip argument the tip stays empty and none is
// shown.
QCheckBox* AddCheckBox(QGroupBox* box, const char* name, const QString& text, const QString& toolTip = QString())
{
    auto* check = new QCheckBox(text, box);
    check->setObjectName(QLatin1String(name));
    check->setToolTip(toolTip);
    box->layout()->addWidget(check);
    return check;
}

// The columns that every export writes, shown checked and disabled.
void AddFixedColumn(QGroupBox* box, const char* name, const QString& text, const QString& toolTip)
{
    QCheckBox* check = AddCheckBox(box, name, text, toolTip);
    check->setChecked(true);
    check->setEnabled(false);
}

// The radios get the group box as their parent, and Qt makes radio buttons with the same parent
// exclusive, so checking one unchecks the others without a QButtonGroup.
QRadioButton* AddRadio(QGroupBox* box, const char* name, const QString& text)
{
    auto* radio = new QRadioButton(text, box);
    radio->setObjectName(QLatin1String(name));
    box->layout()->addWidget(radio);
    return radio;
}

} // namespace

ExportOptionsDialog::ExportOptionsDialog(QWidget* parent, ExportOptions* options)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), options(options)
{
    setObjectName(QStringLiteral("ExportOptionsDialog"));
    setWindowTitle(tr("Export options"));
    setModal(true);
    resize(365, 416);

    auto* layout = new QVBoxLayout(this);
    auto* columns = new QGroupBox(tr("Columns to export"), this);
    columns->setObjectName(QStringLiteral("columnsExport"));
    // The layout installs itself on the group box, where the Add helpers look it up; it has to
    // exist before the first of them runs.
    new QVBoxLayout(columns);
    AddFixedColumn(columns, "entryColumnCheckBox", tr("Entry"), tr("Entry column is always exported"));
    AddFixedColumn(columns, "addressColumnCheckBox", tr("Address"), tr("Address column is always exported"));
    AddFixedColumn(columns, "nameColumnCheckBox", tr("Name"), tr("Name column is always exported"));
    AddFixedColumn(columns, "addDataColumnCheckBox", tr("Additional data"),
                   tr("Additional data column is always exported"));
    lineColumnCheckBox = AddCheckBox(columns, "lineColumnCheckBox", tr("Line"));
    extendedColumnCheckBox = AddCheckBox(columns, "extendedColumnCheckBox", tr("Extended"));
    bitTimingColumnCheckBox =
        AddCheckBox(columns, "bitTimingColumnCheckBox", tr("Bit timings and values"), tr("CSV export only"));
    layout->addWidget(columns);

    auto* times = new QGroupBox(tr("Export time data as"), this);
    times->setObjectName(QStringLiteral("timestampExport"));
    new QVBoxLayout(times);
    timestampRadio = AddRadio(times, "timestampRadio", tr("Timestamp"));
    deltaTimeRadio = AddRadio(times, "deltaTimeRadio", tr("Delta time (measured on PC)"));
    settlingTimeRadio = AddRadio(times, "settlingTimeRadio", tr("Settling time if available"));
    auto* label = new QLabel(tr("CSV export not affected because all three time values are always exported."), times);
    label->setObjectName(QStringLiteral("label"));
    label->setWordWrap(true);
    times->layout()->addWidget(label);
    layout->addWidget(times);

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttonBox);
    // Ties the window to the size its layout asks for, so the user can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Close has the reject role in a QDialogButtonBox, so its click arrives as rejected.
    connect(buttonBox, &QDialogButtonBox::rejected, this, &ExportOptionsDialog::OnClose);
    // Connected to clicked, not toggled: clicked is not emitted by setChecked. With toggled, the
    // first box changed in Fill would write the still unfilled ones back into the options.
    for (QCheckBox* check : {lineColumnCheckBox, extendedColumnCheckBox, bitTimingColumnCheckBox})
        connect(check, &QCheckBox::clicked, this, &ExportOptionsDialog::OnExportColumnsChanged);
    for (QRadioButton* radio : {timestampRadio, deltaTimeRadio, settlingTimeRadio})
        connect(radio, &QRadioButton::clicked, this, &ExportOptionsDialog::OnTimeStampAsChanged);
    settlingTimeRadio->setChecked(true);
}

ExportOptionsDialog::~ExportOptionsDialog() = default;

// Qt ignores unchecking the checked radio of an exclusive group, so the selection moves when the
// matching radio is checked. A format outside 0 to 2 matches none, and the radio checked before
// stays checked.
void ExportOptionsDialog::Fill()
{
    lineColumnCheckBox->setChecked(options->HasColumn(ExportOptions::Line));
    extendedColumnCheckBox->setChecked(options->HasColumn(ExportOptions::Extended));
    bitTimingColumnCheckBox->setChecked(options->HasColumn(ExportOptions::BitTimings));
    timestampRadio->setChecked(options->IsTimestampFormat(ExportOptions::Timestamp));
    deltaTimeRadio->setChecked(options->IsTimestampFormat(ExportOptions::DeltaTime));
    settlingTimeRadio->setChecked(options->IsTimestampFormat(ExportOptions::SettlingTime));
}

int ExportOptionsDialog::Execute()
{
    Fill();
    return exec();
}

void ExportOptionsDialog::OnClose()
{
    close();
}

void ExportOptionsDialog::OnExportColumnsChanged()
{
    const auto apply = [this](QCheckBox* check, int bit) {
        if (check->isChecked())
            options->SetColumn(bit);
        else
            options->ClearColumn(bit);
    };
    apply(lineColumnCheckBox, ExportOptions::Line);
    apply(extendedColumnCheckBox, ExportOptions::Extended);
    apply(bitTimingColumnCheckBox, ExportOptions::BitTimings);
}

void ExportOptionsDialog::OnTimeStampAsChanged()
{
    if (timestampRadio->isChecked())
        options->SetTimestampFormat(ExportOptions::Timestamp);
    else if (deltaTimeRadio->isChecked())
        options->SetTimestampFormat(ExportOptions::DeltaTime);
    else if (settlingTimeRadio->isChecked())
        options->SetTimestampFormat(ExportOptions::SettlingTime);
}

// Accepting the event lets Qt hide the window, and hiding it ends the loop in exec.
void ExportOptionsDialog::closeEvent(QCloseEvent* event)
{
    event->accept();
}
