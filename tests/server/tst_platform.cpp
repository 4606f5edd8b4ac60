/*
 * Exercises three platform pieces in one process: typed values kept in JSON files, a named guard
 * that lets one holder run, and signals turned into an ordinary end of the event loop. The store
 * cases write through one object, or straight to the file, and read through another, so they check
 * what is on disk and not what an object remembers. File paths and guard keys follow XDG
 * environment variables, which belong to the whole process; the two cases that change them
 * therefore have to reset them for the cases that follow.
 */
#include "platform/RegistryStore.h"
#include "platform/SignalHandler.h"
#include "platform/SingleInstanceGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>

// The stand-ins for the registry, the single-instance guard and the termination signals.
class TestPlatform : public QObject
{
    Q_OBJECT

private:
    const QString key = QStringLiteral("SOFTWARE\\Zelvikon\\Quenor-Server");

private slots:
    void init()
    {
        // QtTest calls this before every case and every data row, so no case depends on values
        // left by an earlier one.
        RegistryStore(RegistryStore::CurrentUser, key).DeleteAllValues();
    }

    void registryKeepsTypesApart()
    {
        RegistryStore store(RegistryStore::CurrentUser, key);
        QVERIFY(store.WriteString(QStringLiteral("Host"), QStringLiteral("127.0.0.1")));
        QVERIFY(store.WriteDword(QStringLiteral("Port"), 42001));

        // A second store object sees what the first wrote (another process would, too).
        RegistryStore reader(RegistryStore::CurrentUser, key);
        QCOMPARE(reader.ReadString(QStringLiteral("Host")), std::optional<QString>(QStringLiteral("127.0.0.1")));
        QCOMPARE(reader.ReadDword(QStringLiteral("Port")), std::optional<quint32>(42001));
        // A value of the other type counts as absent.
        QVERIFY(!reader.ReadDword(QStringLiteral("Host")));
        QVERIFY(!reader.ReadString(QStringLiteral("Port")));
        QVERIFY(!reader.ReadString(QStringLiteral("Missing")));

        // Overwriting changes the type.
        QVERIFY(store.WriteString(QStringLiteral("Port"), QStringLiteral("42001")));
        QVERIFY(!reader.ReadDword(QStringLiteral("Port")));
        // The largest 32-bit value has to come back unsigned; one more, 4294967296, is a malformed
        // row further down.
        QVERIFY(store.WriteDword(QStringLiteral("Port"), 0xFFFFFFFFu));
        QCOMPARE(reader.ReadDword(QStringLiteral("Port")), std::optional<quint32>(0xFFFFFFFFu));

        // Deleting one value leaves its neighbours in place, while deleting them all removes the
        // file too.
        QVERIFY(store.DeleteValue(QStringLiteral("Host")));
        QVERIFY(!reader.ReadString(QStringLiteral("Host")));
        QVERIFY(reader.ReadDword(QStringLiteral("Port")));
        QVERIFY(store.DeleteAllValues());
        QVERIFY(!reader.ReadDword(QStringLiteral("Port")));
        QVERIFY(!QFile::exists(store.FilePath()));
    }

    void registryFileLiesUnderTheConfigFolder()
    {
        RegistryStore store(RegistryStore::CurrentUser, key);
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        // Each backslash in the key starts a subfolder, and the last part names the JSON file.
        QCOMPARE(store.FilePath(),
                 config + QStringLiteral("/Zelvikon/Registry/HKEY_CURRENT_USER/SOFTWARE/Zelvikon/Quenor-Server.json"));
        // Parts of a key path cannot climb out of the store.
        RegistryStore sneaky(RegistryStore::CurrentUser, QStringLiteral("..\\..\\x"));
        // The trailing slash matters: without it, a sibling folder whose name merely begins like
        // the root's would pass.
        QVERIFY(sneaky.FilePath().startsWith(RegistryStore::RootFolder(RegistryStore::CurrentUser) + QLatin1Char('/')));
        QVERIFY(!sneaky.FilePath().contains(QLatin1String("..")));
    }

