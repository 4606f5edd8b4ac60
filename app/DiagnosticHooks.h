#pragma once

#include <QObject>
#include <QString>

class Orbelle;

// What tests and the screenshot script ask of a running analyzer through its environment; without
// those variables it does nothing. TARVEX_REPORT=1 writes "Analyzer ready." to standard error when the
// start-up has ended and a line whenever rows reach the log ("Log rows: N; last: <name of the last
// row>"). TARVEX_SCREENSHOT=file.png saves a
// picture of the window once TARVEX_SCREENSHOT_ROWS rows (default 20) are in the log and then closes
// the window; with TARVEX_SCREENSHOT_VIEWS=1 the history graph is shown and the newest telegram made the
// current row first, so the picture shows the views beside the log.
class DiagnosticHooks : public QObject
{
    Q_OBJECT

public:
    explicit DiagnosticHooks(Orbelle* window);

private:
    void OnRowsInserted();
    void ShowViews();

    Orbelle* window;
    bool report = false;
    QString screenshotFile;
    int screenshotRows = 20;
    bool screenshotTaken = false;
    bool screenshotViews = false;
};
