#include "WindowTestSupport.h"
#include "tests/AnalyzerIdentity.h"
#include "tests/bus/EndToEndHelpers.h"
#include "tests/tools/DefinitionsDockTestSupport.h"

#include "bus/PebraData.h"
#include "bus/ProviderConfiguration.h"
#include "bus/ProviderSpecificEntries.h"
#include "bus/SelectMenuButton.h"
#include "emulators/dalisim/DaliBus.h"
#include "log/DaliItemModel.h"
#include "telegram/ApplicationSettings.h"
#include "telegram/DaliCommand.h"
#include "telegram/DaliParser.h"
#include "tools/DaliCommandDefinitionsDockWidget.h"
#include "tools/DaliDefinitionFilterModel.h"
#include "tools/DefinitionListRows.h"

#include <QAction>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

#include <optional>

using namespace Definitions;
using PebraEntry = ProviderSpecificDaliCommandEntry<PebraData>;

namespace {

// The emulated installation: gear at short addresses 0 to 7 (2 and 5 of device type 6, 4 of type 8, the
// others of type 0), control devices 0 (four push buttons) and 1 (occupancy and light sensor).
constexpr int GearCount = 8;
constexpr int DeviceCount = 2;
constexpr quint32 Seed = 7;
// QUERY CONTROL GEAR PRESENT to short address 63, where there is no gear: the end of what a step sent.
constexpr quint32 MarkerFrame = 0x7F91;

// A frame as the bus carried it: "kind:hex", raw bits "6:count:hex".
QString FrameText(int kind, quint32 value)
{
    const int digits = kind == Dali2Forward ? 6 : kind == DaliFwForward ? 8 : 4;
    return QStringLiteral("%1:%2").arg(kind).arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

QString FrameText(const DaliCommandEntry& entry)
{
    if (entry.frameType != RawBits)
        return FrameText(entry.frameType, entry.frameValue);
    QByteArray bytes;
    for (int i = 0; i < (entry.RawBitCount() + 7) / 8; ++i)
        bytes.append(char(entry.RawByte(i)));
    return QStringLiteral("6:%1:%2").arg(entry.RawBitCount()).arg(QString::fromLatin1(bytes.toHex().toUpper()));
}

bool IsForward(int frameType)
{
    return frameType == DaliForward || frameType == Dali2Forward || frameType == DaliFwForward ||
           frameType == EDaliForward || frameType == RawBits || frameType == DsiFrame;
}

int DeviceTypeOf(const DaliCommand* definition)
{
    return definition->group ? definition->group->deviceType : -1;
}

bool Needs(const DaliCommand* definition, const char* dtr)
{
    const QLatin1String name(dtr);
    if (definition->params.contains(name))
        return true;
    if (name == QLatin1String("DTR0"))
        return definition->dtrPattern;
    if (name == QLatin1String("DTR1"))
        return definition->dtr1Pattern;
    return definition->dtr2Pattern;
}

} // namespace

// The definitions dock of the analyzer's window sends every built-in command through the forwarding
// provider, the USB interface provider, the real QuenorServer and the real pebra-emulator; the simulated
// units answer and change as the commands say. Server and emulator are processes of their own.
class TestDefinitionsEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    QProcess emulator;
    std::unique_ptr<Orbelle> window;
    DaliCommandDefinitionsDockWidget* dock = nullptr;
    ModalWatcher* watcher = nullptr;
    // Every frame the test has made the bus carry, in order, and the definition it was sent as.
    QStringList expectedFrames;
    QList<const DaliCommand*> expectedDefinitions;

