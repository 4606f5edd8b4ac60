// The main window on a real X display at the size the wrapper gives the screen, as a new user meets it:
// fresh settings, one provider selected and connected, decoded telegrams in the log. Geometry that
// offscreen runs cannot see is checked here: the window fits the screen, the log keeps its share, the log
// and the Commands list show their rows on a first start and keep them when docks open and close, no
// tool bar hides controls behind its overflow button, the columns show their texts, every dock and
// tool window opened through its action is usable, and the program has no stray top-level window.
// Nothing here assumes a font: rows are counted whole, controls are compared by their whole rectangles.

#include "tests/AnalyzerIdentity.h"
#include "tests/app/TestProviderKind.h"
#include "tests/screen/DemoTraffic.h"

#include "app/FindToolBar.h"
#include "app/Orbelle.h"
#include "app/ReceivePath.h"
#include "bus/PebraData.h"
#include "bus/ProviderConfiguration.h"
#include "bus/ProviderSpecificEntries.h"
#include "bus/SelectMenuButton.h"
#include "log/DaliItemModel.h"
#include "scripting/ScriptEditor.h"
#include "telegram/ApplicationSettings.h"
#include "telegram/DaliLogEntry.h"
#include "telegram/DaliTextEntry.h"
#include "telegram/IconProvider.h"
#include "tools/DaliCommandDefinitionsDockWidget.h"
#include "tools/DaliHistoryGraphDockWidget.h"
#include "tools/DaliHistoryGraphWidget.h"
#include "tools/DaliManchesterAnalyseWidget.h"
#include "tools/DaliMemoryBanksWindow.h"
#include "tools/DaliTelegramDetailsDockWidget.h"
#include "app/ProviderConfigurationUi.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// What a modal dialog looked like while it was up on the screen.
struct DialogLook
{
    bool seen = false;
    QString title;
    QRect frame;
    QSize size;
    QSize minimum;
    // Whether the display showed the dialog as the dialog draws itself.
    bool onScreen = false;
};

// Whether most sampled pixels of the display's picture are those of the widget's own picture.
bool LooksAlike(const QImage& shown, const QImage& own)
{
    const QImage a = shown.convertToFormat(QImage::Format_RGB32);
    const QImage b = own.convertToFormat(QImage::Format_RGB32);
    const int width = qMin(a.width(), b.width());
    const int height = qMin(a.height(), b.height());
    int same = 0;
    int samples = 0;
    for (int y = 0; y < height; y += 7) {
        for (int x = 0; x < width; x += 7) {
            ++samples;
            same += a.pixel(x, y) == b.pixel(x, y) ? 1 : 0;
        }
    }
    return samples > 0 && same * 10 >= samples * 9;
}

// Runs open, which shows a modal dialog, and closes that dialog once it is exposed on the display.
DialogLook LookAtDialog(const std::function<void()>& open)
{
    DialogLook look;
    QTimer probe;
    probe.setInterval(20);
    QElapsedTimer exposed;
    QObject::connect(&probe, &QTimer::timeout, [&look, &exposed] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->windowHandle() || !modal->windowHandle()->isExposed() || look.seen)
            return;
        // The display shows the dialog once it has painted and its picture has reached the server.
        if (!exposed.isValid())
            exposed.start();
        const QRect inside(modal->mapToGlobal(QPoint(0, 0)), modal->size());
        const QImage shown = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, inside.x(), inside.y(), inside.width(), inside.height())
                                 .toImage();
        look.onScreen = LooksAlike(shown, modal->grab().toImage());
        if (!look.onScreen && exposed.elapsed() < 5000)
            return;
        look.seen = true;
        look.title = modal->windowTitle();
        look.frame = modal->frameGeometry();
        look.size = modal->size();
        look.minimum = modal->minimumSizeHint();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    probe.start();
    open();
    return look;
}

// The tool bar's overflow button, which Qt shows when the bar's entries do not fit.
bool ShowsOverflow(const QToolBar* bar)
{
    const auto buttons = bar->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    for (const QToolButton* button : buttons) {
        if (button->isVisible())
            return true;
    }
    return false;
}

// The width the view's cell gives its text: the cell less the icon and the margins the style keeps.
int TextRoom(const QTableView* view, int column, bool withIcon)
{
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const int icon = withIcon ? IconProvider::Instance().IconSize().width() + 2 * margin : 0;
    return view->columnWidth(column) - icon - 2 * margin;
}

// The width a line edit shows its text in: its contents less the text margins and the 2 px it keeps.
int LineEditRoom(const QLineEdit* field)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->contentsRect();
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    option.features = QStyleOptionFrame::None;
    const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    const QMargins margins = field->textMargins();
    return contents.width() - margins.left() - margins.right() - 2 * 2;
}

std::unique_ptr<DaliLogEntry> Telegram(quint8 address, quint8 opcode, int settling)
{
    auto entry =
        std::make_unique<ProviderSpecificDaliCommandEntry<PebraData>>(address, opcode, QDateTime::currentDateTime());
    entry->data.SetSettlingTime(settling);
    return entry;
}

std::unique_ptr<DaliLogEntry> EDaliTelegram(quint8 address, quint8 opcode, quint8 classByte, int settling)
{
    auto entry = std::make_unique<ProviderSpecificDaliCommandEntry<PebraData>>(address, opcode, classByte,
                                                                              QDateTime::currentDateTime());
    entry->data.SetSettlingTime(settling);
    return entry;
}

