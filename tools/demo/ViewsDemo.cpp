// Shows the history graph, the telegram details and the bit-timing diagram on traffic of the simulated
// DALI bus, three lines of it, as the USB interface would have reported them. With --screenshots FOLDER
// it saves a picture of each view there and quits (under Xvfb, for a look at one view alone).

#include "bus/DaliProvider.h"
#include "bus/PebraData.h"
#include "bus/ProviderConfiguration.h"
#include "bus/ProviderSpecificEntries.h"
#include "emulators/dalisim/DaliBus.h"
#include "emulators/dalisim/DaliTrafficGenerator.h"
#include "log/DaliItemModel.h"
#include "platform/LocalTimeZone.h"
#include "telegram/DaliParser.h"
#include "tools/DaliHistoryGraph.h"
#include "tools/DaliHistoryGraphDockWidget.h"
#include "tools/DaliHistoryGraphManager.h"
#include "tools/DaliHistoryGraphWidget.h"
#include "tools/DaliManchesterAnalyseWidget.h"
#include "tools/DaliTelegramDetailsDockWidget.h"
#include "tools/HistoryGraphGeometry.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QHeaderView>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>
#include <map>
#include <memory>
#include <random>

namespace {

using PebraEntry = ProviderSpecificDaliCommandEntry<PebraData>;

constexpr int LineCount = 3;

// A provider that is only its line: the graphs of the lines follow the configured providers.
class DemoLineProvider : public DaliProvider
{
public:
    DemoLineProvider(QObject* parent, int busLine) : DaliProvider(parent) { SetLine(busLine); }
    QString TypeName() const override { return QStringLiteral("DemoLine"); }
    DaliProvider* Clone() override { return new DemoLineProvider(this, 0); }
};

// The entry the USB interface provider makes of one frame on the bus.
std::unique_ptr<PebraEntry> EntryOf(const DaliSim::DaliTransmission& t, const QDateTime& time)
{
    const quint8* b = t.data.data();
    std::unique_ptr<PebraEntry> entry;
    switch (t.kind) {
    case DaliSim::DaliTransmission::BackwardFrame:
        entry = std::make_unique<PebraEntry>(quint32(b[0]), int(BackwardFrame), time);
        break;
    // No value can be given for these frames, so the entry carries 0; the levels copied below
    // still hold the timing.
    case DaliSim::DaliTransmission::Garbled:
    case DaliSim::DaliTransmission::TimingViolation:
        entry = std::make_unique<PebraEntry>(0u, int(InvalidFrame), time);
        break;
    case DaliSim::DaliTransmission::ForwardFrame:
        // The first byte sent becomes the highest: bytes 0xFE and 0x80 give 0xFE80. Any length
        // other than 16, 24 or 32 keeps its bytes and its bit count as raw bits.
        if (t.bitCount == 16)
            entry = std::make_unique<PebraEntry>(quint32(b[0]) << 8 | b[1], int(DaliForward), time);
        else if (t.bitCount == 24)
            entry = std::make_unique<PebraEntry>(quint32(b[0]) << 16 | quint32(b[1]) << 8 | b[2], int(Dali2Forward),
                                                 time);
        else if (t.bitCount == 32)
            entry = std::make_unique<PebraEntry>(
                quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3], int(DaliFwForward), time);
        else
            entry = std::make_unique<PebraEntry>(b, quint8(t.bitCount), int(RawBits), time);
        break;
    // Without a frame there is nothing to log; NextSecond skips the null.
    case DaliSim::DaliTransmission::NothingFollowed:
        return nullptr;
    }
    // At most 83 levels go into the entry; the rest of a longer transmission is cut off.
    std::vector<quint16> levels(t.levels.begin(), t.levels.begin() + std::min<size_t>(t.levels.size(), 83));
    // The last argument is -1 for a good forward or backward frame. For the other kinds a negative
    // violation index is raised to 0, so that a bad frame does not carry the -1 of a good one.
    entry->data = PebraData(int(t.settlingTimeUs), int(levels.size()), levels.data(),
                            t.kind == DaliSim::DaliTransmission::ForwardFrame
                                    || t.kind == DaliSim::DaliTransmission::BackwardFrame
                                ? -1
                                : std::max(0, t.violationIndex));
    entry->timingQuality = t.kind == DaliSim::DaliTransmission::ForwardFrame
                                   || t.kind == DaliSim::DaliTransmission::BackwardFrame
                               ? QualityGood
                               : QualityBad;
    return entry;
}