    void registryIgnoresMalformedFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("Port=42000");
        QTest::newRow("untyped") << QByteArray(R"({"Port": 42000})");
        // Each numeric row would turn into a plausible port if it were simply converted: -1 wraps
        // to 4294967295, 4294967296 to 0, and 1.5 is cut to 1.
        QTest::newRow("negative") << QByteArray(R"({"Port": {"type": "dword", "value": -1}})");
        QTest::newRow("too large") << QByteArray(R"({"Port": {"type": "dword", "value": 4294967296}})");
        QTest::newRow("fraction") << QByteArray(R"({"Port": {"type": "dword", "value": 1.5}})");
        QTest::newRow("typed string number") << QByteArray(R"({"Port": {"type": "dword", "value": "42000"}})");
    }

    void registryIgnoresMalformedFiles()
    {
        QFETCH(QByteArray, content);
        RegistryStore store(RegistryStore::CurrentUser, key);
        // Opening a file for writing does not create its folders, so they must exist first.
        QVERIFY(QDir().mkpath(QFileInfo(store.FilePath()).absolutePath()));
        QFile file(store.FilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing flushes the buffered bytes; the store would otherwise read an empty or partial
        // file.
        file.close();
        QVERIFY(!store.ReadDword(QStringLiteral("Port")));
    }

    void machineStoreIsReadOnly()
    {
        QTemporaryDir machine;
        QVERIFY(machine.isValid());
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(machine.path()));
        const QString keyPath = QStringLiteral("SOFTWARE\\Zelvikon\\Quenor-Server");
        const QString file = machine.path() + QStringLiteral("/Zelvikon/Registry/HKEY_LOCAL_MACHINE/SOFTWARE/Zelvikon/Quenor-Server.json");
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(R"({"InstallLocation": {"type": "string", "value": "/opt/quenor/"}})");
        out.close();

        RegistryStore store(RegistryStore::LocalMachine, keyPath);
        QCOMPARE(store.FilePath(), file);
        QCOMPARE(store.ReadString(QStringLiteral("InstallLocation")), std::optional<QString>(QStringLiteral("/opt/quenor/")));
        // The test has just written this file itself, so the refusal comes from the store and not
        // from file permissions.
        QVERIFY(!store.WriteString(QStringLiteral("InstallLocation"), QStringLiteral("/tmp")));
        QVERIFY(!store.DeleteAllValues());
        QCOMPARE(store.ReadString(QStringLiteral("InstallLocation")), std::optional<QString>(QStringLiteral("/opt/quenor/")));
        qunsetenv("XDG_CONFIG_DIRS");
    }

    void guardLetsOneInstanceRun()
    {
        // The process id keeps test runs at the same time from refusing each other.
        const QString name = QStringLiteral("Test-Guard-%1").arg(QCoreApplication::applicationPid());
        // Held by pointer so that the holder can be destroyed halfway through the case.
        auto first = std::make_unique<SingleInstanceGuard>(name);
        QVERIFY(first->TryToRun());
        QVERIFY(first->TryToRun()); // asking again does not refuse the holder
        {
            SingleInstanceGuard second(name);
            QVERIFY(!second.TryToRun());
        }
        // The refused guard did not disturb the running one.
        SingleInstanceGuard third(name);
        QVERIFY(!third.TryToRun());
        first.reset();
        SingleInstanceGuard fourth(name);
        // The name is free once its holder is gone, even though the refused third guard still
        // exists.
        QVERIFY(fourth.TryToRun());
    }

    void guardKeysDependOnTheLogin()
    {
        const QString key = QStringLiteral("Quenor-Server-Guard");
        const QString here = SingleInstanceGuard::DeriveKey(key, QStringLiteral("_sharedmemKey"));
        QCOMPARE(here.size(), 40);
        // One name with two suffixes gives two keys, so they cannot collide.
        QVERIFY(here != SingleInstanceGuard::DeriveKey(key, QStringLiteral("_memLockKey")));
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        QTemporaryDir other;
        QFile::setPermissions(other.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(other.path()));
        QVERIFY(SingleInstanceGuard::DeriveKey(key, QStringLiteral("_sharedmemKey")) != here);
        qputenv("XDG_RUNTIME_DIR", runtime);
        // With the old folder back the key is the same again: equal inputs must give equal keys,
        // or two instances would not find each other.
        QCOMPARE(SingleInstanceGuard::DeriveKey(key, QStringLiteral("_sharedmemKey")), here);
    }

    void terminationSignalsQuitTheEventLoop_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void terminationSignalsQuitTheEventLoop()
    {
        QFETCH(int, signalNumber);
        // Must exist before the signal is raised, since the default action of SIGTERM and SIGINT
        // ends the process.
        SignalHandler handler;
        QSignalSpy spy(&handler, &SignalHandler::terminationRequested);
        // A zero timer fires only once the loop runs; a quit requested before exec() would have no
        // effect.
        QTimer::singleShot(0, [signalNumber] { ::raise(signalNumber); });
        // A watchdog ends the loop if the signal never arrives, so the test fails instead of hanging.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        watchdog.start(10000);
        // Nothing here connects the handler to quit, so 0 means it ended the loop itself; the
        // watchdog would give 1.
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toInt(), signalNumber);
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
