// The bus-server access library: where it is looked for, its two variants and their messages, the shared
// library and relay class counts, ports opened, probed and closed, and data messages through the relay
// window. Runs against the library stand-ins built beside the tests.

#include "BusAccessHelpers.h"

#include "bus/TDALIAccess.h"
#include "platform/RegistryStore.h"
#include "platform/RelayWindow.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Received
{
    QList<QPair<int, int>> messages;
    static void Callback(int wParam, int lParam, void* user)
    {
        static_cast<Received*>(user)->messages.append({wParam, lParam});
    }
};

// Lets the relay windows of the GUI thread handle what was posted to them.
void Deliver()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

} // namespace

class TestTDALIAccess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void LookupFolders();
    void CurrentVariantFirst();
    void OlderVariantAndItsMessage();
    void NoLibrary();
    void NoLibrarySaysWhereItLooked();
    void LibraryIsSharedAndCounted();
    void ProbeAsksWithoutWindow();
    void DataMessagesReachTheCallbackOnlyWhileOpen();
    void CloseAfterAFailedOpenLeavesOtherClientsAlone();
};

void TestTDALIAccess::initTestCase()
{
    qputenv("DALIBUSACCESS_RATE", "0"); // the tests post their own data
    qputenv("DALIBUSACCESS_PORTS", "2");
    qputenv("DALIBUSACCESS_TIMING", "fast"); // only the calls and messages count here, not wire time
    QVERIFY(QFileInfo::exists(busAccessDir + QStringLiteral("/libDaliBusAccess.so")));
    QVERIFY(QFileInfo::exists(busAccessDir + QStringLiteral("/libDaliBusAccess25.so")));
    // Two names, two numbers; the same numbers every time.
    QVERIFY(TDALIAccess::DataMessage() != TDALIAccess::DataMessageLt());
    QCOMPARE(TDALIAccess::DataMessage(),
             RelayWindow::RegisterMessage(QStringLiteral("DALI_DATA-{610C388E-A776-4996-87EB-FC87513107D5}")));
}

void TestTDALIAccess::init()
{
    CurrentKey().DeleteAllValues();
    OlderKey().DeleteAllValues();
    QCOMPARE(TDALIAccess::LibraryHolders(), 0);
}

void TestTDALIAccess::LookupFolders()
{
    const QString program = QStringLiteral("/opt/tarvex/bin");
    QList<TDALIAccess::Candidate> candidates = TDALIAccess::LibraryCandidates(program);
    QCOMPARE(candidates.size(), 2);
    QCOMPARE(candidates[0].path, program + QStringLiteral("/libDaliBusAccess.so"));
    QCOMPARE(candidates[0].variant, int(TDALIAccess::CurrentVariant));
    QCOMPARE(candidates[1].path, program + QStringLiteral("/libDaliBusAccess25.so"));
    QCOMPARE(candidates[1].variant, int(TDALIAccess::Variant25));

    // A folder from the registry is taken only when it is absolute; a relative one would depend on the
    // working folder, so the program's own folder stands in for it.
    QVERIFY(CurrentKey().WriteString(QStringLiteral("DALIBusAccessDLLPath"), QStringLiteral("/srv/corvane/")));
    QVERIFY(OlderKey().WriteString(QStringLiteral("DALIBusAccessDLLPath25"), QStringLiteral("plugins")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("DALIBusAccessDLLPath25 is not an absolute")));
    candidates = TDALIAccess::LibraryCandidates(program);
    QCOMPARE(candidates[0].path, QStringLiteral("/srv/corvane/libDaliBusAccess.so"));
    QCOMPARE(candidates[1].path, program + QStringLiteral("/libDaliBusAccess25.so"));

    // A value of the wrong type counts as absent.
    OlderKey().DeleteAllValues();
    QVERIFY(OlderKey().WriteDword(QStringLiteral("DALIBusAccessDLLPath25"), 5));
    QCOMPARE(TDALIAccess::LibraryCandidates(program)[1].path, program + QStringLiteral("/libDaliBusAccess25.so"));
}

void TestTDALIAccess::CurrentVariantFirst()
{
    QVERIFY(CurrentKey().WriteString(QStringLiteral("DALIBusAccessDLLPath"), busAccessDir));
    QVERIFY(OlderKey().WriteString(QStringLiteral("DALIBusAccessDLLPath25"), busAccessDir));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("loaded from .*/libDaliBusAccess\\.so$")));
    TDALIAccess access;
    QVERIFY(access.IsLoaded());
    QCOMPARE(access.GetVariant(), int(TDALIAccess::CurrentVariant));
    QCOMPARE(access.MessageId(), TDALIAccess::DataMessageLt());
    QCOMPARE(TDALIAccess::LoadedLibraryPath(), busAccessDir + QStringLiteral("/libDaliBusAccess.so"));
}

