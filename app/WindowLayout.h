#pragma once

#include <QList>
#include <QPair>
#include <QRect>

#include <functional>

class QObject;

// Where the main window and its panes lie when nothing is stored for them: the window takes most of the
// screen it starts on and the log most of the window, so that a new user sees a readable live log; the
// bottom docks start at their least height. The stored window geometry wins once there is one; the panes
// start this way on every start.
namespace WindowLayout {

// Share of the screen's available area the window takes on a first start.
constexpr double ScreenShare = 0.9;
// The Commands pane starts with this share of the splitter (or its minimum width, when that is more);
// the log takes the rest, so that its columns up to the timestamp fit on a screen 1366 px wide.
constexpr double CommandsPaneShare = 0.3;
// The log keeps at least this share of the window's width whatever docks are open beside it.
constexpr double LogLeastShare = 0.5;
// The most of the window's height a bottom dock brought up asks for.
constexpr double BottomDockMostShare = 0.55;

// The window's geometry on a first start: ScreenShare of the available area, centred on it.
QRect FirstStartGeometry(const QRect& available);

// The splitter's pane widths (log, Commands pane) for a splitter of the given width: the pane gets
// CommandsPaneShare, but never less than its minimum; the log takes the rest.
QList<int> SplitterSizes(int width, int paneMinimum);

// The width a dock beside the log may start with, so that the log keeps LogLeastShare of the window:
// what the window can spare after the log's share, the other pane and the frame, at most the dock's wish.
int SideDockWidth(int windowWidth, int otherPaneWidth, int frameWidth, int wish);

// Whether a dock of the given wish fits beside the log at the left with the Commands pane at its minimum,
// leaving the log LogLeastShare of the window; where it does not, it joins the bottom docks' tabs.
bool SideDockFits(int windowWidth, int paneMinimum, int frameWidth, int dockMinimum);

// The height the bottom dock area grows to for a dock brought to its front: the dock's wish, at most
// BottomDockMostShare of the window; an area already higher keeps its height (0: nothing to do).
int BottomDockGrowth(int windowHeight, int areaHeight, int wish);

// The bottom docks brought up through their buttons, in the order they came up, each with the height the
// bottom area had before it came up: docks opened and closed again leave the log the rows it had. A dock
// that closes while one brought up after it is still open gives nothing back until that one closes too.
class RaisedBottomDocks
{
public:
    // A dock came up over an area of the given height (0: none was shown). A dock listed already keeps
    // its place and the height it first came up over.
    void Raised(const QObject* dock, int areaHeightBefore);
    // After a dock has closed: the docks at the end of the list that are no longer open are let go, and
    // the area goes back to the height before the earliest of them came up (0: nothing to give back).
    int Closed(const std::function<bool(const QObject*)>& isOpen);
    int Count() const { return raised.size(); }

private:
    QList<QPair<const QObject*, int>> raised;
};

} // namespace WindowLayout
