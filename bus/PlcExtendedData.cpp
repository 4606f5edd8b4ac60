/*
 * Shows the signal level, noise level and ECA value of a log entry in the Extended column, as
 * text, as a level bar and as an HTML table. The signal's distance from the noise becomes a
 * percentage, from which the bar's colour is mixed. A query sequence takes the levels in its text
 * from its first answer with extension data, while its bar uses its own.
 */
#include "bus/PlcExtendedData.h"

#include "telegram/DaliQuerySequenceEntry.h"
#include "telegram/IconProvider.h"

#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace {

// The drawn level bars of every entry, by width. GUI thread only.
const QPixmap& LevelBar(int width, const QColor& color)
{
    // The width is the only key, so a slot keeps the colour of its first drawing; the colour has
    // to follow from the width. Widths 0 to BarWidth need BarWidth + 1 slots.
    static std::array<QPixmap, PlcExtendedData::BarWidth + 1> bars;
    QPixmap& bar = bars[size_t(std::clamp(width, 0, int(PlcExtendedData::BarWidth)))];
    if (bar.isNull()) {
        bar = QPixmap(PlcExtendedData::BarWidth, PlcExtendedData::BarHeight);
        bar.fill(Qt::transparent);
        if (width > 0) {
            QPainter painter(&bar);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(0, 0, width, PlcExtendedData::BarHeight, color.lighter(150));
            painter.setPen(color);
            // The outline covers one pixel more than the size given, hence the minus 1: width 10
            // fills columns 0 to 9.
            painter.drawRect(0, 0, width - 1, PlcExtendedData::BarHeight - 1);
        }
    }
    return bar;
}

// The data of the first answer of a query sequence that has extension data.
const PlcExtendedData* AnswerExtension(const DaliCommandEntry* sequence)
{
    for (const DaliLogEntry* child : sequence->children) {
        const auto* command = dynamic_cast<const DaliCommandEntry*>(child);
        if (!command || command->frameType != BackwardFrame)
            continue;
        // An answer with no provider data, or with another kind, gives null here and the search
        // goes on.
        const auto* data = dynamic_cast<const PlcExtendedData*>(command->ProviderData());
        if (data && data->HasExtension())
            return data;
    }
    return nullptr;
}

} // namespace

int PlcExtendedData::LevelPercent() const
{
    // A distance of 30 or more is 100 percent; 40 over 25 gives 15 * 100 / 30 = 50. Noise above
    // the signal gives a negative value, which becomes 0.
    const int percent = (int(signalLevel) - int(noiseLevel)) * 100 / 30;
    return std::clamp(percent, 0, 100);
}

QColor PlcExtendedData::LevelColor() const
{
    const QColor red(230, 0, 0);
    const QColor green(0, 210, 0);
    // The green share t runs from 0 to 60: up to 26 percent the colour is pure red, at 100 percent
    // it is (92, 126, 0).
    const int t = std::max(LevelPercent() * 80 / 100 - 20, 0);
    const auto mix = [t](int g, int r) { return (g * t + r * (100 - t)) / 100; };
    return QColor(mix(green.red(), red.red()), mix(green.green(), red.green()), mix(green.blue(), red.blue()));
}

QString PlcExtendedData::Text(const DaliCommandEntry* entry, int column) const
{
    if (column != DaliEntryColumn::Extended || !HasExtension())
        return QString();
    if (!dynamic_cast<const DaliQuerySequenceEntry*>(entry))
        return QStringLiteral("S=%1 N=%2 ECA=%3  ").arg(int(signalLevel)).arg(int(noiseLevel)).arg(int(eca));
    const PlcExtendedData* answer = AnswerExtension(entry);
    if (!answer)
        return QString();
    return QStringLiteral("ECA=%1; BWF S=%2;N=%3").arg(int(eca)).arg(int(answer->signalLevel)).arg(int(answer->noiseLevel));
}

const QPixmap& PlcExtendedData::Pixmap(const DaliCommandEntry* entry, int column) const
{
    Q_UNUSED(entry)
    if (column != DaliEntryColumn::Extended || !HasExtension())
        return IconProvider::NullPixmap();
    return LevelBar(LevelBarWidth(), LevelColor());
}

bool PlcExtendedData::ExtendedHtml(QString& html, const DaliCommandEntry* entry, int format,
                                   QList<Definitions::DaliCommand*>& usedDefinitions, QStringList& iconNames) const
{
    Q_UNUSED(format)
    Q_UNUSED(usedDefinitions)
    Q_UNUSED(iconNames)
    const int width = LevelBarWidth();
    // One multi-argument pass, so that a placeholder inside the column text stays as it is.
    const QString table =
        QStringLiteral("<table><tr><td width=\"%2\" style=\"background-color:%3\"></td><td width=\"%4\"></td>"
                       "<td>%1</td></tr></table>")
            .arg(entry->ColumnText(DaliEntryColumn::Extended), QString::number(width), LevelColor().name(),
                 QString::number(BarWidth - width));
    // QString::arg would complain about a text without a placeholder; such a text stays as it is.
    static const QRegularExpression placeholder(QStringLiteral("%L?\\d"));
    // Only the lowest-numbered placeholder is replaced, at each place it occurs; higher ones stay
    // for later calls. The result is true even when nothing was replaced.
    if (html.contains(placeholder))
        html = html.arg(table);
    return true;
}