// The controls of a send tab that the user works: buttons, fields, boxes and the slider.
QList<QWidget*> SendControls(QWidget* tab)
{
    QList<QWidget*> controls;
    const QList<QWidget*> children = tab->findChildren<QWidget*>();
    for (QWidget* control : children) {
        const bool sends = qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control)
            || qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<QSlider*>(control);
        if (sends && control->isVisibleTo(tab) && !control->objectName().isEmpty())
            controls << control;
    }
    return controls;
}

// The rows of the view that lie whole in the part of its viewport the screen shows.
int WholeRowsShown(const QTableView* view)
{
    const QRect shown = view->viewport()->visibleRegion().boundingRect();
    int rows = 0;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const int top = view->rowViewportPosition(row);
        if (top >= shown.top() && top + view->rowHeight(row) - 1 <= shown.bottom())
            ++rows;
    }
    return rows;
}

// The width a combo box shows its current text in: its edit field as the style lays it out.
int ComboTextRoom(const QComboBox* box)
{
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.frame = box->hasFrame();
    option.iconSize = box->iconSize();
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    return field.width();
}

// Whether the tab bar shows every tab at its full size: none cut by the bar's edge or shrunk below what
// its text needs, and no scroll arrows.
QString CutTabs(const QTabBar* bar)
{
    QStringList cut;
    const QList<QToolButton*> arrows = bar->findChildren<QToolButton*>();
    for (const QToolButton* arrow : arrows) {
        if (arrow->isVisible())
            cut << QStringLiteral("scroll arrow %1").arg(arrow->objectName());
    }
    // A tab's text with the room the style keeps beside it, as the bar sizes an unelided tab.
    const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
    for (int tab = 0; tab < bar->count(); ++tab) {
        const QRect place = bar->tabRect(tab);
        const int need = bar->fontMetrics().horizontalAdvance(bar->tabText(tab)) + space;
        if (!bar->rect().contains(place) || place.width() < need)
            cut << QStringLiteral("%1 in %2 px of %3").arg(bar->tabText(tab)).arg(place.width()).arg(need);
    }
    if (bar->width() < bar->sizeHint().width())
        cut << QStringLiteral("bar %1 px of %2").arg(bar->width()).arg(bar->sizeHint().width());
    return cut.join(QStringLiteral(", "));
}

} // namespace

class TestMainWindowLayout : public QObject
{
    Q_OBJECT

    std::unique_ptr<Orbelle> window;
    QRect screen;
    // Parts of the Commands pane, found once the window is up.
    QTableView* list = nullptr;
    QTabWidget* tabs = nullptr;
    QScrollArea* description = nullptr;
    QScrollArea* scroller = nullptr;

    // The whole rows the log's height holds; its rows have the height of the view's default.
    int LogRowsRoom() const
    {
        const QTableView* table = window->TableView();
        return table->viewport()->height() / table->verticalHeader()->defaultSectionSize();
    }

