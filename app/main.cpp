#include "app/BuildStamp.h"
#include "app/DiagnosticHooks.h"
#include "app/Orbelle.h"
#include "app/OrbelleApplication.h"
#include "app/ProductInfo.h"
#include "platform/LocalTimeZone.h"
#include "platform/SignalHandler.h"

int main(int argc, char* argv[])
{
    // Before the application object: the platform may start threads of its own with it.
    PinLocalTimeZone();
    ProductInfo::SetBuildTime(QDateTime::fromSecsSinceEpoch(BuildStamp::SecondsSinceEpoch, Qt::UTC));
    OrbelleApplication application(argc, argv);
    try {
        application.ParseCommandLine();
        application.PrepareStart();

        // Before the window: on a first start its constructor runs the change log, which SIGTERM or
        // Ctrl-C closes as well; the window then saves its settings as if closed by the user.
        SignalHandler termination;
        bool terminated = false;
        QObject::connect(&termination, &SignalHandler::terminationRequested, [&terminated] {
            terminated = true;
            QApplication::closeAllWindows();
        });
        Orbelle window;
        if (terminated)
            return 0;
        window.show();
        DiagnosticHooks hooks(&window);
        QObject::connect(&application, &QGuiApplication::lastWindowClosed, &application, &QCoreApplication::quit);
        return application.exec();
    } catch (const BatchException& exception) {
        return exception.ExitCode();
    }
}
