/*
 * Maintains a list of graphs: a first one tagged NoLine that is never removed, and one for each
 * line number in use. Signals of the configuration drive two steps: UpdateGraphs matches the list
 * to the providers, and updateActiveGraph chooses the graph to show and announces it only when the
 * choice changed. Attach joins a graph to the model, both when SetModel brings a new one and when
 * a graph is created later.
 */
#include "tools/DaliHistoryGraphManager.h"

#include "bus/ProviderConfiguration.h"
#include "log/DaliItemModel.h"
#include "telegram/DaliLogEntry.h"
#include "tools/DaliHistoryGraph.h"

#include <algorithm>

DaliHistoryGraphManager::DaliHistoryGraphManager(ProviderConfiguration* configuration)
    : QObject(configuration), configuration(configuration)
{
    graphs.append(new DaliHistoryGraph(this, DaliLineTag::NoLine));
    UpdateGraphs();
    connect(configuration, &ProviderConfiguration::activeLineChanged, this,
            &DaliHistoryGraphManager::updateActiveGraph);
    connect(configuration, &ProviderConfiguration::multiModeChanged, this,
            &DaliHistoryGraphManager::updateActiveGraph);
    connect(configuration, &ProviderConfiguration::listUpdated, this, &DaliHistoryGraphManager::UpdateGraphs);
    // Slots run in the order they were connected, so this stays after UpdateGraphs: the choice
    // then sees the new list and replaces an active graph that was just removed.
    connect(configuration, &ProviderConfiguration::listUpdated, this,
            &DaliHistoryGraphManager::updateActiveGraph);
    connect(configuration, &ProviderConfiguration::singleProviderChanging, this,
            &DaliHistoryGraphManager::updateActiveGraph);
    updateActiveGraph();
}

void DaliHistoryGraphManager::Attach(DaliHistoryGraph* graph)
{
    graph->SetModel(model);
    if (model)
        connect(model, &DaliItemModel::EntryAdded, graph, &DaliHistoryGraph::OnEntryAdded);
    graph->Rebuild();
}

void DaliHistoryGraphManager::SetModel(DaliItemModel* value)
{
    // Attach connects anew each time; without this, setting the same model twice would deliver
    // each entry twice to a graph.
    if (model) {
        for (DaliHistoryGraph* graph : qAsConst(graphs))
            disconnect(model, nullptr, graph, nullptr);
    }
    model = value;
    for (DaliHistoryGraph* graph : qAsConst(graphs))
        Attach(graph);
}

void DaliHistoryGraphManager::UpdateGraphs()
{
    // Runs backwards so that removeAt does not shift the indexes still to come, and stops at 1 to
    // keep the graph for all lines.
    for (int i = graphs.size() - 1; i >= 1; --i) {
        DaliHistoryGraph* graph = graphs.at(i);
        if (DaliLineTag::HasLineNumber(graph->Line()) && !configuration->IsLineUsed(DaliLineTag::LineNumber(graph->Line()))) {
            // A graph created in this same update may get the old address; forgetting it makes sure the
            // next pick is announced.
            if (graph == activeGraph)
                activeGraph = nullptr;
            graphs.removeAt(i);
            delete graph;
        }
    }
    const QList<DaliProvider*> providers = configuration->GetConfiguredProviders();
    for (const DaliProvider* provider : providers) {
        // A provider without a line feeds no bus line, so it gets no graph of its own.
        if (provider->Line() <= 0)
            continue;
        const quint16 tag = DaliLineTag::ForLine(provider->Line());
        const bool known = std::any_of(graphs.cbegin(), graphs.cend(),
                                       [tag](const DaliHistoryGraph* graph) { return graph->Line() == tag; });
        if (!known) {
            auto* graph = new DaliHistoryGraph(this, tag);
            graphs.append(graph);
            Attach(graph);
        }
    }
}

void DaliHistoryGraphManager::updateActiveGraph()
{
    DaliHistoryGraph* found = nullptr;
    if (configuration->IsMultiMode()) {
        const int line = configuration->ActiveLine();
        for (DaliHistoryGraph* graph : qAsConst(graphs)) {
            if (DaliLineTag::HasLineNumber(graph->Line()) && DaliLineTag::LineNumber(graph->Line()) == line) {
                found = graph;
                break;
            }
        }
    } else {
        for (DaliHistoryGraph* graph : qAsConst(graphs)) {
            if ((graph->Line() & DaliLineTag::KindMask) == DaliLineTag::NoLine) {
                found = graph;
                break;
            }
        }
    }
    if (!found) {
        if (graphs.isEmpty())
            return;
        found = graphs.first();
    }
    if (found != activeGraph) {
        activeGraph = found;
        emit activeGraphChanged();
    }
}
