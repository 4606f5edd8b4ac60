#pragma once

#include "app/ReceivePath.h"
#include "log/DaliItemModel.h"
#include "log/DaliRuleItemModel.h"
#include "log/FilteredDaliItemModel.h"
#include "platform/LocalTimeZone.h"
#include "telegram/DaliParser.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableView>

#include <memory>

// The log of the analyzer's window with its receive path on a clock of the benchmark's own: the log groups
// sequences, and once ShowView has put the filtered view and a table view on it, the view follows the log's
// end around every flush, as the main window does with auto-scroll on.
struct LiveLogWindow
{
    LiveLogWindow()
    {
        parser.LoadDefinitions();
        log.SetGroupSequences(true);
        path.SetLog(&log);
        path.SetClocks([this] { return now; }, [] { return QDateTime::currentDateTime(); });
        QObject::connect(&path, &ReceivePath::flushStarting, [this] { view.setUpdatesEnabled(false); });
        QObject::connect(&path, &ReceivePath::flushFinished, [this] {
            view.scrollToBottom();
            view.setUpdatesEnabled(true);
        });
    }

    void ShowView()
    {
        filtered = std::make_unique<FilteredDaliItemModel>(nullptr, &log);
        view.setModel(filtered.get());
        view.resize(1000, 600);
        view.show();
    }

    DaliParser parser;
    DaliRuleItemModel rules;
    DaliItemModel log{nullptr, &parser, &rules};
    std::unique_ptr<FilteredDaliItemModel> filtered;
    QTableView view;
    ReceivePath path;
    qint64 now = 1000000; // ms of the path's clock
};

// The main() of a benchmark of the window: the program's time zone, offscreen unless a platform is set.
inline int RunWindowBenchmarks(int argc, char** argv)
{
    PinLocalTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
