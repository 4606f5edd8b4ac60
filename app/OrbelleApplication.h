#pragma once

#include <QApplication>
#include <QException>
#include <QString>
#include <QStringList>
#include <QTextStream>

class BatchMode;

// Thrown by the start-up steps to end the program before its window is shown; main returns the code.
class BatchException : public QException
{
public:
    explicit BatchException(int exitCode) : exitCode(exitCode) {}

    void raise() const override { throw *this; }
    BatchException* clone() const override { return new BatchException(*this); }
    int ExitCode() const { return exitCode; }

private:
    int exitCode;
};

// What the command line asks for: "--execute <script>" anywhere selects batch mode with that script;
// otherwise argument 1, when there is one, names a log file to open.
struct CommandLine
{
    bool batchMode = false;
    QString scriptFile;
    QString fileToOpen;

    static CommandLine Parse(const QStringList& arguments);
};

// The analyzer's application object: the console stream of batch mode, the batch-mode object, the command
// line and the file it names. In batch mode it writes what the run reports to the console and ends the
// event loop with the script's exit code. Other components reach it through Instance(), which is null while the application object is
// of another kind (as in tests of single components). GUI thread only.
class OrbelleApplication : public QApplication
{
public:
    OrbelleApplication(int& argc, char** argv);
    ~OrbelleApplication() override;

    static OrbelleApplication* Instance();

    // Reads arguments() once. In batch mode it creates the batch-mode object, writes its first console
    // line, and throws BatchException(2) when the script file does not exist.
    void ParseCommandLine();
    // Window icon, organisation and application names (which name the settings store) and the UI scale;
    // before anything reads a setting or builds a window.
    void PrepareStart();

    QString FileToOpen() const { return fileToOpen; }
    bool IsBatchMode() const { return batchMode != nullptr; }
    // Null unless the command line selected batch mode; a child of the application object.
    BatchMode* GetBatchMode() const { return batchMode; }
    QString BatchScriptFile() const { return batchScriptFile; }
    QTextStream& Console() { return console; }

    // The device pixel ratio when it is above 1, else the logical DPI / 96 in whole steps. A desktop
    // below 96 DPI counts as 96: a scale of 0 would make every scaled size vanish.
    static double UiScale(double devicePixelRatio, int logicalDpiX);

private:
    void OnBatchStateChanged();

    QTextStream console;
    BatchMode* batchMode = nullptr;
    QString batchScriptFile;
    QString fileToOpen;
};
