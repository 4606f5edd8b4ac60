/*
 * Checks how a serial-type provider handles its list of ports: choosing, storing, opening, and
 * sharing the list between clones. A test subclass stands in for the hardware: it hands out a
 * preset list of names, answers each open with a preset status, and records the calls it gets. The
 * cases drive the public interface and the toolbar widgets, then compare the recorded calls, the
 * chooser texts and the reported status. A case sets the preset list before the step that
 * enumerates, because the chooser shows the result of the last enumeration.
 */
#include "bus/ConnectButton.h"
#include "bus/DaliComProviderBase.h"
#include "bus/ProviderToolbar.h"

#include <QComboBox>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// A port kind whose enumeration and open results the test sets.
class TestPortProvider : public DaliComProviderBase
{
    Q_OBJECT

public:
    using DaliComProviderBase::DaliComProviderBase;

    QString TypeName() const override { return QStringLiteral("TestPorts"); }
    // The new object gets this one as its constructor argument, but its own fields start at their
    // defaults. A clone's list of available names is therefore empty, and ports it shows must have
    // come from the prototype.
    DaliProvider* Clone() override { return new TestPortProvider(this); }

    QStringList available;
    ConnectionStatus openResult = Connected;
    int enumerations = 0;
    QStringList opened;
    int closes = 0;

    using DaliComProviderBase::portComboBox;
    using DaliComProviderBase::refreshButton;

protected:
    QList<Port> EnumeratePorts() override
    {
        // Counted before the list is built, so an enumeration that finds nothing counts too.
        ++enumerations;
        QList<Port> list;
        for (const QString& name : available)
            list.append(Port(name));
        return list;
    }
    ConnectionStatus OpenConnection(const Port& p) override
    {
        // Recorded whatever the result, so a refused open also leaves its key here, and an empty
        // list proves that no open was tried.
        opened.append(p.Key());
        return openResult;
    }
    void CloseConnection() override { ++closes; }
};