// Traffic of the simulated buses, one per line, with a rate that swells and ebbs and bursts now and then.
class Traffic
{
public:
    Traffic(const QDateTime& start, quint32 seed) : start(start), random(seed)
    {
        // Each line gets seeds of its own: seed 1 gives the buses 2, 3 and 4 and the generators 8,
        // 9 and 10. The same seed and number of seconds therefore repeat the same traffic.
        for (int line = 1; line <= LineCount; ++line) {
            auto bus = std::make_unique<DaliSim::DaliBus>(seed + quint32(line));
            bus->Populate(8 + 4 * line, 2, seed + quint32(line));
            // The generator is handed the bus itself, not the pointer to it. Moving the unique_ptr
            // into the vector below leaves the bus at its address.
            generators.push_back(std::make_unique<DaliSim::DaliTrafficGenerator>(*bus, seed * 7 + quint32(line)));
            buses.push_back(std::move(bus));
        }
    }

    // The entries of one more second of every line, in time order.
    std::vector<std::unique_ptr<DaliLogEntry>> NextSecond()
    {
        // Merges the lines by frame start in microseconds. Frames of two lines may start at the
        // same moment, and a plain map would drop the second one.
        std::multimap<qint64, std::unique_ptr<DaliLogEntry>> byTime;
        for (int line = 1; line <= LineCount; ++line) {
            DaliSim::DaliBus& bus = *buses[size_t(line - 1)];
            const double swell = 0.5 + 0.5 * std::sin(second / (20.0 + 9 * line) + line);
            int exchanges = int(2 + (4 + 3 * line) * swell);
            if (std::uniform_int_distribution<int>(0, 40)(random) == 0)
                exchanges += 12; // a burst: someone sets up a group
            // Widened before the multiplication: as an int the product would overflow after 2147
            // seconds.
            const quint64 secondStart = quint64(second) * 1000000u;
            for (int i = 0; i < exchanges; ++i) {
                // The moments are drawn unsorted and one behind the bus clock is dropped, so
                // exchanges is an upper limit: after a draw of 900000, one of 300000 in the same
                // second is skipped.
                const quint64 at = secondStart + quint64(std::uniform_int_distribution<int>(0, 999999)(random));
                if (at < bus.Now())
                    continue; // the bus is still busy with the one before
                bus.AdvanceTo(at);
                // Taken before Next() is called, since the first frame of the exchange starts at
                // this moment. Its settling time is therefore not added; each later frame starts
                // its own settling time after the end of the one before.
                quint64 frameStart = bus.Now();
                bool first = true;
                for (const DaliSim::DaliTransmission& t : generators[size_t(line - 1)]->Next()) {
                    if (!first)
                        frameStart += t.settlingTimeUs;
                    first = false;
                    // The entry's time is cut to milliseconds while the sort key keeps
                    // microseconds: frames at 1000400 and 1000900 both show 1000 ms but stay in
                    // order.
                    if (std::unique_ptr<PebraEntry> entry = EntryOf(t, start.addMSecs(qint64(frameStart / 1000)))) {
                        entry->lineTag = DaliLineTag::ForLine(line);
                        byTime.emplace(qint64(frameStart), std::move(entry));
                    }
                    // Moves on to the end of the frame, also when no entry was made of it.
                    frameStart += DaliSim::FrameDurationUs(t.bitCount);
                }
            }
        }
        ++second;
        std::vector<std::unique_ptr<DaliLogEntry>> entries;
        for (auto& item : byTime)
            entries.push_back(std::move(item.second));
        return entries;
    }

    int Second() const { return second; }

private:
    QDateTime start;
    std::mt19937 random;
    std::vector<std::unique_ptr<DaliSim::DaliBus>> buses;
    std::vector<std::unique_ptr<DaliSim::DaliTrafficGenerator>> generators;
    int second = 0;
};

