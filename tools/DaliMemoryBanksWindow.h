#pragma once

#include "tools/MemoryBankContents.h"
#include "tools/MemoryBankProcedures.h"

#include <QDockWidget>
#include <QList>
#include <QTimer>

#include <memory>

class DaliParser;
class IDaliCommunication;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFutureWatcherBase;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace Definitions {
struct MemoryBank;
}

// "Memory banks": reads the memory banks of one DALI or DALI-2 unit, shows them as the values of a layout
// from the definitions, lets the user edit them and writes them back with a result per value. The bus
// work runs as jobs on the global thread pool (MemoryBankProcedures), one at a time, with its progress
// shown and a cancel button; while a job runs the controls that would rebuild the values are disabled, so
// the write job's value pointers stay valid. A cancelled read changes nothing; a failed or short one
// shows only what the unit gave, and a line of its own says how the read (of a bank or of the bank count)
// ended. GUI thread; the destructor waits for a running job.
class DaliMemoryBanksWindow : public QDockWidget
{
    Q_OBJECT

public:
    enum Column { AddressColumn = 0, NameColumn, TypeColumn, ValueColumn, RawColumn, ColumnCount };

    explicit DaliMemoryBanksWindow(QWidget* parent = nullptr);
    ~DaliMemoryBanksWindow() override;

    void Initialize(DaliParser* parser, IDaliCommunication* communication);

    bool IsBusy() const { return busy; }
    const MemoryBankContents& Contents() const { return contents; }
    MemoryBankContents& Contents() { return contents; }
    const QList<const Definitions::MemoryBank*>& Layouts() const { return layouts; }
    MemoryBankProcedures& Procedures() { return *procedures; }

    QToolButton* DaliButton() const { return daliCheckButton; }
    QToolButton* Dali2Button() const { return dali2CheckButton; }
    QComboBox* AddressBox() const { return addressBox; }
    QPushButton* RefreshLayoutButton() const { return refreshLayoutButton; }
    QComboBox* BankNumberBox() const { return memoryBankNumberComboBox; }
    QComboBox* DefinitionBox() const { return definitionComboBox; }
    QPushButton* RefreshContentsButton() const { return refreshContentsButton; }
    QPushButton* WriteButton() const { return writeButton; }
    QCheckBox* AutoCommitBox() const { return autoCommitCheckBox; }
    QTableWidget* Table() const { return contentsTableWidget; }
    QProgressBar* JobProgress() const { return progressBar; }
    QPushButton* CancelButton() const { return cancelButton; }
    QLabel* ReadOutcomeLabel() const { return readOutcomeLabel; }

    // The inputs as they count: an address of 0 to 63 and a bank number of 0 to 255, else -1.
    int Address() const;
    int BankNumber() const;

    // The one line that tells how a bank read ended: read whole, read whole after re-reads of disturbed
    // blocks, which locations could not be read and why (a sentence per reason), or cancelled.
    static QString ReadOutcomeText(const MemoryBankRead& read);
    // The same line for the read of the bank count: the banks found, or why none.
    static QString LayoutOutcomeText(const LastBankRead& read);
    // Why locations were not read, as it stands in those lines.
    static QString ReasonText(MemoryBankRead::Reason reason);

signals:
    // A job has ended and the window shows its outcome.
    void jobFinished();

public slots:
    void storeValue(const QString& text, MemoryBankValue& value);
    void storeRawValue(const QString& text, MemoryBankValue& value);
    void storeRawValue(const QByteArray& bytes, MemoryBankValue& value);
    void onValueEntered(int row, int column);

    void StartReadLastBankNumber();
    void StartReadBank();
    void WriteSelectedValues();
    void StartWriteValues(const QList<MemoryBankValue*>& values);
    void CancelJob();
    void UpdateControls();

private:
    void SetupUi();
    void OnLastBankNumberRead(const LastBankRead& read);
    void OnBankNumberChanged();
    void SelectDefinition();
    void OnBankRead(const MemoryBankRead& read);
    void OnValuesWritten();
    void ShowReadOutcome(const QString& text);
    void FinishJob();
    void FillTable();
    void SetRowTexts(int row);
    void UpdateRowResult(int row);
    void UpdateRowResults();
    void UpdateProgress();
    bool IsDali2() const;
    template <typename T, typename Job, typename Done>
    void StartJob(Job job, Done done);

    DaliParser* parser = nullptr;                 // not owned
    IDaliCommunication* communication = nullptr;  // not owned
    QList<const Definitions::MemoryBank*> layouts; // offered for the current bank number
    const Definitions::MemoryBank* defaultLayout = nullptr;
    MemoryBankContents contents;
    std::unique_ptr<MemoryBankProcedures> procedures;
    QFutureWatcherBase* watcher = nullptr; // of the running job; no parent, deleted when it has ended
    QTimer progressTimer;

    bool busy = false;
    bool refocusTable = false;
    bool inCellUpdate = false;
    bool inAutoCommit = false;

    QButtonGroup* deviceGroup = nullptr;
    QToolButton* daliCheckButton = nullptr;
    QToolButton* dali2CheckButton = nullptr;
    QComboBox* addressBox = nullptr;
    QPushButton* refreshLayoutButton = nullptr;
    QComboBox* memoryBankNumberComboBox = nullptr;
    QComboBox* definitionComboBox = nullptr;
    QPushButton* refreshContentsButton = nullptr;
    QPushButton* writeButton = nullptr;
    QCheckBox* autoCommitCheckBox = nullptr;
    QTableWidget* contentsTableWidget = nullptr;
    QProgressBar* progressBar = nullptr;
    QPushButton* cancelButton = nullptr;
    QLabel* readOutcomeLabel = nullptr;
};
