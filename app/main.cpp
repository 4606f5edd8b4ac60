#include "app/DiagnosticHooks.h"
#include "app/Orbelle.h"
#include "app/OrbelleApplication.h"
#include "platform/LocalTimeZone.h"
#include "platform/SignalHandler.h"

int main(int argc, char* argv[])
{
    // Before the application object: the platform may start threads of its own with it.
    PinLocalTimeZone();
    OrbelleApplication application(argc, argv);
    try {
        application.ParseCommandLine();
        application.PrepareStart();

        Orbelle window;
        window.show();
        SignalHandler termination;
        QObject::connect(&termination, &SignalHandler::terminationRequested, &window, &QWidget::close);
        DiagnosticHooks hooks(&window);
        QObject::connect(&application, &QGuiApplication::lastWindowClosed, &application, &QCoreApplication::quit);
        return application.exec();
    } catch (const BatchException& exception) {
        return exception.ExitCode();
    }
}
