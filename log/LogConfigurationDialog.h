#pragma once

#include <QDialog>

class LogConfiguration;
class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QUrl;

// Edits a LogConfiguration: the log buffer limits, live logging, the three rules for a new live log file
// and the live log folder with its disk usage. The values go into the configuration when OK is accepted
// (a folder picked with the chooser at once); saving them is left to the main window's settings.
class LogConfigurationDialog : public QDialog
{
    Q_OBJECT

public:
    LogConfigurationDialog(QWidget* parent, LogConfiguration* configuration);
    ~LogConfigurationDialog() override;

    // Fills the controls from the configuration and runs the dialog modally.
    int Run();
    void Fill();

    // "999B", "1KB", "1MB", "1GB" with decimal units; "Not accessible!" for -1.
    static QString FormatSize(qint64 bytes);
    // What the buffer keeps under the two keep rules.
    static QString KeptEntriesText(bool byCount, int entries, bool byAge, int hours);
    // The folder itself when it is an existing writable folder, else the nearest such folder above it, as
    // far as a root or the last separator.
    static QString ChooserStartFolder(const QString& folder);
    static bool IsWritableFolder(const QString& path);

public slots:
    void OnKeepEntriesChanged();
    void OnChooseFolderClicked();
    void OnLogFileEditingFinished();
    void OnOpenFolderInFileBrowserClicked();
    void OnCancel();
    void OnOk();

protected:
    // The questions and the folder chooser, as message boxes and the file dialog; tests answer them.
    virtual bool ConfirmPossibleDataLoss();
    virtual bool ConfirmCreateFolder();
    virtual void ReportInvalidPath();
    // Null when the user chose nothing.
    virtual QString ChooseFolder(const QString& start);
    virtual void OpenInFileBrowser(const QUrl& url);

private:
    void SetFolder(const QString& path);
    void WriteBack();

    LogConfiguration* configuration; // not owned
    bool keepChanged = false;

    QCheckBox* keepLastEntriesCheckBox;
    QSpinBox* keepLastEntriesSpinBox;
    QCheckBox* keepLastHoursCheckBox;
    QSpinBox* keepLastHoursSpinBox;
    QLabel* whichEntriesBufferedLabel;
    QCheckBox* enableLiveLoggingCheckBox;
    QCheckBox* cutEveryKBCheckBox;
    QSpinBox* cutEveryKBSpinBox;
    QCheckBox* cutEveryHoursCheckBox;
    QSpinBox* cutEveryHoursSpinBox;
    QCheckBox* cutAClockCheckBox;
    QTimeEdit* cutAClockTimeEdit;
    QLineEdit* logFolderPathEdit;
    QPushButton* chooseFolderButton;
    QPushButton* openFolderInFileBrowserButton;
    QLabel* spaceUsedLabel;
    QLabel* spaceAvailableLabel;
    QDialogButtonBox* buttonBox;
};
