#pragma once

#include <QDialog>

class ExportOptions;
class QCheckBox;
class QDialogButtonBox;
class QRadioButton;

// Edits an ExportOptions in place: every click changes the options at once, so the dialog has no cancel.
// The options reach the settings only when the main window saves its settings.
class ExportOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    ExportOptionsDialog(QWidget* parent, ExportOptions* options);
    ~ExportOptionsDialog() override;

    // Shows the options in the controls and runs the dialog modally.
    int Execute();
    // Shows the options in the controls.
    void Fill();

public slots:
    void OnClose();
    void OnExportColumnsChanged();
    void OnTimeStampAsChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ExportOptions* options; // not owned
    QCheckBox* lineColumnCheckBox;
    QCheckBox* extendedColumnCheckBox;
    QCheckBox* bitTimingColumnCheckBox;
    QRadioButton* timestampRadio;
    QRadioButton* deltaTimeRadio;
    QRadioButton* settlingTimeRadio;
    QDialogButtonBox* buttonBox;
};
