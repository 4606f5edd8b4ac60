// A rules file imported as the rule window does it, as the whole tree and below a container, then every
// cell of the rule window asked, compiled into a snapshot and evaluated on entries of every kind: any bytes
// must do all of that without a crash, a hang or undefined behaviour.
//
// With TARVEX_FUZZ_SEEDS set to a folder, the start writes good rules files there and the run ends; the
// fuzz script seeds an empty corpus with them.

#include "log/DaliRuleItemModel.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliErrorEntry.h"
#include "telegram/DaliStatusEntry.h"
#include "telegram/DaliTextEntry.h"
#include "telegram/EntryColor.h"
#include "tests/FuzzSeeds.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void WriteSeeds(const QString& folder)
{
    DaliRuleItemModel model;
    DaliRule* group = model.AddRule();
    group->kind = DaliRule::Container;
    group->name = QStringLiteral("group");
    group->conditions.SetLines(QStringLiteral("1-3,7"));
    DaliRule* all = model.AddRule(group);
    all->kind = DaliRule::And;
    all->action = DaliRule::MarkEntry;
    all->markColor = EntryColor(2);
    all->conditions.addressType = DaliRuleConditions::AddressType::ShortAddress;
    all->conditions.address = 5;
    DaliRule* text = model.AddRule(all);
    text->conditions.SetText(QStringLiteral("RECALL"));
    DaliRule* any = model.AddRule();
    any->kind = DaliRule::Or;
    any->action = DaliRule::Filter;
    any->inverted = true;
    DaliRule* pattern = model.AddRule(any);
    pattern->conditions.SetUseRegularExpression(true);
    pattern->conditions.SetText(QStringLiteral("^0x[0-9A-F]+$"));
    pattern->markColor = EntryColor(QColor(10, 20, 30));
    pattern->action = DaliRule::MarkEntry;
    DaliRule* off = model.AddRule();
    off->active = false;
    off->conditions.SetText(QStringLiteral("off"));
    if (!model.ExportRules(QDir(folder).filePath(QStringLiteral("tree.rules")))
        || !model.ExportRules(QDir(folder).filePath(QStringLiteral("branch.rules")), all))
        std::abort();
}

std::vector<std::unique_ptr<DaliLogEntry>> Entries()
{
    const QDateTime at(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
    std::vector<std::unique_ptr<DaliLogEntry>> entries;
    const auto add = [&entries](DaliLogEntry* entry, quint16 line) {
        entry->lineTag = line;
        entries.emplace_back(entry);
    };
    add(new DaliCommandEntry(0x0B05, DaliForward, at), 0);
    add(new DaliCommandEntry(0xFF05, DaliForward, at), 0xC003);
    add(new DaliCommandEntry(0x81FE10, EDaliForward, at), 0xC007);
    add(new DaliCommandEntry(0xC1FE10, Dali2Forward, at), 0xC010);
    add(new DaliCommandEntry(0x42000000, BackwardFrame, at), 0xC001);
    add(new DaliCommandEntry(0xFE80, DsiFrame, at), 0);
    add(new DaliCommandEntry(0x1234, InvalidFrame, at), 0);
    add(new DaliCommandEntry(0x0B05FF10, DaliFwForward, at), 0xC002);
    add(new DaliStatusEntry(at, 100), 0);
    add(new DaliErrorEntry(at, 21), 0xC001);
    add(new DaliTextEntry(at, 1, QStringLiteral("RECALL MAX LEVEL")), 0);
    return entries;
}

// What the rule window shows of each node.
void AskCells(DaliRuleItemModel& model, const QModelIndex& parent)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        for (int column = 0; column < model.columnCount(parent); ++column) {
            const QModelIndex cell = model.index(row, column, parent);
            for (int role : {Qt::DisplayRole, Qt::DecorationRole, Qt::ToolTipRole, Qt::CheckStateRole})
                model.data(cell, role);
            model.flags(cell);
        }
        AskCells(model, model.index(row, 0, parent));
    }
}

void Evaluate(DaliRuleItemModel& model, const std::vector<std::unique_ptr<DaliLogEntry>>& entries)
{
    const std::shared_ptr<const DaliRuleSnapshot> snapshot = model.Snapshot();
    for (const auto& entry : entries) {
        const auto* command = dynamic_cast<const DaliCommandEntry*>(entry.get());
        EntryColor color;
        // The row painting uses the colour.
        if (snapshot->MarkColor(command, entry.get(), &color))
            color.color.name();
        snapshot->PassesFilter(command, entry.get());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The rules' icons are pixmaps. The minimal platform, because the offscreen one leaves its screen
    // behind at exit, which the leak checker reports.
    qputenv("QT_QPA_PLATFORM", "minimal");
    static QGuiApplication application(*argc, *argv);
    WriteSeedsWhenAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static const std::vector<std::unique_ptr<DaliLogEntry>> entries = Entries();
    const QString path = dir.filePath(QStringLiteral("input.rules"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            std::abort();
    }

    DaliRuleItemModel model;
    // As the whole tree (the rule window's load) ...
    if (model.ImportRules(path, nullptr)) {
        AskCells(model, QModelIndex());
        Evaluate(model, entries);
        // ... and once more below a container of it (the rule window's import), with the find rule set
        // from the file's first rule.
        DaliRule* container = model.AddRule();
        container->kind = DaliRule::Container;
        if (!model.RootRule()->children.isEmpty()) {
            model.FindRule()->conditions = model.RootRule()->children.first()->conditions;
            model.FindRule()->action = DaliRule::Filter;
            model.UpdateRule(model.FindRule());
        }
        model.ImportRules(path, container);
        AskCells(model, QModelIndex());
        Evaluate(model, entries);
    }
    return 0;
}
