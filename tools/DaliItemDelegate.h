#pragma once

#include <QStyledItemDelegate>

class DaliDefinitionFilterModel;

// Paints a definition row of the dock's list with its standard's icon at the right edge of the cell.
class DaliItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    DaliItemDelegate(QObject* parent, DaliDefinitionFilterModel* filterModel);
    ~DaliItemDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    DaliDefinitionFilterModel* filterModel; // not owned
};
