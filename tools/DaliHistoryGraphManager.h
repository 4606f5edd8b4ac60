#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class DaliHistoryGraph;
class DaliItemModel;
class ProviderConfiguration;

// Keeps one history graph for all lines (always the first) and one per bus line of the configured
// providers, and picks the graph on screen from the configuration's mode and active line. The graphs are
// QObject children of the manager; the manager is a child of the configuration. GUI thread.
class DaliHistoryGraphManager : public QObject
{
    Q_OBJECT

public:
    explicit DaliHistoryGraphManager(ProviderConfiguration* configuration);

    // Every graph counts the model's entries from now on, after counting those it holds already.
    void SetModel(DaliItemModel* model);
    // Null only while the graph on screen has just been removed and no other was picked yet.
    DaliHistoryGraph* ActiveGraph() const { return activeGraph; }
    const QList<DaliHistoryGraph*>& Graphs() const { return graphs; }

signals:
    void activeGraphChanged();

public slots:
    // Adds the graphs of new bus lines and removes those of lines no longer configured.
    void UpdateGraphs();
    void updateActiveGraph();

private:
    void Attach(DaliHistoryGraph* graph);

    ProviderConfiguration* configuration; // not owned
    QPointer<DaliItemModel> model;
    QList<DaliHistoryGraph*> graphs;      // owned as QObject children
    DaliHistoryGraph* activeGraph = nullptr;
};
