// A .dali file opened into the log as the main window does it (built-in definitions, rules that mark and
// hide), every cell asked for what the log view shows in each timestamp mode, and the log exported in
// every text format: any bytes must do all of that without a crash, a hang or undefined behaviour, and
// every index must name its parent back.
//
// With TARVEX_FUZZ_SEEDS set to a folder, the start writes good .dali files there and the run ends; the
// fuzz script seeds an empty corpus with them.

#include "tests/log/tst_itemmodel_fixture.h"

#include "bus/PebraData.h"
#include "log/DaliLogFile.h"
#include "log/ExportOptions.h"
#include "telegram/DaliErrorEntry.h"
#include "telegram/DaliStatusEntry.h"
#include "telegram/DaliTextEntry.h"
#include "tests/FuzzSeeds.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using PebraEntry = ProviderSpecificDaliCommandEntry<PebraData>;

PebraEntry* PebraFrame(quint32 value, int type, qint64 ms, int settling, int violation = -1)
{
    auto* entry = new PebraEntry(value, type, At(ms));
    const quint16 timings[4] = {416, 833, 416, 416};
    entry->data = PebraData(settling, 4, timings, violation);
    entry->lineTag = OnLine(1);
    entry->timingQuality = QualityGood;
    return entry;
}

void WriteSeeds(const QString& folder)
{
    LogFixture log;
    log.model.AddEntry(new DaliStatusEntry(At(0), InterfaceConnected));
    log.model.AddEntry(PebraFrame(0xFF90, DaliForward, 100, 30000));
    log.model.AddEntry(PebraFrame(0x5A, BackwardFrame, 110, 9000));
    log.model.AddEntry(Frame(0xFF20, DaliForward, 300, OnLine(2)));
    log.model.AddEntry(Frame(0xFF20, DaliForward, 350, OnLine(2)));
    log.model.AddEntry(Frame(0x80, DsiFrame, 400));
    log.model.AddEntry(new DaliErrorEntry(At(500), UnsupportedDaliNo));
    log.model.AddEntry(new DaliTextEntry(At(600), DaliTextSeverity::Warning, QStringLiteral("a \"warning\" <b>&amp;")));
    log.model.BeginPause(OnLine(3), At(700));
    log.model.EndPause(OnLine(3));
    log.model.AddEntry(PebraFrame(0x1234, InvalidFrame, 3000, 5000, 2));
    log.model.AddEntry(Frame(0x1FA501, EDaliForward, 10000));
    log.model.AddEntry(Frame(0x0B05FF10, DaliFwForward, 11000, OnLine(4)));
    log.model.AddEntry(Frame(0xC1FE10, Dali2Forward, 12000));
    if (!log.model.SaveLogFile(QDir(folder).filePath(QStringLiteral("log.dali")), nullptr, DaliLogFile::Binary))
        std::abort();
    LogFixture one;
    one.model.AddEntry(Frame(0xFF00, DaliForward, 0));
    if (!one.model.SaveLogFile(QDir(folder).filePath(QStringLiteral("one.dali")), nullptr, DaliLogFile::Binary))
        std::abort();
}

// Rules like a user's: one marks what it finds, one hides the status entries.
void AddRules(DaliRuleItemModel& rules)
{
    DaliRule* mark = rules.AddRule();
    mark->action = DaliRule::MarkEntry;
    mark->markColor = EntryColor(1);
    mark->conditions.SetText(QStringLiteral("0x"));
    DaliRule* hide = rules.AddRule();
    hide->action = DaliRule::Filter;
    hide->conditions.SetText(QStringLiteral("connected"));
    rules.UpdateRule(mark);
}

// Every role the log view and its delegate ask, below parent, in depth.
void AskCells(DaliItemModel& model, const QModelIndex& parent)
{
    static const int roles[] = {Qt::DisplayRole,   Qt::ToolTipRole,     Qt::DecorationRole, Qt::ForegroundRole,
                                Qt::BackgroundRole, Qt::FontRole,       Qt::TextAlignmentRole, Qt::UserRole};
    for (int row = 0; row < model.rowCount(parent); ++row) {
        for (int column = 0; column < model.columnCount(parent); ++column) {
            const QModelIndex cell = model.index(row, column, parent);
            if (!cell.isValid() || model.parent(cell) != parent)
                std::abort();
            for (int role : roles)
                model.data(cell, role);
        }
        const QModelIndex first = model.index(row, 0, parent);
        if (model.hasChildren(first))
            AskCells(model, first);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Icons and pixmaps need the application object. The minimal platform, because the offscreen one
    // leaves its screen behind at exit, which the leak checker reports.
    qputenv("QT_QPA_PLATFORM", "minimal");
    static QApplication application(*argc, *argv);
    LoadedDefinitions();
    WriteSeedsWhenAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.dali"));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            std::abort();
    }

    LogFixture log;
    AddRules(log.rules);
    log.model.LoadLogFile(input, {});

    for (int mode : {DaliItemModel::Timestamp, DaliItemModel::DeltaTime, DaliItemModel::SettlingTime}) {
        log.model.SetTimeDisplayMode(mode);
        AskCells(log.model, QModelIndex());
    }
    for (int section = 0; section < log.model.columnCount(); ++section)
        log.model.headerData(section, Qt::Horizontal, Qt::DisplayRole);

    // Every text format in every time form, with every optional column; the images go to a folder of
    // their own beside the export.
    const QString output = dir.filePath(QStringLiteral("export/log"));
    QDir(dir.path()).mkpath(QStringLiteral("export"));
    ExportOptions options;
    options.SetColumn(ExportOptions::Line | ExportOptions::Extended | ExportOptions::BitTimings);
    for (int time : {ExportOptions::Timestamp, ExportOptions::DeltaTime, ExportOptions::SettlingTime}) {
        options.SetTimestampFormat(time);
        for (int format : {DaliLogFile::Text, DaliLogFile::Csv, DaliLogFile::Html})
            log.model.SaveLogFile(output, &options, format);
    }
    log.model.SaveLogFile(output, &options, DaliLogFile::HtmlWithImages);
    QDir(dir.filePath(QStringLiteral("export"))).removeRecursively();
    return 0;
}
