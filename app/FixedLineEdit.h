#pragma once

#include <QLineEdit>

// A line edit as wide as its maximum length of "M" characters: the find toolbar's value fields.
class FixedLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit FixedLineEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

    QSize sizeHint() const override;
};
