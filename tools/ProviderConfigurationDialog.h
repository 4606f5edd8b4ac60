#pragma once

#include "bus/DaliProvider.h"
#include "tools/FileChooser.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QMimeData>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class ProviderConfiguration;
class QAction;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QDropEvent;
class QHBoxLayout;
class QMenu;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The modal dialog "Provider Configuration": the providers of multi mode, one row each with the
// provider's own tool controls, its bus line and a delete button, and a last, empty row that adds a
// provider. Rows are reordered by drag and drop; the whole set-up is imported from and exported to `.prc`
// files. Every change goes into the configuration at once; there is no cancel.
//
// Row i holds configured provider i, and one empty row follows the last of them. Lines stay unique: a
// row that takes the line of another gives that row its previous line. A new row needs a free line, so
// while all 16 are taken "Add..." is disabled. A row that is deleted hands its provider back
// disconnected and without controls; the configuration keeps it alive, since a script or a memory-bank
// job may still be sending through it. The dialog owns no provider. GUI thread only.
class ProviderConfigurationDialog : public QDialog
{
    Q_OBJECT

public:
    class ProviderRow;
    class DragGrip;
    class DropIndicator;
    class WidgetList;

    ProviderConfigurationDialog(QWidget* parent, ProviderConfiguration* configuration);
    // The providers' controls leave the rows before the rows go.
    ~ProviderConfigurationDialog() override;

    // The smallest line 1 to 16 that no row has; -1 when all are taken.
    int FirstFreeLine() const;

    const QList<ProviderRow*>& Rows() const { return rows; }
    QCheckBox* EnableCheckBox() const { return enableCheckBox; }
    QAction* ImportAction() const { return importAction; }
    QAction* ExportAction() const { return exportAction; }
    DropIndicator* Indicator() const { return dropIndicator; }
    WidgetList* List() const { return widgetList; }
    QDialogButtonBox* ButtonBox() const { return buttonBox; }
    // Where the import and export dialogs come from.
    void SetFileChooser(FileChooser::Function chooser) { fileChooser = std::move(chooser); }

public slots:
    void ReloadConfiguration();
    void VerifyLine(ProviderRow* row, int oldLine);
    void OnProviderChanged(ProviderRow* row);
    void OnClose();
    void OnDraggingRow(ProviderRow* dragged, ProviderRow* target, bool before);
    void OnDroppingRow(ProviderRow* dragged, ProviderRow* target, bool before);
    void OnLoadConfiguration();
    void OnSaveConfiguration();
    // Escape closes as the Close button does.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ProviderRow* AddRow();
    // Every row goes, its provider's controls first.
    void RemoveRows();
    void ApplyProviders();
    // "Add..." only while a line is free.
    void UpdateAddButtons();
    // Position in the rows where the dragged row would go; -1 when it would not move.
    int DropPosition(ProviderRow* dragged, ProviderRow* target, bool before, int* from) const;

    // Form.
    QCheckBox* enableCheckBox = nullptr;
    QWidget* toolbarContainer = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* scrollAreaContents = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    QAction* importAction = nullptr;
    QAction* exportAction = nullptr;

    bool addingEnabled = false;
    int lineChangeDepth = 0; // VerifyLine runs again for each row it swaps
    ProviderConfiguration* configuration; // not owned
    QVBoxLayout* rowsLayout = nullptr;
    DropIndicator* dropIndicator = nullptr;
    WidgetList* widgetList = nullptr;
    QList<ProviderRow*> rows;
    QString lastDirectory;
    FileChooser::Function fileChooser = FileChooser::Default();
};

// One row: empty with only "Add...", or one configured provider with its controls, line and delete
// button.
class ProviderConfigurationDialog::ProviderRow : public QFrame
{
    Q_OBJECT

public:
    ProviderRow(QWidget* parent, ProviderConfiguration* configuration, ProviderConfigurationDialog* dialog);
    ~ProviderRow() override;

    // Turns the empty row into the provider's row; a provider without a line takes the first free one
    // (none while all are taken).
    void SetProvider(DaliProvider* provider);
    void CreateToolbarContainer();
    // The provider's controls leave the row (once).
    void ReleaseControls();

    DaliProvider* Provider() const { return provider; }
    int Line() const { return line; }
    // The row's, its box's and its provider's line, without announcing it.
    void SetLine(int newLine);
    QToolButton* AddButton() const { return addButton; }
    QComboBox* LineBox() const { return lineBox; }
    QToolButton* DeleteButton() const { return deleteButton; }
    QFrame* ToolbarContainer() const { return toolbarContainer; }
    // Why the last "Add..." made no provider; empty when it did.
    QString AddFailure() const { return addFailure ? addFailure->text() : QString(); }
    QLabel* AddFailureLabel() const { return addFailure; }

signals:
    void providerChanged(ProviderRow* row);
    void lineChanged(ProviderRow* row, int previousLine);
    void draggingRow(ProviderRow* dragged, ProviderRow* target, bool before);
    void droppingRow(ProviderRow* dragged, ProviderRow* target, bool before);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OnAddProvider(DaliProvider* kind);
    // Beside "Add...": the sentence, then the reason the configuration gave.
    void ShowAddFailure(const QString& sentence, const QString& reason);
    void OnLineIndexChanged(int index);
    void OnDelete();

    QHBoxLayout* layout = nullptr;
    QToolButton* addButton = nullptr;
    QLabel* addFailure = nullptr;
    // Not owned; it may go before the row does (the configuration goes with the main window).
    QPointer<DaliProvider> provider;
    QFrame* toolbarContainer = nullptr;
    QComboBox* lineBox = nullptr;
    QToolButton* deleteButton = nullptr;
    int line = 0;
    bool controlsAdded = false;
    ProviderConfiguration* configuration; // not owned
    ProviderConfigurationDialog* dialog;
};

// The handle at the left of a provider row by which it is dragged.
class ProviderConfigurationDialog::DragGrip : public QLabel
{
    Q_OBJECT

public:
    // What a dragged row carries; drop targets know it by its class.
    class DragMimeData : public QMimeData
    {
    public:
        explicit DragMimeData(ProviderRow* row) : row(row) {}
        ProviderRow* row;
    };

    explicit DragGrip(ProviderRow* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPoint dragStartPosition;
};

// The line shown between rows where a dragged row would go.
class ProviderConfigurationDialog::DropIndicator : public QFrame
{
    Q_OBJECT

public:
    explicit DropIndicator(QWidget* parent);

    // Where a drop onto the indicator itself puts the row.
    void SetPlace(ProviderRow* dragged, ProviderRow* target, bool before);

signals:
    void droppingRow(ProviderRow* dragged, ProviderRow* target, bool before);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    ProviderRow* draggedRow = nullptr;
    ProviderRow* targetRow = nullptr;
    bool before = false;
};

// The widget inside the scroll area that holds the rows; a drop beside or below them goes after the row
// above the drop position.
class ProviderConfigurationDialog::WidgetList : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetList(QWidget* parent);

    // The dragged row and the row above the event's position; false when the drag is no row.
    bool FindDropTarget(const QDropEvent* event);

signals:
    void draggingRow(ProviderRow* dragged, ProviderRow* target, bool before);
    void droppingRow(ProviderRow* dragged, ProviderRow* target, bool before);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    ProviderRow* draggedRow = nullptr;
    ProviderRow* rowAbove = nullptr;
};
