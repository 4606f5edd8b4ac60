#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class Orbelle;

// What tests and the screenshot script ask of a running analyzer through its environment; without
// those variables it does nothing. TARVEX_REPORT=1 writes "Analyzer ready." to standard error when the
// start-up has ended and a line whenever rows reach the log ("Log rows: N; last: <name of the last
// row>"). TARVEX_SCREENS=<folder> makes the program picture its own tool windows: once the log has rows
// and TARVEX_SCREENS_DELAY milliseconds (default 10000) of live traffic have come, it opens one tool
// window after the other through the window's own commands, saves what the X screen shows into the
// folder (one PNG each, a line per picture on standard error) and closes the program. The tour runs
// from the event loop; a modal dialog is pictured from inside its own exec and then rejected.
class DiagnosticHooks : public QObject
{
    Q_OBJECT

public:
    explicit DiagnosticHooks(Orbelle* window);

private:
    // One picture of the tour; it calls NextScreen() once its picture is saved and its window put away.
    using ScreenStep = std::function<void()>;

    void OnRowsInserted();
    void StartScreens();
    void NextScreen();
    void SaveScreen(const QString& name);
    // Shows what prepare shows, saves the screen once it has painted, then runs restore.
    void ShotOf(const QString& name, const std::function<void()>& prepare, const std::function<void()>& restore);
    // Runs open, which execs a modal dialog, and pictures the dialog from inside its event loop.
    void ModalShotOf(const QString& name, const std::function<void()>& open);
    void ScriptEditorShot();
    void MemoryBanksShot();
    void BitTimingShot();
    void SelectNewestCommand();

    Orbelle* window;
    bool report = false;
    QString screensFolder;
    int screensDelayMs = 10000;
    bool screensStarted = false;
    QList<ScreenStep> screenSteps;
    int screenStep = 0;
    QTimer modalPoll;
};