    template <typename T>
    T* W(const char* name) const
    {
        T* widget = dock->findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    DaliParser& Parser() const { return *window->Parser(); }
    IDaliCommunication* Forward() const { return window->Configuration()->GetForwardProvider(); }

    const DaliCommand* Named(const QString& name, int standard, int deviceType = -1) const
    {
        for (const DaliCommand* definition : ListedDefinitions(Parser()))
            if (definition->DisplayName(false) == name && definition->standard == standard &&
                DeviceTypeOf(definition) == deviceType)
                return definition;
        qFatal("no definition %s", qPrintable(name));
        return nullptr;
    }

    // Every command entry the interface reported, in bus order.
    QList<const DaliCommandEntry*> BusRows() const
    {
        QList<const DaliCommandEntry*> rows;
        const std::function<void(const DaliLogEntry*)> walk = [&](const DaliLogEntry* entry) {
            if (auto* command = dynamic_cast<const PebraEntry*>(entry))
                rows.append(command);
            for (const DaliLogEntry* child : entry->children)
                walk(child);
        };
        DaliItemModel* log = window->LogModel();
        for (int row = 0; row < log->rowCount(); ++row)
            walk(DaliItemModel::EntryFromIndex(log->index(row, 0)));
        return rows;
    }

    void Expect(int kind, quint32 value, int times = 1, const DaliCommand* definition = nullptr)
    {
        for (int i = 0; i < times; ++i) {
            expectedFrames.append(FrameText(kind, value));
            expectedDefinitions.append(definition);
        }
    }

    // Sends the marker and waits until the log holds it; the index of its row.
    int Mark()
    {
        Forward()->Send(DaliForward, MarkerFrame, 0);
        Expect(DaliForward, MarkerFrame);
        const int count = expectedFrames.count(FrameText(DaliForward, MarkerFrame));
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            const QList<const DaliCommandEntry*> rows = BusRows();
            int seen = 0;
            for (int i = 0; i < rows.size(); ++i)
                if (IsForward(rows[i]->frameType) && FrameText(*rows[i]) == FrameText(DaliForward, MarkerFrame) &&
                    ++seen == count)
                    return i;
            QTest::qWait(20);
        }
        return -1;
    }

    // The answer to the last query sent before the marker: a byte, or nothing.
    std::optional<quint8> AnswerBeforeMarker()
    {
        const int marker = Mark();
        if (marker < 0)
            return std::nullopt;
        const QList<const DaliCommandEntry*> rows = BusRows();
        int query = marker - 1;
        while (query >= 0 && !IsForward(rows[query]->frameType))
            --query;
        if (query >= 0 && query + 1 < marker && rows[query + 1]->frameType == BackwardFrame)
            return quint8(rows[query + 1]->frameValue >> 24);
        return std::nullopt;
    }

    void ClickStandard(int standard) { ::ClickStandard(dock, standard); }

    // Finds the definition with the filter, by its name, and double-clicks its row.
    bool Take(const DaliCommand* definition)
    {
        W<QLineEdit>("filterDefinitionsEdit")->setText(definition->DisplayName(false));
        return DoubleClickDefinition(dock, definition);
    }

    // Sends what the command tab shows and notes the frames it puts on the bus.
    void SendCommand(const DaliCommand* definition = nullptr)
    {
        const int standard = dock->selectedSendStandard();
        const quint32 value = W<QLineEdit>("sendCommandRawEdit")->text().toUInt(nullptr, 16);
        if (W<QCheckBox>("sendCommandDtrCheckBox")->isChecked()) {
            const quint8 dtr = quint8(W<QLineEdit>("sendCommandDtrEdit")->text().toUInt(nullptr, 16));
            if (standard == Standard::Dali103)
                Expect(Dali2Forward, 0xC13000u | dtr);
            else
                Expect(DaliForward, 0xA300u | dtr);
        }
        const bool twice = W<QCheckBox>("sendCommandDoubleCheckBox")->isChecked();
        Expect(FrameKindOfStandard(standard), value, 1, definition);
        if (twice)
            Expect(FrameKindOfStandard(standard), value, 1, definition);
        W<QToolButton>("sendCommandButton")->click();
    }

    // A frame typed into the command tab and sent once, without DTR.
    void SendRaw(int standard, const QString& raw)
    {
        W<QTabWidget>("sendTabWidget")->setCurrentWidget(W<QWidget>("sendCommandTab"));
        ClickStandard(standard);
        W<QCheckBox>("sendCommandDoubleCheckBox")->setChecked(false);
        W<QCheckBox>("sendCommandDtrCheckBox")->setChecked(false);
        Type(W<QLineEdit>("sendCommandRawEdit"), raw);
        SendCommand();
    }