    // Whether the log and the Commands pane have taken the height the bottom dock (the details dock
    // unless another is given) leaves them: a dock that has just grown lies over the status bar until the
    // window's layout follows.
    bool PanesSettled(const QWidget* bottomDock = nullptr) const
    {
        const QWidget* details = bottomDock ? bottomDock : window->TelegramDetailsDock();
        const auto bottom = [this](const QWidget* widget) {
            return widget->mapTo(window.get(), QPoint(0, widget->height())).y();
        };
        const int top = details->mapTo(window.get(), QPoint(0, 0)).y();
        const int spare = window->QMainWindow::centralWidget()->layout()->contentsMargins().bottom()
            + window->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent) + 2;
        return details->isVisible() && bottom(details) <= static_cast<QMainWindow*>(window.get())->statusBar()->y()
            && bottom(window->TableView()) <= top && bottom(window->TableView()) >= top - spare
            && bottom(window->DefinitionsDock()) == bottom(window->TableView());
    }

    QString Measured() const
    {
        return QStringLiteral("Commands list %1 whole rows (%2 px, pane %3 px), log %4 rows (%5 px), details %6 px")
            .arg(WholeRowsShown(list))
            .arg(list->height())
            .arg(scroller->viewport()->height())
            .arg(LogRowsRoom())
            .arg(window->TableView()->viewport()->height())
            .arg(window->TelegramDetailsDock()->height());
    }

    // Whether the control lies whole in the part of the Commands pane on screen.
    bool InView(const QWidget* control) const
    {
        const QRect place(control->mapTo(scroller->viewport(), QPoint(0, 0)), control->size());
        return scroller->viewport()->rect().contains(place);
    }

    // Every send control of every tab, scrolled to by its whole rectangle and a margin: Qt's
    // ensureWidgetVisible brings only the cursor of a line edit into view, which depends on the font.
    void EverySendControlReached()
    {
        const int margin = 2;
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            for (QWidget* control : SendControls(tabs->widget(tab))) {
                const QRect place(control->mapTo(scroller->widget(), QPoint(0, 0)), control->size());
                scroller->ensureVisible(place.center().x(), place.center().y(), place.width() / 2 + margin,
                                        place.height() / 2 + margin);
                QTRY_VERIFY2(InView(control), qPrintable(Describe(control)));
            }
        }
        tabs->setCurrentIndex(0);
    }

    // Visible top-level widgets other than the window and modal dialogs: a dock's inner window that
    // kept its window flag would be one.
    QStringList StrayWindows() const
    {
        QStringList stray;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget == window.get() || !widget->isVisible() || qobject_cast<QDialog*>(widget))
                continue;
            if (auto* dock = qobject_cast<QDockWidget*>(widget); dock && dock->isFloating())
                continue;
            if (widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip)
                continue;
            stray << QStringLiteral("%1 %2").arg(QLatin1String(widget->metaObject()->className()),
                                                 widget->objectName());
        }
        return stray;
    }

    int LogWidth() const { return window->TableView()->width(); }

    // The dock comes up through its tool-bar button as a user's click brings it.
    void OpenThroughItsButton(QAction* action, QDockWidget* dock)
    {
        QWidget* button = window->MainToolBar()->widgetForAction(action);
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(dock->isVisible() && !dock->visibleRegion().isEmpty());
        // The layout settles after the dock is shown; the window stays within the screen meanwhile.
        QTRY_VERIFY2(window->frameGeometry().bottom() <= screen.bottom(), qPrintable(Describe(dock)));
    }

    QString Describe(const QWidget* widget) const
    {
        const QRect r = widget->geometry();
        const QRect w = window->geometry();
        return QStringLiteral("%1 at %2x%3+%4+%5 in a window of %6x%7, log %8 px")
            .arg(widget->objectName())
            .arg(r.width())
            .arg(r.height())
            .arg(r.x())
            .arg(r.y())
            .arg(w.width())
            .arg(w.height())
            .arg(LogWidth());
    }

    // As a user closes a dock through its button: a dock behind another tab comes to the front first.
    void CloseDock(QAction* action, QDockWidget* dock)
    {
        QWidget* button = window->MainToolBar()->widgetForAction(action);
        if (!dock->isHidden() && !action->isChecked())
            QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(action->isChecked());
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(dock->isHidden());
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        UseAnalyzerIdentity();
        QSettings& settings = ApplicationSettings();
        settings.clear();
        settings.setValue(QStringLiteral("ProviderConfiguration/SelectedProviderName"), QStringLiteral("A"));
        settings.setValue(QStringLiteral("ProviderConfiguration/AutoConnect"), true);
        screen = QGuiApplication::primaryScreen()->availableGeometry();
        qInfo("screen %dx%d", screen.width(), screen.height());
    }

    void cleanupTestCase() { window.reset(); }

    // A first start: the window fits the screen and the change log comes up over it once it shows the log.
    void firstStartShowsTheWindowThenTheChangeLog()
    {
        window = std::make_unique<Orbelle>(TestKinds({QStringLiteral("A")}));
        QVERIFY(window->isHidden());
        bool windowUnderIt = false;
        QTimer probe;
        probe.setInterval(5);
        connect(&probe, &QTimer::timeout, this, [this, &windowUnderIt] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->windowTitle() == QLatin1String("Tarvex ChangeLog") && !windowUnderIt) {
                windowUnderIt = window->isVisible() && window->windowHandle()->isExposed()
                    && window->IsInitialized() && modal->parentWidget() == window.get();
            }
        });
        probe.start();
        const DialogLook look = LookAtDialog([this] {
            window->show();
            QSignalSpy initialized(window.get(), &Orbelle::Initialized);
            QVERIFY(window->IsInitialized() || initialized.wait(30000));
            // The change log runs its own event loop; LookAtDialog closes it.
            QTRY_VERIFY(ApplicationSettings().contains(QStringLiteral("LastStartedVersion")));
        });
        QVERIFY(look.seen);
        QCOMPARE(look.title, QStringLiteral("Tarvex ChangeLog"));
        QVERIFY2(look.onScreen, "the change log never showed on the display");
        QVERIFY(windowUnderIt);
        QVERIFY2(screen.contains(look.frame), qPrintable(look.title));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        const QRect frame = window->frameGeometry();
        QVERIFY2(screen.contains(frame), qPrintable(Describe(window.get())));
        QVERIFY(frame.width() >= screen.width() * 0.85 && frame.width() <= screen.width() * 0.95);
        QVERIFY(frame.height() >= screen.height() * 0.85 && frame.height() <= screen.height() * 0.95);
        QVERIFY(qAbs(frame.center().x() - screen.center().x()) <= 2);
        QTRY_COMPARE(window->Configuration()->SingleProvider()->GetConnectionStatus(), DaliProvider::Connected);
        QCOMPARE(StrayWindows(), QStringList());

        DaliCommandDefinitionsDockWidget* pane = window->DefinitionsDock();
        list = pane->findChild<QTableView*>(QStringLiteral("definitionListView"));
        tabs = pane->findChild<QTabWidget*>(QStringLiteral("sendTabWidget"));
        description = pane->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
        scroller = pane->findChild<QScrollArea*>(QStringLiteral("paneScrollArea"));
        QVERIFY(list && tabs && description && scroller);
    }

    void logTakesMostOfTheWidth()
    {
        QVERIFY(window);
        const QList<int> sizes = window->Splitter()->sizes();
        QVERIFY(window->DefinitionsDock()->isVisible());
        const int total = sizes.value(0) + sizes.value(1);
        QVERIFY2(sizes.value(0) >= total * 0.6, qPrintable(QStringLiteral("log %1 of %2").arg(sizes.value(0)).arg(total)));
        QVERIFY(sizes.value(1) <= total * 0.4);
        QVERIFY(sizes.value(1) >= window->DefinitionsDock()->minimumWidth());
        // The user can still drag the splitter.
        window->Splitter()->setSizes({total / 2, total - total / 2});
        QTRY_COMPARE(window->Splitter()->sizes().value(0), total / 2);
        window->Splitter()->setSizes(sizes);
    }

    // The first start as a user meets it, nothing selected: the details dock at its least height, the
    // Commands list with its rows above a send tab that is whole without scrolling the pane, and the log
    // with its rows. A selected command keeps a few list rows. The Script editor and the memory banks,
    // opened and closed again, give the height back.
    void firstStartGivesTheLogAndTheListTheirRows()
    {
        QVERIFY(window && list);
        const bool wide = screen.height() >= 1000;
        const int leastListRows = wide ? 14 : 8;
        const int leastSelectedRows = wide ? 10 : 4;
        const int leastLogRows = wide ? 36 : 18;
        DaliTelegramDetailsDockWidget* details = window->TelegramDetailsDock();
        QVERIFY(!details->isHidden() && window->TelegramDetailsAction()->isChecked());
        QVERIFY(!details->ShownEntry());
        list->setCurrentIndex(QModelIndex());
        QTRY_VERIFY2(description->isHidden() && details->height() == details->minimumHeight() && PanesSettled(),
                     qPrintable(Measured()));
        QCOMPARE(details->minimumHeight(), 128);
        // No blank band of the hidden description between the list and the send tabs.
        QWidget* contents = scroller->widget();
        QVERIFY(tabs->mapTo(contents, QPoint(0, 0)).y() - list->mapTo(contents, QPoint(0, list->height())).y()
                <= contents->layout()->spacing());
        qInfo("first start: %s", qPrintable(Measured()));
        QVERIFY2(WholeRowsShown(list) >= leastListRows && LogRowsRoom() >= leastLogRows, qPrintable(Measured()));
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            QTRY_COMPARE(scroller->verticalScrollBar()->maximum(), 0);
            for (QWidget* control : SendControls(tabs->widget(tab)))
                QVERIFY2(InView(control), qPrintable(Describe(control)));
            QVERIFY2(WholeRowsShown(list) >= leastListRows, qPrintable(Measured()));
        }
        tabs->setCurrentIndex(0);
        const int firstRows = WholeRowsShown(list);

        // A selected command shows its description between the list and the tabs, and takes it along.
        list->setCurrentIndex(list->model()->index(1, 0));
        QTRY_VERIFY(description->isVisible() && description->height() > 0);
        QTRY_VERIFY2(WholeRowsShown(list) >= leastSelectedRows, qPrintable(Measured()));
        qInfo("a command selected: %s, description %d px", qPrintable(Measured()), description->height());
        EverySendControlReached();
        if (QTest::currentTestFailed())
            return;
        list->setCurrentIndex(QModelIndex());
        QTRY_VERIFY2(description->isHidden() && WholeRowsShown(list) == firstRows, qPrintable(Measured()));

        const int logRows = LogRowsRoom();
        const int listRows = WholeRowsShown(list);
        const int detailsHeight = details->height();
        const auto asBefore = [&] {
            return PanesSettled() && LogRowsRoom() >= logRows && WholeRowsShown(list) >= listRows
                && details->height() == detailsHeight;
        };
        const QString before = QStringLiteral("before: log %1, list %2, details %3 px; now ")
                                   .arg(logRows)
                                   .arg(listRows)
                                   .arg(detailsHeight);
        OpenThroughItsButton(window->ScriptEditorAction(), window->ScriptEditorDock());
        CloseDock(window->ScriptEditorAction(), window->ScriptEditorDock());
        OpenThroughItsButton(window->MemoryBanksAction(), window->MemoryBanksWindow());
        CloseDock(window->MemoryBanksAction(), window->MemoryBanksWindow());
        QTRY_VERIFY2(asBefore(), qPrintable(before + Measured()));
        qInfo("after the script editor and the memory banks: %s", qPrintable(Measured()));
        // Both open at once and closed in the order they came up.
        OpenThroughItsButton(window->MemoryBanksAction(), window->MemoryBanksWindow());
        OpenThroughItsButton(window->ScriptEditorAction(), window->ScriptEditorDock());
        CloseDock(window->MemoryBanksAction(), window->MemoryBanksWindow());
        CloseDock(window->ScriptEditorAction(), window->ScriptEditorDock());
        QTRY_VERIFY2(asBefore(), qPrintable(before + Measured()));
        QVERIFY(window->TelegramDetailsAction()->isChecked());
    }

    // The three send tabs read whole on the tab bar, with no scroll arrows, beside the list's rows above.
    void sendTabsReadWhole()
    {
        QVERIFY(window && tabs);
        QTabBar* bar = tabs->tabBar();
        QCOMPARE(bar->count(), 3);
        qInfo("send tabs need %d px, the bar has %d px in a pane of %d px", bar->sizeHint().width(), bar->width(),
              window->DefinitionsDock()->width());
        QVERIFY2(CutTabs(bar).isEmpty(), qPrintable(CutTabs(bar)));
        QVERIFY(tabs->rect().contains(QRect(bar->mapTo(tabs, QPoint(0, 0)), bar->size())));
    }

    void toolBarsShowEveryControl()
    {
        QVERIFY(window);
        // The USB interface's firmware button at its longest text beside the provider's own controls.
        QAction* firmware = window->ProviderToolBar()->addAction(
            IconProvider::Instance().Icon(QStringLiteral(":/Icons/InterfaceFirmwareNotUpToDate")),
            QStringLiteral("V255.255.65535 eD"));
        qobject_cast<QToolButton*>(window->ProviderToolBar()->widgetForAction(firmware))
            ->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        QTRY_VERIFY(window->ProviderToolBar()->widgetForAction(firmware)->isVisible());
        SelectMenuButton* timestamp = window->TimestampButton();
        for (int mode : {int(DaliItemModel::Timestamp), int(DaliItemModel::DeltaTime), int(DaliItemModel::SettlingTime)}) {
            timestamp->SelectValue(mode);
            QTRY_VERIFY2(!ShowsOverflow(window->MainToolBar()), "main tool bar");
            QVERIFY2(!ShowsOverflow(window->ProviderToolBar()), "provider tool bar");
        }
        const QList<QToolBar*> bars = window->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly);
        for (QToolBar* bar : bars) {
            if (bar->isVisible())
                QVERIFY2(!ShowsOverflow(bar), qPrintable(bar->windowTitle()));
        }
        // The provider's controls and About are on screen inside the window.
        const QRect inside = window->rect();
        for (QToolBar* bar : bars) {
            if (!bar->isVisible())
                continue;
            for (QAction* action : bar->actions()) {
                QWidget* widget = bar->widgetForAction(action);
                if (!widget || !action->isVisible() || action->isSeparator())
                    continue;
                const QRect place(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
                QVERIFY2(widget->isVisible() && inside.contains(place),
                         qPrintable(bar->windowTitle() + QLatin1String(": ") + action->text()));
            }
        }
        QVERIFY(window->ProviderToolBar()->isVisible());
        window->ProviderToolBar()->removeAction(firmware);
        delete firmware;

        QTest::mouseClick(window->MainToolBar()->widgetForAction(window->FindToggleAction()), Qt::LeftButton);
        QTRY_VERIFY(window->FindBar()->isVisible());
        QTRY_VERIFY(!ShowsOverflow(window->FindBar()));
        QVERIFY(window->FindBar()->geometry().right() <= window->width());
        // The find text has room for a command name of 15 characters; a button that gave up its text for
        // it names itself in its tooltip.
        QLineEdit* findText = window->FindBar()->FindText();
        const QString name = QStringLiteral("QUERY GEAR TYPE");
        QCOMPARE(name.size(), FindToolBar::FindTextCharacters);
        QVERIFY2(findText->isVisible() && LineEditRoom(findText) >= findText->fontMetrics().horizontalAdvance(name),
                 qPrintable(QStringLiteral("find text %1 px, room %2 px").arg(findText->width()).arg(LineEditRoom(findText))));
        for (QToolButton* button : window->FindBar()->LabelledButtons()) {
            QVERIFY(button->isVisible());
            const QString text = button->defaultAction() ? button->defaultAction()->text() : button->text();
            if (button->toolButtonStyle() == Qt::ToolButtonIconOnly)
                QVERIFY2(button->toolTip().startsWith(text + QLatin1Char('\n')), qPrintable(button->toolTip()));
            else
                QVERIFY2(!button->toolTip().startsWith(text + QLatin1Char('\n')), qPrintable(button->toolTip()));
        }
        QVERIFY(window->frameGeometry().bottom() <= screen.bottom());
        QTest::mouseClick(window->MainToolBar()->widgetForAction(window->FindToggleAction()), Qt::LeftButton);
        QTRY_VERIFY(!window->FindBar()->isVisible());
    }

    // A first start with the demo's traffic: every Entry, Address, Name and Timestamp cell shows its text
    // whole in its column, Entry, Address and Name inside the log; at 1920 the columns through Timestamp
    // lie in the log too.
    void columnsShowTheirTexts()
    {
        QVERIFY(window);
        QTableView* table = window->TableView();
        QAbstractItemModel* log = table->model();
        QCOMPARE(log->rowCount(), 0);
        QSignalSpy flushed(window->Receiver(), &ReceivePath::flushFinished);
        // The first entry is shown at once, the rest of the burst in one batch, as the traffic comes.
        for (auto& entry : DemoTraffic(400))
            window->Receiver()->Receive(std::move(entry));
        // eDALI rows of the wider address forms: short address 32 and type 255 of class 15.
        window->Receiver()->Receive(EDaliTelegram(2 * 32 + 1, 0x05, 0x0F, 2500));
        window->Receiver()->Receive(EDaliTelegram(0xFF, 0x05, 0x1F, 2500));
        window->Receiver()->Flush();
        QVERIFY(flushed.count() >= 2);
        QVERIFY(log->rowCount() > table->rowAt(table->viewport()->height() - 1));
        // As the user sees the log: with its row numbers and its scroll bar.
        QTRY_VERIFY(table->verticalHeader()->width() > 0 && table->verticalScrollBar()->isVisible());
        const QFontMetrics metrics(table->font());
        const int logRight = table->viewport()->width();
        const int columns[] = {DaliEntryColumn::Entry, DaliEntryColumn::Address, DaliEntryColumn::Name,
                               DaliEntryColumn::Timestamp};
        // What each column's texts need, and the cells that do not get it: the screens the rows make
        // one after the other.
        QMap<int, int> need;
        QStringList cut;
        int timestampRight = 0;
        for (int row = 0; row < log->rowCount(); ++row) {
            for (int column : columns) {
                const QModelIndex index = log->index(row, column);
                const QString text = index.data(Qt::DisplayRole).toString();
                const bool icon = !index.data(Qt::DecorationRole).isNull();
                const int room = TextRoom(table, column, icon);
                const int advance = metrics.horizontalAdvance(text);
                need[column] = qMax(need[column], advance + table->columnWidth(column) - room);
                if (advance > room)
                    cut << QStringLiteral("row %1: %2 in %3 px").arg(row).arg(text).arg(table->columnWidth(column));
                // Its text ends inside the log. Below 1920 the names the demo shows take room that the
                // Timestamp column keeps for its longer texts, and the log scrolls sideways to them.
                const int textRight = table->columnViewportPosition(column) + table->columnWidth(column) - room + advance;
                if (column == DaliEntryColumn::Timestamp)
                    timestampRight = qMax(timestampRight, textRight);
                if (textRight > logRight && (column != DaliEntryColumn::Timestamp || screen.width() >= 1920))
                    cut << QStringLiteral("row %1: %2 ends at %3 of %4 px").arg(row).arg(text).arg(textRight).arg(logRight);
            }
        }
        QStringList widths;
        for (int column = 0; column <= DaliEntryColumn::Timestamp; ++column) {
            widths << QStringLiteral("%1 %2 px%3")
                          .arg(log->headerData(column, Qt::Horizontal).toString())
                          .arg(table->columnWidth(column))
                          .arg(need.contains(column) ? QStringLiteral(" (needs %1)").arg(need[column]) : QString());
        }
        const int right = table->columnViewportPosition(DaliEntryColumn::Timestamp)
            + table->columnWidth(DaliEntryColumn::Timestamp);
        qInfo("log %d px, %d rows: %s; the Timestamp column ends at %d px, its texts at %d px", logRight,
              log->rowCount(), qPrintable(widths.join(", ")), right, timestampRight);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.mid(0, 10).join(QLatin1String("; "))));
        QCOMPARE(log->index(log->rowCount() - 2, DaliEntryColumn::Address).data().toString(), QStringLiteral("32 C15"));
        QCOMPARE(log->index(log->rowCount() - 1, DaliEntryColumn::Address).data().toString(), QStringLiteral("T255 C15"));
        if (screen.width() >= 1920)
            QVERIFY2(right <= logRight, qPrintable(QStringLiteral("timestamp ends at %1 of %2").arg(right).arg(logRight)));

        // Widths stay once the screen is full, and a column the user resized keeps the user's width.
        const int name = table->columnWidth(DaliEntryColumn::Name);
        table->horizontalHeader()->resizeSection(DaliEntryColumn::Line, 90);
        for (int k = 0; k < 5; ++k)
            window->Receiver()->Receive(Telegram(0xFF, 0x20, 0));
        QVERIFY(flushed.wait(10000));
        QCOMPARE(table->columnWidth(DaliEntryColumn::Name), name);
        QCOMPARE(table->columnWidth(DaliEntryColumn::Line), 90);
    }

    // A telegram with bit timings grows the details dock once, to the height at which its diagram shows
    // every text; the log and the Commands pane keep rows, and every send control stays within reach.
    void detailsGrowForATelegram()
    {
        QVERIFY(window && list);
        DaliTelegramDetailsDockWidget* details = window->TelegramDetailsDock();
        QTableView* table = window->TableView();
        QVERIFY(table->model()->rowCount() >= 2);
        QVERIFY(details->isVisible() && !details->ShownEntry());
        const int before = details->height();
        table->setCurrentIndex(table->model()->index(0, DaliEntryColumn::Name));
        QTRY_VERIFY(details->ShownEntry());
        const int diagramLeast = details->Diagram()->minimumSizeHint().height();
        QTRY_VERIFY2(details->Diagram()->height() >= diagramLeast && PanesSettled(),
                     qPrintable(QStringLiteral("diagram %1 of %2 px; %3").arg(details->Diagram()->height())
                                    .arg(diagramLeast).arg(Measured())));
        const int grown = details->height();
        QVERIFY(grown > before);
        qInfo("a telegram selected: %s, diagram %d px", qPrintable(Measured()), details->Diagram()->height());
        QVERIFY2(LogRowsRoom() >= (screen.height() >= 1000 ? 36 : 18), qPrintable(Measured()));
        QVERIFY2(WholeRowsShown(list) >= 4, qPrintable(Measured()));
        // Another telegram, and then a row of no telegram: the dock stays as it is.
        const DaliCommandEntry* first = details->ShownEntry();
        table->setCurrentIndex(table->model()->index(1, DaliEntryColumn::Name));
        QTRY_VERIFY(details->ShownEntry() && details->ShownEntry() != first);
        QSignalSpy flushed(window->Receiver(), &ReceivePath::flushFinished);
        window->Receiver()->Receive(std::make_unique<DaliTextEntry>(QDateTime::currentDateTime(),
                                                                    DaliTextSeverity::Information,
                                                                    QStringLiteral("no telegram")));
        QVERIFY(flushed.wait(10000));
        table->setCurrentIndex(table->model()->index(table->model()->rowCount() - 1, DaliEntryColumn::Name));
        QTRY_VERIFY(!details->ShownEntry());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(PanesSettled());
        QCOMPARE(details->height(), grown);

        list->setCurrentIndex(list->model()->index(1, 0));
        QTRY_VERIFY(description->isVisible());
        qInfo("and a command selected: %s", qPrintable(Measured()));
        EverySendControlReached();
        if (QTest::currentTestFailed())
            return;
        list->setCurrentIndex(QModelIndex());
        QTRY_VERIFY(description->isHidden());
    }

    // Closed and opened again through its button, the details dock comes back at the height it had,
    // with a telegram's diagram and without one, as often as the user does it.
    void detailsReopenAtTheirHeight()
    {
        QVERIFY(window);
        DaliTelegramDetailsDockWidget* details = window->TelegramDetailsDock();
        QTableView* table = window->TableView();
        QAction* action = window->TelegramDetailsAction();
        table->setCurrentIndex(table->model()->index(0, DaliEntryColumn::Name));
        QTRY_VERIFY(details->ShownEntry() && details->Diagram()->isVisible());
        QTRY_VERIFY2(PanesSettled() && details->height() == details->minimumHeight(), qPrintable(Measured()));
        const int withDiagram = details->height();
        const int logRows = LogRowsRoom();
        for (int round = 1; round <= 2; ++round) {
            CloseDock(action, details);
            OpenThroughItsButton(action, details);
            QTRY_VERIFY2(PanesSettled() && details->height() == withDiagram && LogRowsRoom() == logRows,
                         qPrintable(QStringLiteral("round %1, first open %2 px: %3").arg(round).arg(withDiagram).arg(Measured())));
        }
        qInfo("details with a telegram: %d px, reopened %d px, diagram %d px", withDiagram, details->height(),
              details->Diagram()->height());

        // Without a telegram it keeps the height the diagram gave it, closed and opened again too.
        table->setCurrentIndex(table->model()->index(table->model()->rowCount() - 1, DaliEntryColumn::Name));
        QTRY_VERIFY(!details->ShownEntry() && details->Diagram()->isHidden());
        for (int round = 1; round <= 2; ++round) {
            CloseDock(action, details);
            OpenThroughItsButton(action, details);
            QTRY_VERIFY2(PanesSettled() && details->height() == withDiagram && LogRowsRoom() == logRows,
                         qPrintable(QStringLiteral("round %1: %2").arg(round).arg(Measured())));
        }
    }

    // Memory banks brought up below the log leave the log its rows and show the definition names and
    // the first rows of a bank's contents without the dock scrolling.
    void memoryBanksLeaveTheLogItsRows()
    {
        QVERIFY(window);
        DaliMemoryBanksWindow* banks = window->MemoryBanksWindow();
        OpenThroughItsButton(window->MemoryBanksAction(), banks);
        // The banks a unit reported; each offers the layouts the definitions have for it.
        banks->BankNumberBox()->addItems({QStringLiteral("0"), QStringLiteral("1")});
        banks->BankNumberBox()->setCurrentIndex(1);
        QComboBox* definitions = banks->DefinitionBox();
        QVERIFY(definitions->count() >= 2);
        QTRY_VERIFY2(banks->widget()->isVisible() && PanesSettled(banks), qPrintable(Describe(banks)));
        QStringList cut;
        int widest = 0;
        for (int item = 0; item < definitions->count(); ++item) {
            const int need = definitions->fontMetrics().horizontalAdvance(definitions->itemText(item));
            widest = qMax(widest, need);
            if (need > ComboTextRoom(definitions))
                cut << definitions->itemText(item);
        }
        qInfo("definition box %d px, text room %d px, its longest name needs %d px", definitions->width(),
              ComboTextRoom(definitions), widest);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));

        QTableWidget* contents = banks->Table();
        auto* area = qobject_cast<QScrollArea*>(banks->widget());
        QVERIFY(area);
        const int rowHeight = contents->verticalHeader()->defaultSectionSize();
        const auto tableRowsInView = [&] {
            const QRect place(contents->viewport()->mapTo(area->viewport(), QPoint(0, 0)), contents->viewport()->size());
            return place.intersected(area->viewport()->rect()).height() / rowHeight;
        };
        const auto measured = [&] {
            return QStringLiteral("dock %1 px, scrolls %2 px, table rows in view %3, log rows %4 (%5 px)")
                .arg(banks->height())
                .arg(area->verticalScrollBar()->maximum())
                .arg(tableRowsInView())
                .arg(LogRowsRoom())
                .arg(window->TableView()->viewport()->height());
        };
        QTRY_VERIFY2(area->verticalScrollBar()->maximum() == 0 && tableRowsInView() >= 6 && LogRowsRoom() >= 10,
                     qPrintable(measured()));
        qInfo("memory banks open: %s", qPrintable(measured()));
        // A read that ended with gaps says so in a line of its own; the rows stay in view.
        MemoryBankRead read;
        read.Append(26, true);
        for (int location = 1; location <= 26; ++location)
            read.Append(0, location > 2 && (location < 11 || location > 18), location <= 2
                            ? MemoryBankRead::Reason::NoAnswer : MemoryBankRead::Reason::Moved);
        read.lastLocation = 26;
        read.rereads = 5;
        QLabel* outcome = banks->ReadOutcomeLabel();
        outcome->setText(DaliMemoryBanksWindow::ReadOutcomeText(read));
        outcome->show();
        QVERIFY(outcome->text().contains(QLatin1String("Locations 11 to 18")));
        QTRY_VERIFY2(outcome->isVisible() && area->verticalScrollBar()->maximum() == 0 && tableRowsInView() >= 6
                         && LogRowsRoom() >= 10,
                     qPrintable(measured()));
        QVERIFY(QRect(QPoint(0, 0), area->viewport()->size())
                    .contains(QRect(outcome->mapTo(area->viewport(), QPoint(0, 0)), outcome->size())));
        outcome->hide();
        CloseDock(window->MemoryBanksAction(), banks);
    }

    void everyDockOpensUsable()
    {
        QVERIFY(window);
        const int least = window->width() / 2;

        OpenThroughItsButton(window->HistoryGraphAction(), window->HistoryGraphDock());
        auto* graph = window->HistoryGraphDock()->findChild<DaliHistoryGraphWidget*>();
        QVERIFY(graph);
        QTRY_VERIFY2(graph->width() >= 400 && graph->height() >= 200, qPrintable(Describe(graph)));
        QVERIFY2(LogWidth() >= least, qPrintable(Describe(window->HistoryGraphDock())));
        CloseDock(window->HistoryGraphAction(), window->HistoryGraphDock());

        // The details dock is open from the start; it comes to the front through its button, here with a
        // telegram to show.
        window->TableView()->setCurrentIndex(window->TableView()->model()->index(0, DaliEntryColumn::Name));
        QTRY_VERIFY(window->TelegramDetailsDock()->ShownEntry());
        if (window->TelegramDetailsAction()->isChecked())
            CloseDock(window->TelegramDetailsAction(), window->TelegramDetailsDock());
        OpenThroughItsButton(window->TelegramDetailsAction(), window->TelegramDetailsDock());
        auto* diagram = window->TelegramDetailsDock()->findChild<DaliManchesterAnalyseWidget*>();
        QVERIFY(diagram);
        QTRY_VERIFY2(diagram->isVisible() && diagram->height() >= 150, qPrintable(Describe(diagram)));
        QVERIFY(LogWidth() >= least);

        OpenThroughItsButton(window->MemoryBanksAction(), window->MemoryBanksWindow());
        QTableWidget* banks = window->MemoryBanksWindow()->Table();
        QTRY_VERIFY(banks->isVisible());
        int columns = 0;
        for (int column = 0; column < banks->columnCount(); ++column)
            columns += banks->columnWidth(column);
        const int rowHeight = banks->verticalHeader()->defaultSectionSize();
        QTRY_VERIFY2(columns <= banks->viewport()->width() && banks->viewport()->height() >= 6 * rowHeight,
                     qPrintable(QStringLiteral("columns %1 in %2, rows of %3 in %4")
                                    .arg(columns)
                                    .arg(banks->viewport()->width())
                                    .arg(rowHeight)
                                    .arg(banks->viewport()->height())));
        QVERIFY2(LogWidth() >= least, qPrintable(Describe(window->MemoryBanksWindow())));
        CloseDock(window->MemoryBanksAction(), window->MemoryBanksWindow());
        QCOMPARE(StrayWindows(), QStringList());
    }

    void scriptEditorTakesTypedScriptsAndRunsThem()
    {
        QVERIFY(window);
        ScriptEditor* editor = window->ScriptEditorDock();
        OpenThroughItsButton(window->ScriptEditorAction(), editor);
        auto* text = editor->findChild<QPlainTextEdit*>(QStringLiteral("scriptContainer"));
        QVERIFY(text);
        QTRY_VERIFY2(text->isVisible() && text->width() >= 300 && text->height() >= 100, qPrintable(Describe(text)));
        QVERIFY(editor->HelpBrowser()->isVisible());
        auto* toolBar = editor->findChild<QToolBar*>(QStringLiteral("scriptToolBar"));
        QVERIFY(toolBar && toolBar->isVisible() && !ShowsOverflow(toolBar));
        QVERIFY2(LogWidth() >= window->width() / 2, qPrintable(Describe(editor)));
        QCOMPARE(StrayWindows(), QStringList());

        text->setFocus();
        text->selectAll();
        QTest::keyClicks(text, QStringLiteral("info(\"typed on screen\");"));
        QCOMPARE(text->toPlainText(), QStringLiteral("info(\"typed on screen\");"));
        QSignalSpy states(editor, &ScriptEditor::stateChanged);
        QWidget* run = toolBar->widgetForAction(editor->RunAction());
        QTest::mouseClick(run, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty() && states.last().at(0).value<ScriptState>() == ScriptFinished,
                                 20000);
        DaliItemModel* log = window->LogModel();
        QTRY_VERIFY(log->rowCount() > 0
                    && log->index(log->rowCount() - 1, DaliEntryColumn::Name).data().toString().contains(
                        QLatin1String("typed on screen")));

        // Floated, it is still a usable window of its own.
        editor->setFloating(true);
        QTRY_VERIFY(editor->isVisible() && editor->windowHandle() && editor->windowHandle()->isExposed());
        QVERIFY2(text->isVisible() && text->width() >= 200 && text->height() >= 100, qPrintable(Describe(text)));
        QVERIFY(toolBar->isVisible());
        editor->setFloating(false);
        CloseDock(window->ScriptEditorAction(), editor);
        QCOMPARE(StrayWindows(), QStringList());
    }

    void dialogsFitTheScreen()
    {
        QVERIFY(window);
        const QList<QPair<QString, std::function<void()>>> dialogs{
            {QStringLiteral("about"), [this] { window->OnShowAboutBox(); }},
            {QStringLiteral("export options"), [this] { window->OnExportOptions(); }},
            {QStringLiteral("log configuration"), [this] { window->OnLogConfigurationDialog(); }},
            {QStringLiteral("rule editor"), [this] { window->OnFilterDialog(); }},
            {QStringLiteral("provider configuration"), [this] { window->ProviderUi()->ShowConfiguration(); }},
        };
        for (const auto& dialog : dialogs) {
            const DialogLook look = LookAtDialog(dialog.second);
            QVERIFY2(look.seen, qPrintable(dialog.first));
            QVERIFY2(look.onScreen, qPrintable(dialog.first + QLatin1String(" never showed on the display")));
            QVERIFY2(screen.contains(look.frame), qPrintable(dialog.first));
            QVERIFY2(look.size.width() >= look.minimum.width() && look.size.height() >= look.minimum.height(),
                     qPrintable(dialog.first));
            QCOMPARE(StrayWindows(), QStringList());
        }
    }
};

QTEST_MAIN(TestMainWindowLayout)
#include "tst_mainwindowlayout.moc"
