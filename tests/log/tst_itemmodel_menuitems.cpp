/*
 * Checks that the address criteria of a rule become select button items in the same order, with
 * text and value kept, and that a button filled with them shows the first item and reports a
 * chosen value through its switched signal.
 */
#include "log/SelectMenuItems.h"

#include <QtTest>

class TestMenuItems : public QObject
{
    Q_OBJECT

private slots:
    void criteriaBecomeButtonItems()
    {
        const QList<DaliRuleConditions::TypeItem> criteria = DaliRuleConditions::AddressTypeItems();
        const QList<SelectMenuButton::Item> items = ToSelectMenuItems(criteria);
        QCOMPARE(items.size(), criteria.size());
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(items.at(i).text, criteria.at(i).text);
            QCOMPARE(items.at(i).value, criteria.at(i).value);
            // Icons are compared only by whether one is present.
            QCOMPARE(items.at(i).icon.isNull(), criteria.at(i).icon.isNull());
        }
        SelectMenuButton button;
        QSignalSpy switched(&button, &SelectMenuButton::switched);
        button.SetItems(items);
        QCOMPARE(button.text(), criteria.first().text);
        button.SelectValue(DaliRuleConditions::AddressType::Group);
        QCOMPARE(switched.last().at(0).toInt(), int(DaliRuleConditions::AddressType::Group));
    }
};

QTEST_MAIN(TestMenuItems)
#include "tst_itemmodel_menuitems.moc"
