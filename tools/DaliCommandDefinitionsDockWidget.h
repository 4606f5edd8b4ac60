#pragma once

#include "telegram/AddressByte.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/InstanceByte.h"
#include "tools/SendCommandFrame.h"

#include <QDockWidget>
#include <QModelIndex>

class DaliDefinitionFilterModel;
class DecimalRangeValidator;
class DaliParser;
class IDaliCommunication;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QToolButton;
class SelectMenuButton;
struct DockSendWarning;

namespace Definitions {
class DaliCommand;
}

// "Commands": the list of the known command definitions with its filter and the selected definition's
// name, bit layout and description, above three send tabs: a command of any standard (raw value kept in
// step with command, address, class and instance controls; DTR0 first; twice), a DAPC level, and a raw bit
// pattern. The main window builds it, calls Initialize once the definitions are loaded and then sets the
// communication (the forwarding provider) to send through; until then nothing is sent.
//
// GUI thread only. Sends block the GUI thread until the provider has its result (at most 500 ms for an
// answer of the USB interface). What the controls compute is in SendCommandFrame, SendDapcFrame,
// DockSender and DefinitionListRows.
class DaliCommandDefinitionsDockWidget : public QDockWidget
{
    Q_OBJECT

public:
    explicit DaliCommandDefinitionsDockWidget(QWidget* parent = nullptr);
    ~DaliCommandDefinitionsDockWidget() override;

    // Once, after the definitions have loaded: builds the list and sets up the send controls.
    void Initialize(DaliParser* parser);
    void SetCommunication(IDaliCommunication* communication) { this->communication = communication; }
    IDaliCommunication* Communication() const { return communication; }

    // The command the dock has composed: the command tab's raw value with its standard's frame kind, or
    // on the other tabs the DAPC frame; twice receives the "twice" box on the command tab, else false.
    // No definition is attached. A raw field that is not a number gives value 0 of kind 0.
    DaliCommandEntry GetSendEntry(bool* twice = nullptr) const;

    QStandardItemModel* DefinitionModel() const { return definitionModel; }
    DaliDefinitionFilterModel* FilterModel() const { return definitionFilterModel; }
    AddressByte::Type CommandAddressMode() const { return commandAddressMode; }
    AddressByte::Type DapcAddressMode() const { return dapcAddressMode; }
    InstanceByte::Type CommandInstanceMode() const { return commandInstanceMode; }
    quint8 DapcLevel() const { return dapcLevel; }

public slots:
    void LookUpDefinition(const DaliCommandEntry* entry, bool unused = false);
    void OnDefinitionSelectionChanged(const QModelIndex& current, const QModelIndex& previous);
    void OnDefinitionDoubleClicked(const QModelIndex& index);
    void OnClearDefinitionsFilterButtonClick();
    void OnFilterDefinitionsTextChanged(const QString& text);
    void SetSendAddressMode(bool command, AddressByte::Type type);
    void SetSendCommandInstanceMode(InstanceByte::Type type);
    void OnSendCommandAddressChanged(int type);
    void OnSendCommandInstanceChanged(int type);
    void OnSendCommandRawValueEdited(const QString& text);
    void OnSyncSendCommand();
    void OnSendCommand();
    void OnSendStandardButtonToggled(QAbstractButton* button, bool checked);
    int selectedSendStandard() const;
    void OnSendDapcAddressChanged(int type);
    void OnSendDapcRawValueEdited(const QString& text);
    void OnSendDapcRawLevelChanged();
    void OnSendDapcPercentLevelChanged();
    void OnSendDapcLevelSliderChanged(int value);
    void OnSendDapc();
    void OnSendBits();
    void UpdateSendCommandRawValue(const Definitions::DaliCommand* definition = nullptr);
    void UpdateSendCommandFromRawValue();
    void UpdateSendDapcRawValue();
    void UpdateSendDapcFromLevel();

private:
    void SetupUi();
    void BuildDefinitionList();
    void SetUpDefinitionView();
    void SetUpSendControls();
    // The command controls as a record, and the record shown in them (menus without their signals); the
    // command field only with showCommand, so an empty field stays empty.
    SendCommandControls CommandControls() const;
    void ShowCommandControls(const SendCommandControls& controls, bool showCommand);
    // The command numbers the field takes for the standard and address kind.
    void ShowCommandRange(int standard, int addressKind);
    // The DAPC frame the address and level controls show: what the DAPC tab sends.
    quint16 DapcFrame() const;
    void ShowDapcAddressBox(int kind);
    void ShowWarning(const DockSendWarning& warning);
    int RowHeight() const;

    DaliParser* parser = nullptr;                // not owned
    IDaliCommunication* communication = nullptr; // not owned
    QStandardItemModel* definitionModel = nullptr;
    DaliDefinitionFilterModel* definitionFilterModel = nullptr;
    QButtonGroup* standardButtonGroup = nullptr;
    AddressByte::Type commandAddressMode = AddressByte::ShortAddress;
    AddressByte::Type dapcAddressMode = AddressByte::ShortAddress;
    InstanceByte::Type commandInstanceMode = InstanceByte::Device;
    quint8 dapcLevel = 254;
    bool updatingControls = false;

    // Form.
    QWidget* dockWidgetContents = nullptr;
    QLabel* label_4 = nullptr;
    QLineEdit* filterDefinitionsEdit = nullptr;
    QToolButton* clearDefinitionsFilterButton = nullptr;
    QTableView* definitionListView = nullptr;
    QScrollArea* scrollArea = nullptr;
    QLabel* definitionTextLabel = nullptr;
    QTabWidget* sendTabWidget = nullptr;
    QWidget* sendCommandTab = nullptr;
    QWidget* sendDapcTab = nullptr;
    QWidget* sendBitsTab = nullptr;

    QPushButton* sendCommandStandardDaliButton = nullptr;
    QPushButton* sendCommandStandardEDButton = nullptr;
    QPushButton* sendCommandStandardDali103Button = nullptr;
    QPushButton* sendCommandStandardDali105Button = nullptr;
    QLineEdit* sendCommandRawEdit = nullptr;
    QToolButton* sendCommandButton = nullptr;
    QCheckBox* sendCommandDoubleCheckBox = nullptr;
    QLineEdit* sendCommandCommandEdit = nullptr;
    DecimalRangeValidator* commandValidator = nullptr; // owned by the command field
    QToolButton* syncSendCommandButton = nullptr;
    QSpinBox* sendCommandAddressUpDown = nullptr;
    SelectMenuButton* sendCommandAddressButton = nullptr;
    QLabel* classOrInstanceLabel = nullptr;
    QSpinBox* sendCommandClassUpDown = nullptr;
    SelectMenuButton* sendCommandInstanceButton = nullptr;
    QCheckBox* sendCommandDtrCheckBox = nullptr;
    QLineEdit* sendCommandDtrEdit = nullptr;

    QLineEdit* sendDapcRawEdit = nullptr;
    QToolButton* sendDapcButton = nullptr;
    QSpinBox* sendDapcRawLevelUpDown = nullptr;
    QDoubleSpinBox* sendDapcPercentLevelUpDown = nullptr;
    QSlider* sendDapcLevelSlider = nullptr;
    QLabel* sendDapcIconLabel = nullptr;
    QSpinBox* sendDapcAddressUpDown = nullptr;
    SelectMenuButton* sendDapcAddressButton = nullptr;

    QLineEdit* sendBitsRawEdit = nullptr;
    QToolButton* sendBitsButton = nullptr;
    QSpinBox* sendBitsBitCountUpDown = nullptr;
};
