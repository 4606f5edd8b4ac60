/*
 * Turns the process arguments into either a batch run or a log file to open, and sets the
 * application's identity and UI scale. In batch mode ParseCommandLine creates the BatchMode object
 * and connects its signals before it checks the script file. From then on the text the run reports
 * goes to the console stream, and its finished states flush that stream and end the event loop
 * with an exit code.
 */
#include "app/OrbelleApplication.h"

#include "app/ProductInfo.h"
#include "scripting/BatchMode.h"
#include "telegram/IconProvider.h"

#include <QFile>
#include <QIcon>
#include <QScreen>

#include <cstdio>

namespace {

QString Translated(const char* text)
{
    return QCoreApplication::translate("OrbelleApplication", text);
}

} // namespace

CommandLine CommandLine::Parse(const QStringList& arguments)
{
    CommandLine result;
    const int execute = arguments.indexOf(QStringLiteral("--execute"));
    if (execute >= 0) {
        // "--execute" as the last argument has no script after it, so the default result is
        // returned: no batch mode, and the switch itself is not taken for a file name.
        if (execute + 1 < arguments.size()) {
            result.batchMode = true;
            result.scriptFile = arguments.at(execute + 1);
        }
        return result;
    }
    if (arguments.size() >= 2)
        result.fileToOpen = arguments.at(1);
    return result;
}

OrbelleApplication::OrbelleApplication(int& argc, char** argv)
    : QApplication(argc, argv), console(stdout, QIODevice::ReadWrite)
{
}

OrbelleApplication::~OrbelleApplication()
{
    console.flush();
}

OrbelleApplication* OrbelleApplication::Instance()
{
    return dynamic_cast<OrbelleApplication*>(QCoreApplication::instance());
}

void OrbelleApplication::ParseCommandLine()
{
    const CommandLine line = CommandLine::Parse(arguments());
    if (!line.batchMode) {
        fileToOpen = line.fileToOpen;
        return;
    }
    // The console of the starting process is this process's standard output already.
    batchScriptFile = line.scriptFile;
    // Set before the file check, so IsBatchMode() is already true when the exception below is
    // caught.
    batchMode = new BatchMode(this, batchScriptFile);
    connect(batchMode, &BatchMode::logAdded, this, [this](const QString& text) { console << text << Qt::endl; });
    connect(batchMode, &BatchMode::stateChanged, this, &OrbelleApplication::OnBatchStateChanged);
    if (!QFile::exists(batchScriptFile)) {
        console << Translated("Batch mode: File %1 not found.").arg(batchScriptFile) << Qt::endl;
        throw BatchException(2);
    }
    console << Translated("Attempting to execute %1").arg(batchScriptFile) << Qt::endl;
}

void OrbelleApplication::OnBatchStateChanged()
{
    switch (batchMode->GetState()) {
    case BatchMode::Finished:
        console << Translated("Finished script execution.");
        console.flush();
        QCoreApplication::exit(batchMode->Result());
        break;
    case BatchMode::FinishedWithErrors:
        // No line end follows, and so no flush by Qt::endl; the explicit flush writes the text out
        // before the loop is told to stop.
        console << Translated("Script execution finished with errors.");
        console.flush();
        QCoreApplication::exit(1);
        break;
    default:
        break;
    }
}

void OrbelleApplication::PrepareStart()
{
    setWindowIcon(QIcon(QStringLiteral(":/About/Zelvik")));
    setOrganizationName(ProductInfo::OrganizationName());
    setOrganizationDomain(ProductInfo::OrganizationDomain());
    setApplicationName(ProductInfo::ApplicationName());
    // Null when there is no screen; 96 DPI then gives a scale of 1.
    const QScreen* screen = primaryScreen();
    IconProvider::Instance().scale = UiScale(devicePixelRatio(), screen ? int(screen->logicalDotsPerInchX()) : 96);
}

double OrbelleApplication::UiScale(double devicePixelRatio, int logicalDpiX)
{
    if (devicePixelRatio > 1.0)
        return devicePixelRatio;
    // Integer division drops the fraction: 144 DPI gives 1, 192 gives 2, and 72 gives 0, which
    // qMax raises to 1.
    return double(qMax(1, logicalDpiX / 96));
}