void TestTDALIAccess::OlderVariantAndItsMessage()
{
    QTemporaryDir empty;
    QVERIFY(CurrentKey().WriteString(QStringLiteral("DALIBusAccessDLLPath"), empty.path()));
    QVERIFY(OlderKey().WriteString(QStringLiteral("DALIBusAccessDLLPath25"), busAccessDir));
    TDALIAccess access;
    QCOMPARE(access.GetVariant(), int(TDALIAccess::Variant25));
    QCOMPARE(access.MessageId(), TDALIAccess::DataMessage());

    // Its library posts the older message, and that is the one listened to.
    Received received;
    access.SetCallback(&Received::Callback, &received);
    QVERIFY(access.Open(1024) >= 2);
    const QString library = TDALIAccess::LoadedLibraryPath();
    QCOMPARE(Control(library, QStringLiteral("post 1024 1 0xA5")), 0);
    Deliver();
    QCOMPARE(received.messages, (QList<QPair<int, int>>{{1, 0xA5}}));
    access.Close();
}

void TestTDALIAccess::NoLibrary()
{
    QTemporaryDir empty;
    QVERIFY(CurrentKey().WriteString(QStringLiteral("DALIBusAccessDLLPath"), empty.path()));
    QVERIFY(OlderKey().WriteString(QStringLiteral("DALIBusAccessDLLPath25"), empty.path()));
    {
        TDALIAccess access;
        QVERIFY(!access.IsLoaded());
        QCOMPARE(access.GetVariant(), int(TDALIAccess::NoLibrary));
        QCOMPARE(access.Open(1024), -1);
        QCOMPARE(access.TestPort(1024), 0);
        QCOMPARE(access.Send(951, 0xFF90), -2);
        QCOMPARE(access.Open(0), 0);
        QCOMPARE(access.Close(), 0);
        // Even a request that found nothing is counted.
        QCOMPARE(TDALIAccess::LibraryHolders(), 1);
        QCOMPARE(TDALIAccess::RelayClassHolders(), 0);
    }
    QCOMPARE(TDALIAccess::LibraryHolders(), 0);
}