    void Address(int kind, int number)
    {
        Choose(W<SelectMenuButton>("sendCommandAddressButton"), kind);
        if (W<QSpinBox>("sendCommandAddressUpDown")->isEnabled())
            Enter(W<QSpinBox>("sendCommandAddressUpDown"), number);
    }
    void Instance(int kind, int number)
    {
        Choose(W<SelectMenuButton>("sendCommandInstanceButton"), kind);
        if (W<QSpinBox>("sendCommandClassUpDown")->isEnabled())
            Enter(W<QSpinBox>("sendCommandClassUpDown"), number);
    }
    void Dtr(const QString& value)
    {
        W<QCheckBox>("sendCommandDtrCheckBox")->setChecked(!value.isEmpty());
        if (!value.isEmpty())
            Type(W<QLineEdit>("sendCommandDtrEdit"), value);
    }

    // Sends a definition from its row, to a short address (and a DALI-2 instance) with an optional DTR0.
    void SendDefinition(const QString& name, int standard, int deviceType, int address, int instance = -1,
                        const QString& dtr = QString())
    {
        const DaliCommand* definition = Named(name, standard, deviceType);
        QVERIFY2(Take(definition), qPrintable(name));
        Address(AddressByte::ShortAddress, address);
        if (instance >= 0)
            Instance(InstanceByte::InstanceNumber, instance);
        Dtr(dtr);
        SendCommand(definition);
    }
    std::optional<quint8> Query(const QString& name, int standard, int deviceType, int address, int instance = -1)
    {
        SendDefinition(name, standard, deviceType, address, instance);
        return AnswerBeforeMarker();
    }

    void SendDapc(int kind, int number)
    {
        Choose(W<SelectMenuButton>("sendDapcAddressButton"), kind);
        if (W<QSpinBox>("sendDapcAddressUpDown")->isEnabled())
            Enter(W<QSpinBox>("sendDapcAddressUpDown"), number);
        Expect(DaliForward, W<QLineEdit>("sendDapcRawEdit")->text().toUInt(nullptr, 16), 1,
               &Parser().DapcCommand(false));
        W<QToolButton>("sendDapcButton")->click();
    }

