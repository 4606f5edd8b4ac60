/*
 * Turns recorded telegram times into three rates and paints them as bar gauges into one pixmap.
 * RecordTelegram only appends a time to its channel's list; Update drops the expired times, works
 * out the rates and calls Draw when a rate differs from the one last drawn. After construction the
 * pixmap and the tooltip change together and only through Update, which therefore has to be called
 * regularly for the gauges to fall.
 */
#include "app/BusActivityIndicator.h"

#include <QCoreApplication>
#include <QPainter>

namespace {

QString IndicatorText(const char* text)
{
    return QCoreApplication::translate("Orbelle", text, "Bus Indicator");
}

} // namespace

BusActivityIndicator::BusActivityIndicator()
{
    const char* colours[ChannelCount] = {"Red", "Green", "Blue"};
    for (int k = 0; k < ChannelCount; ++k)
        strips[k] = QPixmap(QStringLiteral(":/Indicator/%1").arg(QLatin1String(colours[k])));
    // A strip holds 16 frames side by side, one per level. The width of a frame is taken from the
    // first strip and used for all three.
    cellWidth = strips[0].width() / 16;
    pixmap = QPixmap(qMax(1, ChannelCount * cellWidth), qMax(1, strips[0].height()));
    pixmap.fill(Qt::transparent);
    clock.start();
}

void BusActivityIndicator::RecordTelegram(int channel)
{
    RecordTelegram(channel, Now());
}

void BusActivityIndicator::RecordTelegram(int channel, qint64 nowMs)
{
    if (channel < 0 || channel >= ChannelCount)
        return;
    stamps[channel].push_back(nowMs);
}

bool BusActivityIndicator::Update()
{
    return Update(Now());
}

bool BusActivityIndicator::Update(qint64 nowMs)
{
    std::array<float, ChannelCount> current{};
    for (int k = 0; k < ChannelCount; ++k) {
        std::deque<qint64>& list = stamps[k];
        // Relies on times being appended in ascending order, so that the oldest is in front. A
        // telegram exactly 10 s old still counts: recorded at 1000, it stays at 11000 and goes at
        // 11001.
        while (!list.empty() && list.front() + qint64(window) * 1000 < nowMs)
            list.pop_front();
        current[k] = float(list.size()) / float(window);
    }
    if (current == rates)
        return false;
    rates = current;
    Draw();
    return true;
}

int BusActivityIndicator::GaugeLevel(float rate)
{
    // A rate of 20 gives level 8; 40 would give 16, past the last frame, hence the cap. One
    // telegram in ten seconds, 0.1, gives 0 and is raised to 1 below.
    int level = qMin(15, int(rate * 16.0f / 40.0f));
    if (rate > 0.0f && level < 1)
        level = 1;
    return level;
}

void BusActivityIndicator::Draw()
{
    pixmap.fill(QColor(0, 0, 0, 0));
    QPainter painter(&pixmap);
    // Copies the transparency of a frame as it is instead of blending it with the background.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const int height = pixmap.height();
    for (int k = 0; k < ChannelCount; ++k) {
        const int level = GaugeLevel(rates[k]);
        painter.drawPixmap(QRect(k * cellWidth, 0, cellWidth, height), strips[k],
                           QRect(level * cellWidth, 0, cellWidth, height));
    }
    painter.setPen(QColor(Qt::gray));
    painter.drawLine(0, height - 1, pixmap.width() - 1, height - 1);
    painter.end();
    toolTip = ToolTipText(rates, window);
}

QString BusActivityIndicator::ToolTipText(const std::array<float, ChannelCount>& rates, int windowSeconds)
{
    const QString names[ChannelCount] = {IndicatorText("eD"), IndicatorText("Dali"), IndicatorText("Total")};
    QString rows;
    for (int k = 0; k < ChannelCount; ++k) {
        rows += QStringLiteral("<tr><td>%1:</td><td>%2</td></tr>")
                    .arg(names[k], QString::number(double(rates[k]), 'g', 6));
    }
    return QStringLiteral("<table><tr><th colspan=\"2\">%1</th></tr>%2<tr><td colspan=\"2\">%3</td></tr></table>")
        .arg(IndicatorText("Telegrams per second"), rows,
             IndicatorText("Average over last %1 seconds").arg(windowSeconds));
}
