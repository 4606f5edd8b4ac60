#pragma once

// What the tests of the definitions dock do as a user would: pick menu entries, enter and type values,
// choose a standard and double-click a definition's row.

#include "tests/SelectMenuChoice.h"
#include "tools/DaliCommandDefinitionsDockWidget.h"
#include "tools/DaliDefinitionFilterModel.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QtTest>

// Types a number and Enter, which ends the editing.
inline void Enter(QSpinBox* box, int value)
{
    box->setValue(value);
    QTest::keyClick(box, Qt::Key_Enter);
}

inline void Type(QLineEdit* edit, const QString& text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Checks the standard button (Definitions::Standard::Type) of the command tab.
inline void ClickStandard(const DaliCommandDefinitionsDockWidget* dock, int standard)
{
    const char* names[] = {"sendCommandStandardDaliButton", "sendCommandStandardEDButton",
                           "sendCommandStandardDali103Button", "sendCommandStandardDali105Button"};
    dock->findChild<QPushButton*>(QLatin1String(names[standard]))->click();
}

// Double-clicks the row of a definition that the filter shows; false when it shows none.
inline bool DoubleClickDefinition(const DaliCommandDefinitionsDockWidget* dock,
                                  const Definitions::DaliCommand* definition)
{
    DaliDefinitionFilterModel* filter = dock->FilterModel();
    auto* view = dock->findChild<QTableView*>(QStringLiteral("definitionListView"));
    for (int row = 0; row < filter->rowCount(); ++row) {
        const QModelIndex index = filter->index(row, 0);
        if (filter->DefinitionAt(index) != definition)
            continue;
        view->scrollTo(index);
        // The widget form of the double click brings no press of its own.
        const QPoint centre = view->visualRect(index).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        return true;
    }
    return false;
}
