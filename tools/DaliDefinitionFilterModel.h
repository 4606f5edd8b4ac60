#pragma once

#include <QSortFilterProxyModel>

class DaliCommandEntry;

namespace Definitions {
class DaliCommand;
}

// The definitions dock's list filter: rows whose definition matches the filter text by name or number.
// Each source row holds its definition pointer (into the parser's tables) under DefinitionRole. No sorting.
class DaliDefinitionFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    static constexpr int DefinitionRole = Qt::UserRole + 1;

    explicit DaliDefinitionFilterModel(QObject* parent = nullptr);
    ~DaliDefinitionFilterModel() override;

    // The definition of a source item's row; null for none.
    static const Definitions::DaliCommand* DefinitionOf(const QModelIndex& sourceIndex);
    // The definition behind a row of this model; null for none.
    const Definitions::DaliCommand* DefinitionAt(const QModelIndex& proxyIndex) const;

    const QString& FilterText() const { return filterText; }
    // Stores the text and filters again when it differs; true when it did.
    bool SetFilterText(const QString& text);

    // The visible row of the definition the entry was decoded to; -1 when none shows it.
    int FindRow(const DaliCommandEntry* entry) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString filterText;
};
