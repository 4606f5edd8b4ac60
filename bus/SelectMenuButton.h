#pragma once

#include <QIcon>
#include <QList>
#include <QToolButton>

class QAction;

// A tool button that shows the current one of several choices and picks another from an instant-popup
// menu; switched(value) reports the choice.
class SelectMenuButton : public QToolButton
{
    Q_OBJECT

public:
    struct Item
    {
        QString text;
        QIcon icon;
        int value = 0;
    };

    explicit SelectMenuButton(QWidget* parent = nullptr);

    // Once per button, with at least one item; adopts the first item.
    void SetItems(const QList<Item>& items);
    // Adopts the item with that value; the current value, or one no item carries, changes nothing.
    void SelectValue(int value);
    int CurrentValue() const { return currentValue; }

signals:
    void switched(int value);

public slots:
    void OnSelectButtonChanged(QAction* action);

private:
    int currentValue = -1;
};
