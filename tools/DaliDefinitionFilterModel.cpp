/*
 * Filters the definition list by testing the definition pointer stored in each source row against
 * the current text. SetFilterText makes Qt ask filterAcceptsRow again, and DefinitionAt and
 * FindRow then work on the rows left visible. The pointers are borrowed, so the definitions must
 * outlive the rows.
 */
#include "tools/DaliDefinitionFilterModel.h"

#include "telegram/DaliCommandEntry.h"
#include "tools/DefinitionListRows.h"

DaliDefinitionFilterModel::DaliDefinitionFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {}

DaliDefinitionFilterModel::~DaliDefinitionFilterModel() = default;

const Definitions::DaliCommand* DaliDefinitionFilterModel::DefinitionOf(const QModelIndex& sourceIndex)
{
    if (!sourceIndex.isValid())
        return nullptr;
    // The role must hold a void pointer to a DaliCommand, as the cast cannot check it; a row
    // without the role gives null.
    return static_cast<const Definitions::DaliCommand*>(sourceIndex.data(DefinitionRole).value<void*>());
}

const Definitions::DaliCommand* DaliDefinitionFilterModel::DefinitionAt(const QModelIndex& proxyIndex) const
{
    return DefinitionOf(mapToSource(proxyIndex));
}

bool DaliDefinitionFilterModel::SetFilterText(const QString& text)
{
    if (text == filterText)
        return false;
    filterText = text;
    invalidateFilter();
    return true;
}

int DaliDefinitionFilterModel::FindRow(const DaliCommandEntry* entry) const
{
    if (!entry || !entry->definition)
        return -1;
    for (int row = 0; row < rowCount(); ++row) {
        // Compares addresses, not contents: an equal definition stored elsewhere is not found.
        if (DefinitionAt(index(row, 0)) == entry->definition)
            return row;
    }
    return -1;
}

bool DaliDefinitionFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (filterText.isEmpty())
        return true;
    const QAbstractItemModel* source = sourceModel();
    if (!source)
        return false;
    const Definitions::DaliCommand* definition = DefinitionOf(source->index(sourceRow, 0, sourceParent));
    return definition && DefinitionMatchesFilter(*definition, filterText);
}
