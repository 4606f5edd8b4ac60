#pragma once

#include <QElapsedTimer>
#include <QPixmap>
#include <QString>

#include <array>
#include <deque>

// Three bar gauges with the telegram rates of the last seconds: channel 0 eDALI forward frames, 1 DALI
// forward frames, 2 every telegram but backward frames; with a tooltip table of the rates. The times of
// the recorded telegrams are taken from a monotonic clock, so a change of the wall clock or midnight
// does not empty the gauges. GUI thread only.
class BusActivityIndicator
{
public:
    static constexpr int ChannelCount = 3;
    static constexpr int WindowSeconds = 10;

    BusActivityIndicator();

    // Channels 0 to 2; other values are ignored.
    void RecordTelegram(int channel);
    void RecordTelegram(int channel, qint64 nowMs);
    // Drops what is older than the window and redraws when a rate changed; true when it redrew.
    bool Update();
    bool Update(qint64 nowMs);

    const QPixmap& Pixmap() const { return pixmap; }
    const QString& ToolTip() const { return toolTip; }
    float Rate(int channel) const { return rates[channel]; }
    int Level(int channel) const { return GaugeLevel(rates[channel]); }

    // The frame of a strip that shows a rate: rate * 16 / 40, at most 15; any rate above 0 at least 1.
    static int GaugeLevel(float rate);
    static QString ToolTipText(const std::array<float, ChannelCount>& rates, int windowSeconds);
    // Milliseconds on the clock that RecordTelegram and Update use.
    qint64 Now() const { return clock.elapsed(); }

private:
    void Draw();

    std::array<QPixmap, ChannelCount> strips;
    QPixmap pixmap;
    QString toolTip;
    std::array<float, ChannelCount> rates{{255.0f, 255.0f, 255.0f}}; // differ from any real rate at first
    std::array<std::deque<qint64>, ChannelCount> stamps;
    int window = WindowSeconds;
    int cellWidth;
    QElapsedTimer clock;
};
