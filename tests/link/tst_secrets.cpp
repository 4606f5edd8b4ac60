/*
 * Tests the key material that Secrets holds: its built-in values, the hex parser and the overrides
 * read from QSettings. A setting that the parser refuses must leave the built-in value in force
 * and cause a warning that names the setting. The override tests fill a store, pass it to
 * FromSettings() and compare the getters with those of a default-constructed Secrets. One test
 * goes through the shared per-user store instead of a temporary file, and it is skipped unless the
 * test runner has set its environment variable.
 */
#include "platform/Secrets.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestSecrets : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        const Secrets secrets;
        QCOMPARE(secrets.LinkKey().size(), 16);
        QCOMPARE(secrets.DeviceKey().size(), 16);
        QCOMPARE(secrets.Chain().size(), 16);
        QCOMPARE(secrets.Pattern().size(), 64);
        // The bounds leave 0x21 to 0x7E, so a space fails too. A byte of 0x80 or more fails one of
        // the two conditions whether char is signed or unsigned.
        for (const char c : secrets.LinkKey())
            QVERIFY2(c > 0x20 && c < 0x7F, "the link key is printable text");
        QVERIFY(secrets.LinkKey() != secrets.DeviceKey());
    }

    void parseHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("lower") << "00ff7a" << 3 << QByteArray::fromHex("00ff7a");
        QTest::newRow("upper") << "00FF7A" << 3 << QByteArray::fromHex("00ff7a");
        QTest::newRow("spaced") << " 00 FF\t7a " << 3 << QByteArray::fromHex("00ff7a");
        QTest::newRow("short") << "00ff" << 3 << QByteArray();
        QTest::newRow("long") << "00ff7a01" << 3 << QByteArray();
        QTest::newRow("odd digits") << "00ff7" << 3 << QByteArray();
        // Six digits make the three bytes asked for, so the length fits; the refusal comes from
        // the space inside a pair.
        QTest::newRow("split byte") << "00f f7a" << 3 << QByteArray();
        QTest::newRow("not hex") << "00fg7a" << 3 << QByteArray();
        // Without the 0x exactly the two bytes asked for would remain, so the row shows that a
        // prefix is refused and not skipped.
        QTest::newRow("prefix") << "0x00ff" << 2 << QByteArray();
        QTest::newRow("empty") << "" << 16 << QByteArray();
    }

    void parseHex()
    {
        QFETCH(QString, text);
        QFETCH(int, length);
        QFETCH(QByteArray, expected);
        const QByteArray parsed = Secrets::ParseHex(text, length);
        // QByteArray's == treats null and empty as equal, so the null state that marks refused
        // text needs its own comparison.
        QCOMPARE(parsed.isNull(), expected.isNull());
        QCOMPARE(parsed, expected);
    }

    void overrides()
    {
        QTemporaryDir dir;
        QSettings store(dir.filePath(QStringLiteral("quenor.ini")), QSettings::IniFormat);
        const Secrets defaults;
        QCOMPARE(Secrets::FromSettings(store).LinkKey(), defaults.LinkKey());

        store.beginGroup(QStringLiteral("Security"));
        store.setValue(QStringLiteral("LinkKey"), QStringLiteral("30313233343536373839616263646566"));
        store.setValue(QStringLiteral("DeviceKey"), QStringLiteral("0011")); // wrong length: ignored
        // These 32 characters have the right length for 16 bytes, so only the two z can cause the
        // refusal.
        store.setValue(QStringLiteral("Chain"), QStringLiteral("zz0102030405060708090a0b0c0d0e0f")); // malformed
        store.setValue(QStringLiteral("Pattern"), QString::fromLatin1(QByteArray(64, '\x42').toHex()));
        store.endGroup();

        // Expected warnings must be registered before the load, and Qt Test fails the function if
        // one of them does not arrive.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Setting Security/DeviceKey ")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Setting Security/Chain ")));
        const Secrets secrets = Secrets::FromSettings(store);
        QCOMPARE(secrets.LinkKey(), QByteArray("0123456789abcdef"));
        QCOMPARE(secrets.DeviceKey(), defaults.DeviceKey());
        QCOMPARE(secrets.Chain(), defaults.Chain());
        QCOMPARE(secrets.Pattern(), QByteArray(64, '\x42'));
    }

    // A rejected setting is reported by name; neither the setting's text nor a built-in value may appear.
    void warningsCarryNoSecret()
    {
        QTemporaryDir dir;
        QSettings store(dir.filePath(QStringLiteral("quenor.ini")), QSettings::IniFormat);
        const Secrets defaults;
        // The built-in key plus one byte is 17 bytes long and is refused, yet a warning that
        // quoted the setting would contain the whole key.
        const QString nearMiss = QString::fromLatin1(defaults.DeviceKey().toHex()) + QStringLiteral("00");
        store.setValue(QStringLiteral("Security/DeviceKey"), nearMiss);

        // Static, because a lambda that becomes a plain function pointer can capture nothing; the
        // list is cleared since it outlives the call.
        static QStringList messages;
        messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; });
        Secrets::FromSettings(store);
        qInstallMessageHandler(previous);

        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.first().contains(QStringLiteral("DeviceKey")));
        for (const QByteArray& secret :
             {defaults.DeviceKey(), defaults.LinkKey(), defaults.Chain(), defaults.Pattern()}) {
            QVERIFY(!messages.first().contains(QString::fromLatin1(secret.toHex()), Qt::CaseInsensitive));
            QVERIFY(!messages.first().contains(QString::fromLatin1(secret)));
        }
    }

    void sharedStoreIsRead()
    {
        // Only under the test runner's own configuration folder, never the user's.
        if (qEnvironmentVariableIsEmpty("TARVEX_TEST_BINARY_DIR"))
            QSKIP("runs only under CTest, which gives the test its own XDG_CONFIG_HOME");
        {
            // The inner block ends the store's life before the next read, and the QSettings
            // destructor writes out pending changes.
            QSettings store(QStringLiteral("Zelvikon"), QStringLiteral("Quenor"));
            store.setValue(QStringLiteral("Security/Chain"), QString::fromLatin1(QByteArray(16, '\x11').toHex()));
        }
        QCOMPARE(Secrets::FromSettings().Chain(), QByteArray(16, '\x11'));
        {
            QSettings store(QStringLiteral("Zelvikon"), QStringLiteral("Quenor"));
            store.remove(QStringLiteral("Security"));
        }
        QCOMPARE(Secrets::FromSettings().Chain(), Secrets().Chain());
    }
};

QTEST_GUILESS_MAIN(TestSecrets)
#include "tst_secrets.moc"
