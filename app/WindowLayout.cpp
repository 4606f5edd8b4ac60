/*
 * Computes window, pane and dock sizes from plain numbers, and remembers the area heights from
 * before bottom docks were raised.
 */
#include "app/WindowLayout.h"

#include <QtGlobal>

namespace WindowLayout {

QRect FirstStartGeometry(const QRect& available)
{
    const int width = qRound(available.width() * ScreenShare);
    const int height = qRound(available.height() * ScreenShare);
    QRect geometry(0, 0, width, height);
    geometry.moveCenter(available.center());
    return geometry;
}

QList<int> SplitterSizes(int width, int paneMinimum)
{
    // The width limit wins over the minimum: width 300 with minimum 400 gives {0, 300}.
    const int pane = qMin(width, qMax(paneMinimum, int(width * CommandsPaneShare)));
    return {width - pane, pane};
}

int SideDockWidth(int windowWidth, int otherPaneWidth, int frameWidth, int wish)
{
    const int spare = windowWidth - int(windowWidth * LogLeastShare + 0.5) - otherPaneWidth - frameWidth;
    // Too little space makes spare negative, which becomes 0.
    return qMax(0, qMin(wish, spare));
}

bool SideDockFits(int windowWidth, int paneMinimum, int frameWidth, int dockMinimum)
{
    // With the minimum as the wish, the result reaches it only if the spare width does.
    return SideDockWidth(windowWidth, paneMinimum, frameWidth, dockMinimum) >= dockMinimum;
}

int BottomDockGrowth(int windowHeight, int areaHeight, int wish)
{
    const int height = qMin(wish, int(windowHeight * BottomDockMostShare));
    return height > areaHeight ? height : 0;
}

void RaisedBottomDocks::Raised(const QObject* dock, int areaHeightBefore)
{
    // A dock already listed keeps its first height and its place.
    for (const auto& entry : qAsConst(raised)) {
        if (entry.first == dock)
            return;
    }
    raised.append({dock, areaHeightBefore});
}

// Goes back from the dock raised last and stops at the first open one. A raised at 100, then B at
// 200: both closed gives 100, only A closed gives 0.
int RaisedBottomDocks::Closed(const std::function<bool(const QObject*)>& isOpen)
{
    int height = 0;
    while (!raised.isEmpty() && !isOpen(raised.last().first))
        height = raised.takeLast().second;
    return height;
}

} // namespace WindowLayout