    // The frames the bus carried, against those the test sent; the answers, against the simulated units
    // given the same frames at the same bus times.
    void CompareTheBus()
    {
        QVERIFY(Mark() >= 0);
        const QList<const DaliCommandEntry*> rows = BusRows();
        QStringList frames;
        QList<const DaliCommandEntry*> forwardRows;
        for (const DaliCommandEntry* row : rows)
            if (IsForward(row->frameType)) {
                frames.append(FrameText(*row));
                forwardRows.append(row);
            }
        QCOMPARE(frames, expectedFrames);
        for (int i = 0; i < forwardRows.size(); ++i)
            if (expectedDefinitions[i])
                QVERIFY2(forwardRows[i]->definition == expectedDefinitions[i],
                         qPrintable(frames[i] + QLatin1Char(' ') + expectedDefinitions[i]->DisplayName()));

        DaliSim::DaliBus simulated(Seed);
        simulated.Populate(GearCount, DeviceCount, Seed);
        QStringList differences;
        int answers = 0;
        std::optional<DaliSim::DaliReply> pending;
        QString pendingFrame;
        const auto settle = [&] {
            if (pending && pending->kind != DaliSim::DaliReply::None)
                differences << QStringLiteral("%1: the simulated units answer %2, the bus nothing")
                                   .arg(pendingFrame)
                                   .arg(pending->value);
            pending.reset();
        };
        for (const DaliCommandEntry* row : rows) {
            const int settling = row->ProviderData() ? row->ProviderData()->SettlingTime() : 0;
            if (IsForward(row->frameType)) {
                settle();
                quint8 bytes[5] = {};
                int bits = 0;
                if (row->frameType == RawBits) {
                    bits = row->RawBitCount();
                    for (int i = 0; i < 5; ++i)
                        bytes[i] = row->RawByte(i);
                } else {
                    bits = row->frameType == Dali2Forward ? 24 : row->frameType == DaliFwForward ? 32 : 16;
                    for (int i = 0; i < bits / 8; ++i)
                        bytes[i] = quint8(row->frameValue >> (bits - 8 * (i + 1)));
                }
                simulated.AdvanceTo(simulated.Now() + quint64(settling));
                pending = simulated.Forward(bytes, bits);
                pendingFrame = FrameText(*row);
                continue;
            }
            const bool answer = row->frameType == BackwardFrame;
            const quint8 value = quint8(row->frameValue >> 24);
            if (!pending)
                differences << QStringLiteral("an answer without a query");
            else if (answer && !(pending->kind == DaliSim::DaliReply::Answer && pending->value == value))
                differences << QStringLiteral("%1: the bus answers %2, the simulated units %3 (kind %4)")
                                   .arg(pendingFrame)
                                   .arg(value)
                                   .arg(pending->value)
                                   .arg(pending->kind);
            else if (!answer && pending->kind != DaliSim::DaliReply::Garbled)
                differences << QStringLiteral("%1: garbage on the bus, not from the simulated units").arg(pendingFrame);
            answers += answer;
            pending.reset();
            simulated.AdvanceTo(simulated.Now() + quint64(settling) + DaliSim::FrameDurationUs(8));
        }
        settle();
        QCOMPARE(differences, QStringList());
        QVERIFY(answers > 0);
        qInfo("%d frames on the bus as sent, %d answers as the simulated units give them", int(frames.size()), answers);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        for (const char* program : {"server/QuenorServer", "emulators/pebra/pebra-emulator"})
            QVERIFY2(QFile::exists(Binary(QLatin1String(program))), program);
        UseAnalyzerIdentity();
        const QString socket = UseEmulatedInstallation(folder.path());
        QVERIFY(!socket.isEmpty());
        // Fast timing: only the logic matters here, so frames reach the programs at once.
        QVERIFY(StartEmulator(emulator, Binary(QStringLiteral("emulators/pebra/pebra-emulator")),
                              {QStringLiteral("--socket"), socket, QStringLiteral("--serials"), QStringLiteral("PB000001"),
                               QStringLiteral("--gear"), QString::number(GearCount), QStringLiteral("--devices"),
                               QString::number(DeviceCount),
                               QStringLiteral("--timing"), QStringLiteral("fast"),
                               QStringLiteral("--rate"), QStringLiteral("0"),
                               QStringLiteral("--seed"), QString::number(Seed)}));

        QSettings& settings = ApplicationSettings();
        settings.clear();
        settings.setValue(QStringLiteral("LastStartedVersion"), QStringLiteral("1.4.0.0"));
        settings.setValue(QStringLiteral("GroupSequences"), false);
        settings.setValue(QStringLiteral("ProviderConfiguration/SelectedProviderName"), QStringLiteral("pebra"));
        settings.setValue(QStringLiteral("ProviderConfiguration/AutoConnect"), true);
        settings.setValue(QStringLiteral("pebra/Port"), QStringLiteral("PB000001"));

        watcher = new ModalWatcher();
        window = StartedWindow(ProviderKinds());
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        DaliProvider* provider = window->Configuration()->SingleProvider();
        QVERIFY(provider);
        QTRY_COMPARE_WITH_TIMEOUT(int(provider->GetConnectionStatus()), int(DaliProvider::Connected), 30000);
        dock = window->DefinitionsDock();
        QVERIFY(dock && dock->isVisible());
        QCOMPARE(dock->Communication(), Forward());
    }

    void cleanupTestCase()
    {
        QCOMPARE(watcher ? watcher->titles : QStringList(), QStringList());
        window.reset();
        delete watcher;
        StopServerAndEmulator(emulator);
    }

