// Painting of the views beside the log, as a paint event does it. Targets: the history graph of 16 lines
// over 24 h of buckets, and the bit-timing diagram of a 40-bit frame with all 83 timings, each under 5 ms.

#include "platform/LocalTimeZone.h"
#include "telegram/DaliCommandEntry.h"
#include "tools/DaliHistoryGraph.h"
#include "tools/HistoryGraphGeometry.h"
#include "tools/HistoryGraphPainter.h"
#include "tools/ManchesterDiagramPainter.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int Lines = 16;
constexpr int SecondsOfADay = 24 * 3600;

// 24 h of one bucket per second for each of 16 lines, with a typical mix of frame types.
const std::vector<QVector<HistoryBucket>>& DayOfSixteenLines()
{
    static const std::vector<QVector<HistoryBucket>> lines = [] {
        std::vector<QVector<HistoryBucket>> result(Lines);
        std::mt19937 random(7);
        std::uniform_int_distribution<int> rate(0, 30);
        const QDateTime start(QDate(2024, 3, 1), QTime(0, 0));
        for (QVector<HistoryBucket>& buckets : result) {
            buckets.reserve(SecondsOfADay);
            for (int second = 0; second < SecondsOfADay; ++second) {
                HistoryBucket bucket;
                bucket.time = start.addSecs(second);
                bucket.counts[DaliForward] = quint32(rate(random));
                bucket.counts[BackwardFrame] = bucket.counts[DaliForward] / 3;
                bucket.counts[Dali2Forward] = quint32(rate(random) / 4);
                bucket.counts[InvalidFrame] = second % 97 == 0 ? 1 : 0;
                for (quint32 count : bucket.counts)
                    bucket.total += count;
                buckets.append(bucket);
            }
        }
        return result;
    }();
    return lines;
}

// Draws like the widget: the graph into its pixmap, the pixmap and the hover read-out onto the screen.
void PaintGraph(QImage& pixmap, QImage& screen, const QVector<HistoryBucket>& buckets)
{
    const HistoryGraphGeometry geometry(pixmap.width(), pixmap.height(), 1.0);
    {
        QPainter painter(&pixmap);
        HistoryGraphPainter::Render(painter, geometry, &buckets, true);
    }
    QPainter painter(&screen);
    painter.drawImage(0, 0, pixmap);
    HistoryGraphPainter::PaintHover(painter, geometry, buckets, 10);
}

void BM_PaintHistoryGraph(benchmark::State& state)
{
    const auto& lines = DayOfSixteenLines();
    QImage pixmap(800, 300, QImage::Format_ARGB32_Premultiplied);
    QImage screen(pixmap.size(), pixmap.format());
    int line = 0;
    for (auto _ : state) {
        PaintGraph(pixmap, screen, lines[size_t(line)]);
        line = (line + 1) % Lines;
    }
    state.SetLabel("one of 16 lines, 86,400 buckets each, 800 x 300");
}

void BM_PaintHistoryGraphAllLines(benchmark::State& state)
{
    const auto& lines = DayOfSixteenLines();
    QImage pixmap(800, 300, QImage::Format_ARGB32_Premultiplied);
    QImage screen(pixmap.size(), pixmap.format());
    for (auto _ : state) {
        for (const QVector<HistoryBucket>& buckets : lines)
            PaintGraph(pixmap, screen, buckets);
    }
    state.SetLabel("all 16 lines one after the other");
}

void BM_CountTelegrams(benchmark::State& state)
{
    const QDateTime start(QDate(2024, 3, 1), QTime(12, 0));
    std::vector<QDateTime> times;
    for (int i = 0; i < 100000; ++i)
        times.push_back(start.addMSecs(qint64(i) * 37)); // 27 telegrams a second
    for (auto _ : state) {
        QVector<HistoryBucket> buckets;
        for (const QDateTime& time : times)
            DaliHistoryGraph::Count(buckets, time, DaliForward);
        benchmark::DoNotOptimize(buckets.data());
    }
    state.SetItemsProcessed(state.iterations() * qint64(times.size()));
}

// 83 single levels around the nominal half-bit: the most a telegram of 40 bits can bring.
std::vector<quint32> FortyBitFrame()
{
    std::vector<quint32> levels;
    std::mt19937 random(3);
    std::uniform_int_distribution<int> jitter(-60, 60);
    for (int i = 0; i < 83; ++i)
        levels.push_back(quint32(417 + jitter(random)));
    return levels;
}

void PaintDiagram(benchmark::State& state, int width, int height, double scale)
{
    const std::vector<quint32> levels = FortyBitFrame();
    QImage screen(width, height, QImage::Format_ARGB32_Premultiplied);
    ManchesterTiming::View view;
    view.scale = scale;
    for (auto _ : state) {
        screen.fill(Qt::white);
        QPainter painter(&screen);
        ManchesterDiagramPainter::Draw(painter, levels, 14200, view, height, QRectF(screen.rect()));
    }
}

// The dock's diagram at its start-up zoom: a part of the telegram, with every text.
void BM_PaintBitTimingDiagram(benchmark::State& state)
{
    PaintDiagram(state, 777, 400, 0.1);
    state.SetLabel("777 x 400 at 0.1 px/us");
}

// Zoomed out until the whole telegram is on screen: every level and bit drawn, short edge texts.
void BM_PaintBitTimingDiagramWholeFrame(benchmark::State& state)
{
    PaintDiagram(state, 777, 400, 777.0 / (83 * 417 + ManchesterTiming::Te8));
    state.SetLabel("777 x 400, all 83 levels visible");
}

// Roomy enough for the long edge texts and the whole telegram, as an SVG is drawn.
void BM_PaintBitTimingDiagramRoomy(benchmark::State& state)
{
    PaintDiagram(state, int((83 * 417 + ManchesterTiming::Te8) * 0.2), 500, 0.2);
    state.SetLabel("the SVG's size and zoom, as a raster image");
}

void BM_SaveBitTimingSvg(benchmark::State& state)
{
    const std::vector<quint32> levels = FortyBitFrame();
    ManchesterTiming::View view;
    view.scale = 0.2;
    const int width = int((83 * 417 + ManchesterTiming::Te8) * 0.2);
    for (auto _ : state) {
        QBuffer buffer;
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(QSize(width, 500));
        generator.setViewBox(QRect(0, 0, width, 500));
        QPainter painter(&generator);
        ManchesterDiagramPainter::Draw(painter, levels, 14200, view, 500, QRectF(0, 0, width, 500));
        painter.end();
        benchmark::DoNotOptimize(buffer.data().size());
    }
}

} // namespace

BENCHMARK(BM_PaintHistoryGraph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintHistoryGraphAllLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountTelegrams)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintBitTimingDiagram)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintBitTimingDiagramWholeFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintBitTimingDiagramRoomy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveBitTimingSvg)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    PinLocalTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
