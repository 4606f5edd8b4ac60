// Rules files and rule drag payloads come from outside: any bytes must read without a crash, a hang or
// an allocation the input cannot justify.

#include "log/DaliRuleDataStream.h"
#include "log/DaliRuleItemModel.h"

#include <QMimeData>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));

    // As a rules file: header, then one rule with its subtree.
    {
        DaliRuleDataStream stream(bytes);
        if (stream.ReadHeader() == DaliRuleDataStream::HeaderAccepted) {
            DaliRule::OwnedTree rule(new DaliRule);
            stream >> rule.get();
        }
    }

    // As the record of a drop onto the top level.
    DaliRuleItemModel model;
    QMimeData drop;
    drop.setData(DaliRuleDataStream::RuleMimeType(), bytes);
    drop.setData(DaliRuleDataStream::RuleTypeMimeType(), QByteArray(1, char(DaliRule::Container)));
    model.dropMimeData(&drop, Qt::MoveAction, -1, -1, QModelIndex());
    return 0;
}