    // What the dock sends changes the simulated units as the commands say.
    void unitsFollowTheDock()
    {
        auto* tabs = W<QTabWidget>("sendTabWidget");
        // DAPC by raw level, by percent (below the curve's lowest step: level 1), by slider, and MASK.
        tabs->setCurrentWidget(W<QWidget>("sendDapcTab"));
        Enter(W<QSpinBox>("sendDapcRawLevelUpDown"), 200);
        SendDapc(AddressByte::ShortAddress, 3);
        QCOMPARE(Query(QStringLiteral("QUERY ACTUAL LEVEL"), 0, -1, 3), std::optional<quint8>(200));

        tabs->setCurrentWidget(W<QWidget>("sendDapcTab"));
        auto* percent = W<QDoubleSpinBox>("sendDapcPercentLevelUpDown");
        percent->setValue(0.05);
        QTest::keyClick(percent, Qt::Key_Enter);
        SendDapc(AddressByte::ShortAddress, 0);
        QCOMPARE(Query(QStringLiteral("QUERY ACTUAL LEVEL"), 0, -1, 0), std::optional<quint8>(1));

        // A typed value with the selector bit set goes out as the DAPC that the controls show.
        tabs->setCurrentWidget(W<QWidget>("sendDapcTab"));
        Type(W<QLineEdit>("sendDapcRawEdit"), QStringLiteral("FF05"));
        Expect(DaliForward, 0xFE05, 1, &Parser().DapcCommand(false));
        W<QToolButton>("sendDapcButton")->click();
        QCOMPARE(W<QLineEdit>("sendDapcRawEdit")->text(), QStringLiteral("FE05"));
        QCOMPARE(Query(QStringLiteral("QUERY ACTUAL LEVEL"), 0, -1, 0), std::optional<quint8>(5));

        tabs->setCurrentWidget(W<QWidget>("sendDapcTab"));
        W<QSlider>("sendDapcLevelSlider")->setValue(80);
        SendDapc(AddressByte::ShortAddress, 6);
        tabs->setCurrentWidget(W<QWidget>("sendDapcTab"));
        Enter(W<QSpinBox>("sendDapcRawLevelUpDown"), 255);
        SendDapc(AddressByte::ShortAddress, 6);
        QCOMPARE(Query(QStringLiteral("QUERY ACTUAL LEVEL"), 0, -1, 6), std::optional<quint8>(80));

        // A group joined (sent twice as the definition says), then a DAPC to the group.
        SendDefinition(QStringLiteral("ADD TO GROUP 7"), 0, -1, 3);
        QCOMPARE(Query(QStringLiteral("QUERY GROUPS 0-7"), 0, -1, 3), std::optional<quint8>(0x88));
        tabs->setCurrentWidget(W<QWidget>("sendDapcTab"));
        Enter(W<QSpinBox>("sendDapcRawLevelUpDown"), 77);
        SendDapc(AddressByte::Group, 7);
        QCOMPARE(Query(QStringLiteral("QUERY ACTUAL LEVEL"), 0, -1, 3), std::optional<quint8>(77));
        QCOMPARE(Query(QStringLiteral("QUERY ACTUAL LEVEL"), 0, -1, 0), std::optional<quint8>(5));

        // DTR first: a scene and the maximum level.
        SendDefinition(QStringLiteral("SET SCENE 9"), 0, -1, 3, -1, QStringLiteral("33"));
        QCOMPARE(Query(QStringLiteral("QUERY SCENE LEVEL 9"), 0, -1, 3), std::optional<quint8>(0x33));
        SendDefinition(QStringLiteral("GO TO SCENE 9"), 0, -1, 3);
        QCOMPARE(Query(QStringLiteral("QUERY ACTUAL LEVEL"), 0, -1, 3), std::optional<quint8>(0x33));
        SendDefinition(QStringLiteral("SET MAX LEVEL"), 0, -1, 3, -1, QStringLiteral("C8"));
        QCOMPARE(Query(QStringLiteral("QUERY MAX LEVEL"), 0, -1, 3), std::optional<quint8>(200));
        SendDefinition(QStringLiteral("RECALL MAX LEVEL"), 0, -1, 3);
        QCOMPARE(Query(QStringLiteral("QUERY ACTUAL LEVEL"), 0, -1, 3), std::optional<quint8>(200));

        // Broadcast OFF; a typed special command.
        QVERIFY(Take(Named(QStringLiteral("OFF"), 0)));
        Address(AddressByte::Broadcast, 0);
        QCOMPARE(W<QLineEdit>("sendCommandRawEdit")->text(), QStringLiteral("FF00"));
        SendCommand(Named(QStringLiteral("OFF"), 0));
        QCOMPARE(Query(QStringLiteral("QUERY LAMP POWER ON"), 0, -1, 3), std::optional<quint8>());
        SendRaw(0, QStringLiteral("A377"));
        QCOMPARE(Query(QStringLiteral("QUERY CONTENT DTR0"), 0, -1, 3), std::optional<quint8>(0x77));

        // Device type 8: a colour temperature of 300 mirek, activated; device type 6: a dimming curve.
        SendRaw(0, QStringLiteral("C301"));
        SendRaw(0, QStringLiteral("A32C"));
        SendRaw(0, QStringLiteral("C108"));
        SendDefinition(QStringLiteral("SET TEMPORARY COLOUR TEMPERATURE"), 0, 8, 4);
        SendRaw(0, QStringLiteral("C108"));
        SendDefinition(QStringLiteral("ACTIVATE"), 0, 8, 4);
        SendRaw(0, QStringLiteral("A302"));
        SendRaw(0, QStringLiteral("C108"));
        QCOMPARE(Query(QStringLiteral("QUERY COLOUR VALUE"), 0, 8, 4), std::optional<quint8>(0x01));
        QCOMPARE(Query(QStringLiteral("QUERY CONTENT DTR0"), 0, -1, 4), std::optional<quint8>(0x2C));
        SendRaw(0, QStringLiteral("A301"));
        SendRaw(0, QStringLiteral("C106"));
        SendDefinition(QStringLiteral("SELECT DIMMING CURVE"), 0, 6, 2);
        SendRaw(0, QStringLiteral("C106"));
        QCOMPARE(Query(QStringLiteral("QUERY DIMMING CURVE"), 0, 6, 2), std::optional<quint8>(1));

        // DALI-2: an instance's event priority through the DALI-2 DTR0, and device groups from DTR2:DTR1.
        SendDefinition(QStringLiteral("SET EVENT PRIORITY"), 2, -1, 0, 2, QStringLiteral("03"));
        QCOMPARE(Query(QStringLiteral("QUERY EVENT PRIORITY"), 2, -1, 0, 2), std::optional<quint8>(3));
        SendRaw(2, QStringLiteral("C13105"));
        SendRaw(2, QStringLiteral("C13200"));
        SendDefinition(QStringLiteral("ADD TO DEVICE GROUPS 0-15"), 2, -1, 1);
        QCOMPARE(Query(QStringLiteral("QUERY DEVICE GROUPS 0-7"), 2, -1, 1), std::optional<quint8>(0x05));

        // A raw bit pattern.
        tabs->setCurrentWidget(W<QWidget>("sendBitsTab"));
        Type(W<QLineEdit>("sendBitsRawEdit"), QStringLiteral("A5C"));
        W<QSpinBox>("sendBitsBitCountUpDown")->setValue(12);
        W<QToolButton>("sendBitsButton")->click();
        expectedFrames.append(QStringLiteral("6:12:A5C0"));
        expectedDefinitions.append(nullptr);

        CompareTheBus();
    }