// Returns the texts in index order, so a comparison checks the order of the entries as well as
// their wording.
QStringList ChooserTexts(QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

class TestComProviderBase : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

    // The folder is shared by all cases, so each needs its own file name to start without stored
    // values. The caller owns the returned object.
    std::unique_ptr<QSettings> Settings(const QString& name)
    {
        return std::make_unique<QSettings>(folder.filePath(name), QSettings::IniFormat);
    }

private slots:
    void portTexts()
    {
        const DaliComProviderBase::Port none;
        QVERIFY(none.IsNone());
        QCOMPARE(none.Key(), QString());
        // With both parts given, the key comes from the identifier and the chooser shows the name.
        DaliComProviderBase::Port named(QStringLiteral("USB1 (PB1)"), QStringLiteral("PB1"));
        QCOMPARE(named.Key(), QStringLiteral("PB1"));
        QCOMPARE(named.ChooserText(), QStringLiteral("USB1 (PB1)"));
        // Availability changes the displayed text only by the added suffix.
        named.available = false;
        QCOMPARE(named.ChooserText(), QStringLiteral("USB1 (PB1) (n/a)"));
        // Without an identifier the name identifies the port.
        QCOMPARE(DaliComProviderBase::Port(QStringLiteral("COM3")).id, QVariant(QStringLiteral("COM3")));
    }

    void aStoredPortThatIsAbsentStaysChosenUntilItOpens()
    {
        // Locals are destroyed in reverse order, so the ProviderToolbar goes before the provider
        // and the tool bar it was given.
        QToolBar bar;
        TestPortProvider provider;
        provider.available = QStringList{QStringLiteral("COM3"), QStringLiteral("COM4")};
        ProviderToolbar toolbar(&bar, nullptr, &provider);
        provider.AddToolbarControls(&toolbar);
        QVERIFY(provider.Initialize());
        auto settings = Settings(QStringLiteral("absent.ini"));
        // COM7 is not among the enumerated ports, so loading must add it as a third entry, index
        // 2, marked "(n/a)". Dropping it would lose the user's choice while the device is
        // unplugged.
        settings->setValue(QStringLiteral("Port"), QStringLiteral("COM7"));
        provider.LoadSettings(settings.get());

        QComboBox* box = provider.portComboBox;
        QCOMPARE(ChooserTexts(box), QStringList({"COM3", "COM4", "COM7 (n/a)"}));
        QCOMPARE(box->currentIndex(), 2);

        provider.Connect();
        QCOMPARE(provider.opened, QStringList{QStringLiteral("COM7")});
        QCOMPARE(provider.GetConnectionStatus(), int(DaliProvider::Connected));
        // A successful open proves that the port exists, so the marker goes and the entry keeps
        // its place.
        QCOMPARE(ChooserTexts(box), QStringList({"COM3", "COM4", "COM7"}));
        // Port and list are locked while connected, and released again by Disconnect.
        QVERIFY(!box->isEnabled());
        QVERIFY(!provider.refreshButton->isEnabled());

        provider.Disconnect();
        QCOMPARE(provider.closes, 1);
        QCOMPARE(provider.GetConnectionStatus(), int(DaliProvider::NotConnected));
        QVERIFY(box->isEnabled());
        QVERIFY(provider.refreshButton->isEnabled());
        provider.RemoveToolbarControls();
        QVERIFY(!provider.portComboBox);
    }

    void aRefusedOpenLeavesTheProviderInError()
    {
        QToolBar bar;
        TestPortProvider provider;
        provider.available = QStringList{QStringLiteral("COM3")};
        provider.openResult = DaliProvider::ConnectionError;
        ProviderToolbar toolbar(&bar, nullptr, &provider);
        provider.Initialize();
        provider.AddToolbarControls(&toolbar);
        provider.portComboBox->setCurrentIndex(0);
        // Created after the setup, so it counts only the changes that Connect causes.
        QSignalSpy statuses(&provider, &DaliProvider::ConnectionStatusChanged);
        provider.Connect();
        QCOMPARE(statuses.count(), 2);
        QCOMPARE(statuses.at(0).at(0).value<DaliProvider::ConnectionStatus>(), DaliProvider::Connecting);
        QCOMPARE(statuses.at(1).at(0).value<DaliProvider::ConnectionStatus>(), DaliProvider::ConnectionError);
        // After a failed open the chooser must be usable again, with the port still chosen for
        // another try.
        QVERIFY(provider.portComboBox->isEnabled());
        QCOMPARE(provider.CurrentPort().Key(), QStringLiteral("COM3"));
        // This kind cannot tell why.
        QCOMPARE(provider.ConnectionFailure(), QString());
    }

    void aConnectWithoutAPortOpensNothingAndSaysWhy()
    {
        QToolBar bar;
        TestPortProvider provider;
        provider.available = QStringList{QStringLiteral("COM3")};
        ProviderToolbar toolbar(&bar, nullptr, &provider);
        provider.Initialize();
        provider.AddToolbarControls(&toolbar);
        // A single available port is not chosen by itself; the user has to pick it.
        QCOMPARE(provider.portComboBox->currentIndex(), -1);
        QCOMPARE(provider.portComboBox->placeholderText(), QStringLiteral("No port chosen"));
        QSignalSpy statuses(&provider, &DaliProvider::ConnectionStatusChanged);
        provider.Connect();
        // Connecting is expected to report two changes even though no port is opened, and to end
        // in the error state.
        QCOMPARE(statuses.count(), 2);
        QCOMPARE(provider.GetConnectionStatus(), int(DaliProvider::ConnectionError));
        QCOMPARE(provider.ConnectionFailure(), QStringLiteral("no port chosen"));
        QVERIFY(provider.opened.isEmpty());

        provider.portComboBox->setCurrentIndex(0);
        provider.Connect();
        QCOMPARE(provider.GetConnectionStatus(), int(DaliProvider::Connected));
        // A successful connect clears the reason left by the failed one.
        QCOMPARE(provider.ConnectionFailure(), QString());
        QCOMPARE(provider.opened, QStringList{QStringLiteral("COM3")});
    }

    // Older versions kept only a COM number; a missing "Port" must not hide it.
    void theLegacyComKeyIsReadWhenNoPortIsStored_data()
    {
        // The columns are QVariant so that an invalid value can mean "do not write this key",
        // which differs from writing an empty string.
        QTest::addColumn<QVariant>("port");
        QTest::addColumn<QVariant>("com");
        QTest::addColumn<QString>("expected");
        QTest::newRow("legacy number") << QVariant() << QVariant(5) << "COM5";
        QTest::newRow("nothing stored") << QVariant() << QVariant() << "COM1";
        // QVariant(QString()) is valid, so an empty "Port" is really written, and the number 9
        // must still give COM9.
        QTest::newRow("empty port, legacy number") << QVariant(QString()) << QVariant(9) << "COM9";
        QTest::newRow("port wins") << QVariant(QStringLiteral("COM2")) << QVariant(5) << "COM2";
    }
    void theLegacyComKeyIsReadWhenNoPortIsStored()
    {
        QFETCH(QVariant, port);
        QFETCH(QVariant, com);
        QFETCH(QString, expected);
        // The row's tag makes the file name unique, for example "legacy-nothing-stored.ini", so no
        // row reads what an earlier one saved.
        auto settings = Settings(QStringLiteral("legacy-%1.ini").arg(QTest::currentDataTag()).replace(' ', '-'));
        if (port.isValid())
            settings->setValue(QStringLiteral("Port"), port);
        if (com.isValid())
            settings->setValue(QStringLiteral("COM"), com);
        TestPortProvider provider;
        provider.LoadSettings(settings.get());
        QCOMPARE(provider.CurrentPort().Key(), expected);

        // Saving keeps the port under its new key only.
        provider.SaveSettings(settings.get());
        QVERIFY(!settings->contains(QStringLiteral("COM")));
        QCOMPARE(settings->value(QStringLiteral("Port")).toString(), expected);
    }

    void clonesShareTheirPrototypesList()
    {
        QToolBar barA, barB;
        TestPortProvider prototype;
        prototype.available = QStringList{QStringLiteral("COM1")};
        // The cast holds because Clone creates a TestPortProvider.
        auto* a = static_cast<TestPortProvider*>(prototype.CreateInstance());
        auto* b = static_cast<TestPortProvider*>(prototype.CreateInstance());
        QVERIFY(a && b);
        ProviderToolbar toolbarA(&barA, nullptr, a);
        ProviderToolbar toolbarB(&barB, nullptr, b);
        a->AddToolbarControls(&toolbarA);
        b->AddToolbarControls(&toolbarB);
        // Setting up the toolbars may already have enumerated, so the click is measured against
        // this count.
        const int before = prototype.enumerations;

        // Only the prototype learns of COM8. The click is on the first clone's button, yet the
        // second clone's chooser must change too, from one enumeration and not one per clone.
        prototype.available = QStringList{QStringLiteral("COM1"), QStringLiteral("COM8")};
        QTest::mouseClick(a->refreshButton, Qt::LeftButton);
        // Only the prototype enumerates, and each clone shows the new list.
        QCOMPARE(a->enumerations, 0);
        QCOMPARE(prototype.enumerations, before + 1);
        QCOMPARE(ChooserTexts(a->portComboBox), QStringList({"COM1", "COM8"}));
        QCOMPARE(ChooserTexts(b->portComboBox), QStringList({"COM1", "COM8"}));
        QCOMPARE(a->Ports().size(), 2);
    }

    void initializeEnumeratesOnceAndApplyKeepsThePortWithoutAChooser()
    {
        TestPortProvider provider;
        provider.available = QStringList{QStringLiteral("COM3")};
        QVERIFY(provider.Initialize());
        // The second call succeeds as well, but must not enumerate again.
        QVERIFY(provider.Initialize());
        QCOMPARE(provider.enumerations, 1);

        auto settings = Settings(QStringLiteral("apply.ini"));
        settings->setValue(QStringLiteral("Port"), QStringLiteral("COM3"));
        provider.LoadSettings(settings.get());
        // With no toolbar there is no chooser to read from, so apply must leave the loaded port as
        // it is.
        provider.apply();
        QCOMPARE(provider.CurrentPort().Key(), QStringLiteral("COM3"));
        // Without a chooser Connect opens the chosen port.
        provider.Connect();
        QCOMPARE(provider.opened, QStringList{QStringLiteral("COM3")});
    }
};

// The widgets need the application object that this macro's main function creates. The moc file is
// included after it because the Q_OBJECT classes are defined in this source file and not in a
// header.
QTEST_MAIN(TestComProviderBase)
#include "tst_comproviderbase.moc"