void TestTDALIAccess::NoLibrarySaysWhereItLooked()
{
    QTemporaryDir empty;
    QTemporaryDir broken;
    QFile notALibrary(broken.filePath(QStringLiteral("libDaliBusAccess.so")));
    QVERIFY(notALibrary.open(QIODevice::WriteOnly));
    notALibrary.write("not a shared library");
    notALibrary.close();
    QVERIFY(CurrentKey().WriteString(QStringLiteral("DALIBusAccessDLLPath"), broken.path()));
    QVERIFY(OlderKey().WriteString(QStringLiteral("DALIBusAccessDLLPath25"), empty.path()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be loaded")));
    {
        TDALIAccess access;
        QVERIFY(!access.IsLoaded());
        const QString text = TDALIAccess::LoadFailure();
        // Each file with what was wrong with it, and the values that name their folders, with the files
        // that hold those values in this build.
        QVERIFY2(text.startsWith(QStringLiteral("No bus-server access library could be loaded.\nLooked for ")
                                 + notALibrary.fileName() + QStringLiteral(" (found, but it could not be loaded: ")),
                 qPrintable(text));
        QVERIFY2(text.contains(empty.filePath(QStringLiteral("libDaliBusAccess25.so")) + QStringLiteral(" (no such file).\n")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral(
                     "\nSet the folder of libDaliBusAccess.so as the registry value \"DALIBusAccessDLLPath\" of "
                     "HKEY_CURRENT_USER\\Software\\Corvane\\DALIBusServer, or the folder of libDaliBusAccess25.so as "
                     "the registry value \"DALIBusAccessDLLPath25\" of HKEY_CURRENT_USER\\Software\\CorvaneTools\\"
                     "DALIBusServer, then try again.\n")),
                 qPrintable(text));
        QCOMPARE(text.section(QLatin1Char('\n'), -1),
                 QStringLiteral("This program keeps these values in %1 and %2.").arg(CurrentKey().FilePath(), OlderKey().FilePath()));
    }

    // A value that is no absolute folder is named, with the folder searched in its place.
    QVERIFY(CurrentKey().WriteString(QStringLiteral("DALIBusAccessDLLPath"), QStringLiteral("plugins")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not an absolute folder")));
    {
        TDALIAccess access;
        const QString text = TDALIAccess::LoadFailure();
        QVERIFY2(text.contains(QCoreApplication::applicationDirPath() + QStringLiteral("/libDaliBusAccess.so (no such file)")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\"DALIBusAccessDLLPath\" holds \"plugins\", which is not an absolute "
                                              "folder, so the program's folder was searched instead.")),
                 qPrintable(text));
    }

    // Once a library is loaded there is nothing to say.
    QVERIFY(CurrentKey().WriteString(QStringLiteral("DALIBusAccessDLLPath"), busAccessDir));
    TDALIAccess access;
    QVERIFY(access.IsLoaded());
    QVERIFY(TDALIAccess::LoadFailure().isEmpty());
}

void TestTDALIAccess::LibraryIsSharedAndCounted()
{
    QVERIFY(CurrentKey().WriteString(QStringLiteral("DALIBusAccessDLLPath"), busAccessDir));
    auto first = std::make_unique<TDALIAccess>();
    QVERIFY(first->IsLoaded());
    const QString path = TDALIAccess::LoadedLibraryPath();
    {
        // The second one finds the library loaded, even with the registry pointing elsewhere now.
        QTemporaryDir empty;
        QVERIFY(CurrentKey().WriteString(QStringLiteral("DALIBusAccessDLLPath"), empty.path()));
        TDALIAccess second;
        QVERIFY(second.IsLoaded());
        QCOMPARE(TDALIAccess::LibraryHolders(), 2);
        QCOMPARE(TDALIAccess::RelayClassHolders(), 1);
    }
    QCOMPARE(TDALIAccess::LibraryHolders(), 1);
    QCOMPARE(TDALIAccess::LoadedLibraryPath(), path);
    QVERIFY(RelayWindow::IsClassRegistered(QString::fromLatin1(TDALIAccess::RelayClassName)));
    first.reset();
    QCOMPARE(TDALIAccess::LibraryHolders(), 0);
    QVERIFY(TDALIAccess::LoadedLibraryPath().isEmpty());
    QCOMPARE(TDALIAccess::RelayClassHolders(), 0);
    QVERIFY(!RelayWindow::IsClassRegistered(QString::fromLatin1(TDALIAccess::RelayClassName)));
}

void TestTDALIAccess::ProbeAsksWithoutWindow()
{
    QVERIFY(CurrentKey().WriteString(QStringLiteral("DALIBusAccessDLLPath"), busAccessDir));
    TDALIAccess access;
    const QString library = TDALIAccess::LoadedLibraryPath();
    const int closes = Control(library, QStringLiteral("closes"));
    QVERIFY(access.TestPort(1024) > 0);
    QVERIFY(access.TestPort(1025) > 0);
    QCOMPARE(access.TestPort(1026), 0); // the server has two ports
    QCOMPARE(access.Port(), 0);
    // A probe opens nothing, so there is nothing to close and the port stays free for others.
    QCOMPARE(Control(library, QStringLiteral("closes")), closes);
    TDALIAccess other;
    QVERIFY(other.Open(1024) >= 2);
    other.Close();
}

void TestTDALIAccess::DataMessagesReachTheCallbackOnlyWhileOpen()
{
    QVERIFY(CurrentKey().WriteString(QStringLiteral("DALIBusAccessDLLPath"), busAccessDir));
    // On the heap, above 4 GiB on this platform: the relay window must keep the whole pointer.
    auto access = std::make_unique<TDALIAccess>();
    QVERIFY(quintptr(access.get()) > 0xFFFFFFFFu);
    const QString library = TDALIAccess::LoadedLibraryPath();
    Received received;

    // Open but no callback yet: dropped.
    QCOMPARE(access->Open(1025), 2);
    QCOMPARE(Control(library, QStringLiteral("post 1025 2 0xFF90")), 0);
    Deliver();
    access->SetCallback(&Received::Callback, &received);
    QCOMPARE(Control(library, QStringLiteral("post 1025 2 0x0190")), 0);
    QCOMPARE(Control(library, QStringLiteral("post 1025 3 0x123456")), 0);
    Deliver();
    QCOMPARE(received.messages, (QList<QPair<int, int>>{{2, 0x0190}, {3, 0x123456}}));

    // Posted, then closed before the messages were handled: dropped with the window.
    QCOMPARE(Control(library, QStringLiteral("post 1025 1 0x42")), 0);
    access->Close();
    Deliver();
    QCOMPARE(received.messages.size(), 2);
    // Closed: the library has nothing to post to.
    QCOMPARE(Control(library, QStringLiteral("post 1025 1 0x42")), -1);
}

void TestTDALIAccess::CloseAfterAFailedOpenLeavesOtherClientsAlone()
{
    QVERIFY(CurrentKey().WriteString(QStringLiteral("DALIBusAccessDLLPath"), busAccessDir));
    TDALIAccess first;
    TDALIAccess second;
    const QString library = TDALIAccess::LoadedLibraryPath();

    // The first client opens and closes port 1024; the server then gives the same handle to the second.
    QCOMPARE(first.Open(1024), 2);
    QCOMPARE(first.Close(), 0);
    const int handle = Control(library, QStringLiteral("lastclose"));
    QCOMPARE(second.Open(1025), 2);
    QCOMPARE(Control(library, QStringLiteral("handle 1025")), handle);

    // The first client's next open fails: no such port.
    QCOMPARE(first.Open(1100), 0);
    QCOMPARE(first.Port(), 1100);
    const int closes = Control(library, QStringLiteral("closes"));
    QCOMPARE(first.Close(), 0);
    // Nothing was open, so nothing was closed, least of all the second client's port with the old handle.
    QCOMPARE(Control(library, QStringLiteral("closes")), closes);
    QCOMPARE(Control(library, QStringLiteral("result 1025 0x1FF")), 0);
    QCOMPARE(second.Send(951, 0xFF90), 0x1FF);
    second.Close();
}

QTEST_MAIN(TestTDALIAccess)
#include "tst_tdaliaccess.moc"