    // Every definition of the list is found by its name, sent with its parameters to a unit that has it,
    // carried by the bus as composed, logged as that definition, and answered as the simulated unit does.
    void everyDefinitionIsSent()
    {
        const DaliCommand* dapc = &Parser().DapcCommand(false);
        for (const DaliCommand* definition : ListedDefinitions(Parser())) {
            const QString name = definition->DisplayName(false);
            const int standard = definition->standard;
            const int deviceType = DeviceTypeOf(definition);
            if (definition == dapc) {
                QVERIFY(Take(definition));
                QCOMPARE(W<QTabWidget>("sendTabWidget")->currentWidget(), W<QWidget>("sendDapcTab"));
                Enter(W<QSpinBox>("sendDapcRawLevelUpDown"), 100);
                SendDapc(AddressByte::ShortAddress, 1);
                continue;
            }
            // DTR1 and DTR2 go ahead as special commands of their own; so does DTR0 of a device-type
            // command, since ENABLE DEVICE TYPE must come right before it.
            const bool dali2 = standard == Standard::Dali103;
            if (Needs(definition, "DTR1"))
                SendRaw(standard == Standard::Dali103 ? 2 : 0, dali2 ? QStringLiteral("C13101") : QStringLiteral("C301"));
            if (Needs(definition, "DTR2"))
                SendRaw(dali2 ? 2 : 0, dali2 ? QStringLiteral("C13202") : QStringLiteral("C502"));
            const QString dtr0 = DtrOf(definition);
            if (deviceType >= 0) {
                if (!dtr0.isEmpty())
                    SendRaw(0, QStringLiteral("A3") + dtr0);
                SendRaw(0, QStringLiteral("C1%1").arg(deviceType, 2, 16, QLatin1Char('0')).toUpper());
            }

            QVERIFY2(Take(definition), qPrintable(name));
            QCOMPARE(W<QTabWidget>("sendTabWidget")->currentWidget(), W<QWidget>("sendCommandTab"));
            QCOMPARE(dock->selectedSendStandard(), standard);
            auto* raw = W<QLineEdit>("sendCommandRawEdit");
            if (dock->CommandAddressMode() == AddressByte::Special) {
                // The parameter bytes of a special command are typed into the raw value.
                const QString data = SpecialDataOf(definition);
                Type(raw, raw->text().left(raw->text().size() - data.size()) + data);
            } else {
                int address = 1;
                int instance = -1;
                if (standard == Standard::Dali)
                    address = deviceType == 6 ? 2 : deviceType == 8 ? 4 : 1;
                else if (standard == Standard::Dali105)
                    address = 0;
                else if (definition->instance == QLatin1String("254"))
                    address = 0;
                else {
                    address = definition->instanceType == 3 || definition->instanceType == 4 ? 1 : 0;
                    instance = definition->instanceType == 4 ? 1 : definition->instanceType == 3 ? 0
                               : definition->instanceType == 1                                ? 0
                                                                                              : 1;
                }
                Address(AddressByte::ShortAddress, address);
                if (instance >= 0)
                    Instance(InstanceByte::InstanceNumber, instance);
            }
            Dtr(deviceType >= 0 ? QString() : dtr0);
            SendCommand(definition);
        }
        CompareTheBus();
    }

private:
    // The DTR0 a definition is sent with; empty when it takes none. Values that keep the installation
    // usable for the commands that follow (addresses kept, no fades).
    static QString DtrOf(const DaliCommand* definition)
    {
        if (!Needs(definition, "DTR0"))
            return QString();
        const int n = definition->number;
        if (definition->standard == Standard::Dali103) {
            switch (n) {
            case 20: // SET SHORT ADDRESS: keep short address 0 of the device addressed
                return QStringLiteral("00");
            case 97: // SET EVENT PRIORITY
                return QStringLiteral("03");
            default:
                return QStringLiteral("0A");
            }
        }
        switch (n) {
        case 46: // SET FADE TIME
        case 48: // SET EXTENDED FADE TIME
            return QStringLiteral("00");
        case 47:
            return QStringLiteral("07");
        case 42:
            return QStringLiteral("C8");
        case 43:
            return QStringLiteral("10");
        case 128: // SET SHORT ADDRESS: keep short address 1
            return QStringLiteral("03");
        default:
            return n >= 64 && n <= 79 ? QStringLiteral("%1").arg(0x40 + n - 64, 2, 16).toUpper() : QStringLiteral("2A");
        }
    }

