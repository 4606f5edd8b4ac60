#pragma once

#include <QDockWidget>
#include <QPointer>

class DaliHistoryGraphManager;
class DaliHistoryGraphWidget;
class QGridLayout;

// The dock of the history graph; its title names the bus line of the graph on screen.
class DaliHistoryGraphDockWidget : public QDockWidget
{
    Q_OBJECT

public:
    DaliHistoryGraphDockWidget(QWidget* parent, DaliHistoryGraphManager* manager);

    DaliHistoryGraphWidget* GraphWidget() const { return m_graph; }

public slots:
    void updateTitle();

private:
    void SetupUi();

    QWidget* dockWidgetContents = nullptr;
    QGridLayout* gridLayout = nullptr;
    DaliHistoryGraphWidget* m_graph = nullptr;
    QPointer<DaliHistoryGraphManager> manager;
    QString baseTitle;
};