// Entries take one way in: AddSeconds moves them from traffic to the model, which the table, the
// graph manager and the details dock all share. The details follow the table's current row.
class DemoWindow : public QMainWindow
{
public:
    DemoWindow(const QDateTime& start, quint32 seed)
        : configuration(QList<ProviderFactory>()), traffic(start, seed)
    {
        setWindowTitle(QStringLiteral("Tarvex views on the simulated bus"));
        parser.LoadDefinitions();
        model = new DaliItemModel(this, &parser, nullptr);
        // SelectQuery looks for an answer among the child rows of its query, so it depends on this
        // grouping.
        model->SetGroupSequences(true);

        for (int line = 1; line <= LineCount; ++line) {
            // No parent is given because the unique_ptr owns the provider; a parent would delete
            // it a second time.
            providers.push_back(std::make_unique<DemoLineProvider>(nullptr, line));
            configuration.AppendConfiguredProvider(providers.back().get());
        }
        manager = new DaliHistoryGraphManager(&configuration);
        manager->SetModel(model);

        table = new QTableView(this);
        table->setModel(model);
        table->verticalHeader()->setDefaultSectionSize(20);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        setCentralWidget(table);

        history = new DaliHistoryGraphDockWidget(this, manager);
        addDockWidget(Qt::BottomDockWidgetArea, history);
        details = new DaliTelegramDetailsDockWidget(this);
        details->SetModel(model);
        addDockWidget(Qt::BottomDockWidgetArea, details);
        splitDockWidget(history, details, Qt::Horizontal);
        // The selection model comes from setModel, so the connection has to follow it. Another
        // setModel would bring a new selection model without this connection.
        connect(table->selectionModel(), &QItemSelectionModel::currentChanged, details,
                [this](const QModelIndex& current) { details->SetEntry(current); });
        resize(1280, 900);
        resizeDocks({history}, {380}, Qt::Vertical);
        resizeDocks({history, details}, {500, 780}, Qt::Horizontal);
    }

    void AddSeconds(int seconds)
    {
        for (int i = 0; i < seconds; ++i) {
            for (std::unique_ptr<DaliLogEntry>& entry : traffic.NextSecond())
                model->AddEntry(entry.release());
        }
    }

    void FitColumns()
    {
        // Measures the rows present at the time, so the first traffic has to be in the model
        // before. Live rows do not change the widths again.
        table->resizeColumnsToContents();
        table->scrollToBottom();
    }