    // The hexadecimal parameter bytes at the end of a special command's raw value.
    static QString SpecialDataOf(const DaliCommand* definition)
    {
        switch (definition->standard) {
        case Standard::Dali: {
            if (!definition->command.contains(QLatin1Char('X')))
                return QString();
            switch (definition->number) {
            case 258: // INITIALISE: only gear without a short address, of which there is none
                return QStringLiteral("FF");
            case 264:
                return QStringLiteral("12");
            case 265:
                return QStringLiteral("34");
            case 266:
                return QStringLiteral("56");
            case 267: // PROGRAM SHORT ADDRESS: only selected gear
                return QStringLiteral("FF");
            case 268:
                return QStringLiteral("03");
            case 272:
                return QStringLiteral("06");
            case 273:
                return QStringLiteral("01");
            case 274:
                return QStringLiteral("02");
            default:
                return QStringLiteral("2A");
            }
        }
        case Standard::Dali103: {
            const int address = definition->address.toInt();
            if (address != 193) // the two-byte special commands
                return QStringLiteral("0102");
            switch (definition->instance.toInt()) {
            case 1:
            case 8:
                return QStringLiteral("FF");
            case 9:
                return QStringLiteral("01");
            case 48:
                return QStringLiteral("2A");
            case 49:
                return QStringLiteral("01");
            case 50:
                return QStringLiteral("02");
            default:
                return QStringLiteral("00");
            }
        }
        default:
            return QStringLiteral("112233");
        }
    }
};

QTEST_MAIN(TestDefinitionsEndToEnd)
#include "tst_definitionsendtoend.moc"
