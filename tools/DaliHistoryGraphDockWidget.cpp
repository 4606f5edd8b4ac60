/*
 * Hosts the history graph widget in a dock and keeps the dock's title in step with the manager's
 * active graph. The constructor builds the widgets, remembers the title as the base text and then
 * hands the manager to the graph widget. From then on each activeGraphChanged signal rewrites the
 * title from that base.
 */
#include "tools/DaliHistoryGraphDockWidget.h"

#include "telegram/DaliLogEntry.h"
#include "tools/DaliHistoryGraph.h"
#include "tools/DaliHistoryGraphManager.h"
#include "tools/DaliHistoryGraphWidget.h"

#include <QGridLayout>

DaliHistoryGraphDockWidget::DaliHistoryGraphDockWidget(QWidget* parent, DaliHistoryGraphManager* manager)
    : QDockWidget(parent), manager(manager)
{
    SetupUi();
    // Must follow SetupUi, which sets the title. Each new title starts from this copy, so line
    // numbers do not pile up.
    baseTitle = windowTitle();
    m_graph->SetManager(manager);
    if (manager)
        connect(manager, &DaliHistoryGraphManager::activeGraphChanged, this, &DaliHistoryGraphDockWidget::updateTitle);
}

void DaliHistoryGraphDockWidget::SetupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DaliHistoryGraphDockWidget"));
    resize(396, 300);
    dockWidgetContents = new QWidget();
    dockWidgetContents->setObjectName(QStringLiteral("dockWidgetContents"));
    gridLayout = new QGridLayout(dockWidgetContents);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(6);
    gridLayout->setContentsMargins(11, 11, 11, 11);
    m_graph = new DaliHistoryGraphWidget(dockWidgetContents);
    m_graph->setObjectName(QStringLiteral("m_graph"));
    gridLayout->addWidget(m_graph, 0, 0, 1, 2);
    setWidget(dockWidgetContents);
    setWindowTitle(tr("DALI telegram history graph"));
}

void DaliHistoryGraphDockWidget::updateTitle()
{
    // The QPointer is null once the manager is gone; the plain title is shown then.
    const DaliHistoryGraph* graph = manager ? manager->ActiveGraph() : nullptr;
    if (graph && DaliLineTag::HasLineNumber(graph->Line()))
        setWindowTitle(tr("%1 - Line %2").arg(baseTitle).arg(DaliLineTag::LineNumber(graph->Line())));
    else
        setWindowTitle(baseTitle);
}