    // Live: one simulated second each second.
    void StartLive()
    {
        // As a child of the window the timer goes when the window does, and no tick reaches a
        // destroyed model.
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            AddSeconds(1);
            table->scrollToBottom();
        });
        timer->start(1000);
    }

    void SaveScreenshots(const QString& folder)
    {
        // Creates missing parent folders too, and an existing folder is no error.
        QDir().mkpath(folder);
        // Multi mode on line 2: the graph of that line, with the read-out of a busy second.
        configuration.SetMultiMode(true);
        configuration.SetActiveLine(2);
        history->resize(900, 320);
        DaliHistoryGraphWidget* graph = history->GraphWidget();
        graph->resize(880, 270);
        const DaliHistoryGraph* shown = manager->ActiveGraph();
        const int busiest = BusiestBar(*shown, graph->Geometry().VisibleBars());
        QMouseEvent move(QEvent::MouseMove, QPointF(graph->Geometry().BarLeft(busiest) + 2, 120), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers before it returns, so the read-out is in place for the grab below,
        // and the event may live on the stack.
        QApplication::sendEvent(graph, &move);
        history->grab().save(folder + QStringLiteral("/history-graph.png"));

        // A query with its answer in the details dock, at the zoom the dock starts with.
        SelectQuery();
        details->resize(1000, 360);
        details->grab().save(folder + QStringLiteral("/telegram-details.png"));

        // The diagram zoomed in far enough for the long edge texts.
        DaliManchesterAnalyseWidget* diagram = details->Diagram();
        diagram->resize(1000, 420);
        // An angle delta of 120 is one notch of an ordinary wheel, so this zooms by eight notches.
        for (int notch = 0; notch < 8; ++notch) {
            const QPointF at(0, 100);
            QWheelEvent wheel(at, diagram->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(diagram, &wheel);
        }
        diagram->grab().save(folder + QStringLiteral("/bit-timing.png"));
        diagram->SaveImage(folder + QStringLiteral("/bit-timing.svg"));

        // The window as a whole, back in single mode with the graph of all lines.
        configuration.SetMultiMode(false);
        // The docks were resized by hand for their single pictures; this restores the split set in
        // the constructor.
        resizeDocks({history}, {380}, Qt::Vertical);
        resizeDocks({history, details}, {500, 780}, Qt::Horizontal);
        // Lets the pending layout and paint events run, so the picture shows the restored sizes.
        QApplication::processEvents();
        grab().save(folder + QStringLiteral("/window.png"));
    }

private:
    // Bars in the first quarter are passed over: with 100 visible bars only 26 to 100 compete.
    // Among equal totals the lowest bar wins, and the result is 0 when no bar there has traffic.
    // The loop ends at the first bar without a bucket, before its index is used.
    static int BusiestBar(const DaliHistoryGraph& graph, int visible)
    {
        const QVector<HistoryBucket>& buckets = graph.Buckets();
        int best = 0;
        quint32 most = 0;
        for (int k = 0; k <= visible && HistoryGraphGeometry::BucketOfBar(k, buckets.size()) >= 0; ++k) {
            const HistoryBucket& bucket = buckets.at(HistoryGraphGeometry::BucketOfBar(k, buckets.size()));
            if (k > visible / 4 && bucket.total > most) {
                most = bucket.total;
                best = k;
            }
        }
        return best;
    }

    // The latest query that got its answer and came soon after the frame before it.
    void SelectQuery()
    {
        // Goes from the last row upwards, so the first match is the latest. If no row matches, the
        // selection and the details stay as they were.
        for (int row = model->rowCount() - 1; row >= 0; --row) {
            const QModelIndex index = model->index(row, 0);
            const DaliLogEntry* entry = DaliItemModel::EntryFromIndex(index);
            // IsCommand has to be asked first, since the cast is valid only for a command entry. A
            // settling time of 21100 still passes, 21101 does not.
            if (!entry->IsCommand() || static_cast<const DaliCommandEntry*>(entry)->SettlingTime() > 21100)
                continue;
            if (model->rowCount(index) > 0 && model->index(0, 0, index).isValid()) {
                const DaliLogEntry* child = DaliItemModel::EntryFromIndex(model->index(0, 0, index));
                if (child && child->IsCommand()
                    && static_cast<const DaliCommandEntry*>(child)->frameType == BackwardFrame) {
                    // The change of the current row is what fills the details dock, through the
                    // connection made in the constructor.
                    table->setCurrentIndex(index);
                    table->scrollTo(index);
                    return;
                }
            }
        }
    }

    DaliParser parser;
    std::vector<std::unique_ptr<DemoLineProvider>> providers; // outlive the configuration
    ProviderConfiguration configuration;
    DaliItemModel* model = nullptr;
    DaliHistoryGraphManager* manager = nullptr;
    Traffic traffic;
    QTableView* table = nullptr;
    DaliHistoryGraphDockWidget* history = nullptr;
    DaliTelegramDetailsDockWidget* details = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    // Comes before the application object and before the first QDateTime below, which are in local
    // time.
    PinLocalTimeZone();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zelvikon"));
    QCoreApplication::setApplicationName(QStringLiteral("TarvexViewsDemo"));

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("The analyzer's views on traffic of the simulated DALI bus."));
    options.addHelpOption();
    const QCommandLineOption screenshots(QStringLiteral("screenshots"),
                                         QStringLiteral("Save a picture of each view into <folder> and quit."),
                                         QStringLiteral("folder"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the traffic (default 1)."),
                                  QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption history(QStringLiteral("history"),
                                     QStringLiteral("Seconds of traffic before the window opens (default 240)."),
                                     QStringLiteral("seconds"), QStringLiteral("240"));
    options.addOptions({screenshots, seed, history});
    // Prints the help or an error and exits by itself for --help and unknown options, so the code
    // below sees only known ones.
    options.process(app);

    const bool pictures = options.isSet(screenshots);
    // Pictures are made of the same afternoon every time; the live window ends now.
    const int seconds = std::max(1, options.value(history).toInt());
    // With the default of 240 the live traffic starts four minutes back, and AddSeconds brings it
    // up to the present before the timer adds further seconds.
    const QDateTime start = pictures ? QDateTime(QDate(2024, 3, 1), QTime(14, 0))
                                     : QDateTime::currentDateTime().addSecs(-seconds);
    DemoWindow window(start, options.value(seed).toUInt());
    window.AddSeconds(seconds);
    window.FitColumns();
    window.show();
    if (!pictures) {
        window.StartLive();
        return app.exec();
    }
    // Runs inside the event loop, once the shown window has had time for its layout. The captured
    // references stay valid because main waits in exec until quit is called.
    QTimer::singleShot(200, &window, [&] {
        window.SaveScreenshots(options.value(screenshots));
        app.quit();
    });
    return app.exec();
}
