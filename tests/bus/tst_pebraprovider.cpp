/*
 * Drives a PebraProvider against FakePebraInterface, which records the requests written to it and
 * plays back reports, so sending, connecting, the toolbar and the firmware switch can be checked
 * without a device. The usual path is to initialize the provider, choose a port, connect, act, and
 * then compare the call's result with the fake's recorded writes and the entries waiting in the
 * provider's queue. Connecting itself writes two requests and queues a status entry, so tests note
 * the write count or drain the queue before the step they check. The application settings, the
 * firmware file and one environment variable outlive a single test, so tests that depend on them
 * first put them into a known state.
 */
#include "FakePebraInterface.h"
#include "FirmwareTestHelpers.h"

#include "bus/ConnectButton.h"
#include "bus/PebraData.h"
#include "bus/PebraProvider.h"
#include "bus/ProviderSpecificEntries.h"
#include "bus/ProviderToolbar.h"
#include "bus/ReceivedEntryQueue.h"
#include "telegram/ApplicationSettings.h"
#include "telegram/DaliErrorEntry.h"
#include "telegram/DaliStatusEntry.h"
#include "telegram/DaliTextEntry.h"
#include "tests/AnalyzerIdentity.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QThread>
#include <QToolBar>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

using PebraEntry = ProviderSpecificDaliCommandEntry<PebraData>;
using Reports = std::vector<FakePebraInterface::Report>;

// Makes the provider's actions, button and bootloader reachable for the tests and collects its
// critical messages. The fake is held as a plain pointer and is not owned, so it has to outlive
// the provider; the tests declare it first for that reason.
class TestPebraProvider : public PebraProvider
{
    Q_OBJECT

public:
    TestPebraProvider(QObject* parent, FakePebraInterface* fake) : PebraProvider(parent, fake), fake(fake) {}
    // The copy gets this object as its parent, which deletes it, and it shares the same fake.
    // Returning this class is what lets interfacesKeepTheirNumbers cast the created instance to
    // TestPebraProvider.
    DaliProvider* Clone() override { return new TestPebraProvider(this, fake); }
    QAction* Info() const { return infoAction; }
    QAction* Recover() const { return recoverAction; }
    ConnectButton* Connector() const { return connectButton; }
    // Hands the bootloader over to the provider and returns a plain pointer for looking at it
    // later. The pointer is taken before the move, because the unique_ptr is empty afterwards, and
    // it must not be deleted by the caller.
    AnsweringBootloader* AnswerFirmwareQuestions()
    {
        auto answering = std::make_unique<AnsweringBootloader>(this);
        AnsweringBootloader* kept = answering.get();
        UseBootloader(std::move(answering));
        return kept;
    }

    FakePebraInterface* fake;
    QStringList critical;

protected:
    // Records the text and returns at once, so a test runs on without anybody confirming a message
    // and can compare the list.
    void ShowCriticalMessage(const QString& message) override { critical << message; }
};

// A firmware file of the version in the folder where the updater looks; a null version removes it.
bool PutFirmwareFile(int major, int minor, int build)
{
    const QString folder = PebraBootloader::FirmwareFolder();
    const QString path = QDir(folder).filePath(QStringLiteral("Pebra.bin"));
    // A negative major number is what asks for removal; 0 would write a file of version 0. A file
    // that is already absent counts as success, so a test can call this without knowing what an
    // earlier run left behind.
    if (major < 0)
        return !QFile::exists(path) || QFile::remove(path);
    // The version sits in bytes 2, 3 and 4, and the rest is filler. For 1.4.0 the file therefore
    // starts 5A 5A 01 04 00.
    QByteArray bytes(1000, char(0x5A));
    bytes[2] = char(major);
    bytes[3] = char(minor);
    bytes[4] = char(build);
    QFile file(path);
    // The folder has to exist before the file can be opened, and the && chain keeps that order and
    // stops at the first failure. A short write also yields false.
    return QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Codes of the status entries, in order, that the provider handed over since the last call.
QList<int> TakeStatusCodes(DaliProvider& provider, std::vector<std::unique_ptr<DaliLogEntry>>* others = nullptr)
{
    // Without a list for the others, entries that are not plain status entries are dropped here,
    // and they cannot be fetched again later.
    QList<int> codes;
    for (ReceivedEntryQueue::Item& item : provider.EntryQueue()->TakeAll()) {
        // A text entry also passes the cast to DaliStatusEntry, but its code is a severity rather
        // than a status, so it is kept out of the codes and goes to the others.
        if (auto* status = dynamic_cast<DaliStatusEntry*>(item.entry.get()); status && !dynamic_cast<DaliTextEntry*>(status))
            codes << status->code;
        else if (others)
            others->push_back(std::move(item.entry));
    }
    return codes;
}

// Chooses the port as a stored setting would, in a settings file of this test's own.
void ChoosePort(DaliProvider& provider, const QString& serial)
{
    // Static, so the folder outlives the call and is removed when the program ends; a local one
    // would take the settings file away on return.
    static QTemporaryDir folder;
    ChoosePort(provider, serial, folder.filePath(QStringLiteral("port.ini")));
}

// Brings a provider up in the order the tests rely on: initialize, choose the fake's first
// interface, connect. The outcome is not checked here, and a fake with an empty serial list would
// have an empty serial chosen.
std::unique_ptr<TestPebraProvider> ConnectedProvider(FakePebraInterface& fake)
{
    auto provider = std::make_unique<TestPebraProvider>(nullptr, &fake);
    provider->Initialize();
    ChoosePort(*provider, fake.serials.value(0));
    provider->Connect();
    return provider;
}

// Each part is cut to eight bits, so 256 would become 0. Version(0, 0, 0) serves in the info
// button rows as the version that is not known.
FirmwareInfo Version(int major, int minor, int build)
{
    FirmwareInfo info;
    info.versionMajor = quint8(major);
    info.versionMinor = quint8(minor);
    info.versionBuild = quint8(build);
    return info;
}

} // namespace

// QtTest keeps column values in its own table by metatype, so a type used in addColumn and QFETCH
// has to be declared as one.
Q_DECLARE_METATYPE(Reports)
Q_DECLARE_METATYPE(FirmwareInfo)

class TestPebraProviderCase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QtTest runs initTestCase once before the first test function, so the identity is set
        // before any test makes a provider or reads the application settings.
        UseAnalyzerIdentity();
    }

    void frameRequests_data()
    {
        // Each row gives a frame value and the five bytes it must become. Values are packed from
        // the first byte with the highest bits first, and the unused bytes are zero: the 16 bits
        // of 0xFF90 become FF 90 00 00 00.
        QTest::addColumn<int>("kind");
        QTest::addColumn<quint32>("frame");
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("newForm");
        QTest::addColumn<int>("bits");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("DALI") << 0 << 0xFF90u << 0 << false << 16 << QByteArray::fromHex("FF90000000");
        QTest::newRow("DALI-2 twice") << 4 << 0x123456u << 1 << false << 24 << QByteArray::fromHex("1234560000");
        // A 25-bit frame carries one bit more than its 24-bit value: a 1 is inserted after the
        // upper 16 bits. 0x0ABCDE splits into 0ABC and DE; 1 followed by 1101 1110 gives 1110
        // 1111, which is EF, and a last bit 0 that goes into the fourth byte.
        QTest::newRow("eDALI old, bit 0") << 1 << 0x0ABCDEu << 0 << false << 25 << QByteArray::fromHex("0ABCEF0000");
        QTest::newRow("eDALI new, bit 0") << 1 << 0x0ABCDEu << 0 << true << 25 << QByteArray::fromHex("0ABCEF0000");
        // With the value's lowest bit set, the two forms differ. The old form puts the 25th bit at
        // the bottom of the fourth byte, giving 01.
        QTest::newRow("eDALI old, bit 1") << 1 << 0x0ABCDFu << 0 << false << 25 << QByteArray::fromHex("0ABCEF0100");
        // The new form puts the 25th bit at the top of the fourth byte, directly after the 24 bits
        // before it, giving 80. When that bit is 0, both forms yield the same bytes, as the rows
        // above show.
        QTest::newRow("eDALI new, bit 1") << 1 << 0x0ABCDFu << 0 << true << 25 << QByteArray::fromHex("0ABCEF8000");
        QTest::newRow("DSI") << 3 << 0x7Fu << 0 << false << 8 << QByteArray::fromHex("7F00000000");
        QTest::newRow("DALI-FW") << 7 << 0xA1B2C3D4u << 0 << false << 32 << QByteArray::fromHex("A1B2C3D400");
    }
    void frameRequests()
    {
        QFETCH(int, kind);
        QFETCH(quint32, frame);
        QFETCH(int, flags);
        QFETCH(bool, newForm);
        QFETCH(int, bits);
        QFETCH(QByteArray, bytes);
        QuenorRequest request;
        // Building a request is static and fills its last argument, so the layout can be checked
        // without a provider or a connection.
        QVERIFY(PebraProvider::BuildFrameRequest(kind, frame, flags, newForm, request));
        QCOMPARE(int(request.bitCount), bits);
        // The array has no terminator, so the length is given. Comparing all five bytes also
        // proves that the bytes after the frame are zero.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(request.frame), 5), bytes);
        QCOMPARE(int(request.sendFlags), flags);
        QCOMPARE(int(request.frameKind), 0);
        QCOMPARE(request.value, 0u);
    }

    void framesTheInterfaceCannotSendFailWithoutAWrite()
    {
        FakePebraInterface fake;
        auto provider = ConnectedProvider(fake);
        // Connecting has already written requests, so the check is that the count does not grow,
        // not that it is zero.
        const size_t before = fake.Writes().size();
        // These kinds have no row in frameRequests_data. On an open connection they give
        // SendFailed, which differs from the NotSent of a provider that is not connected.
        for (int kind : {2, 5, 6, 8}) {
            QCOMPARE(provider->Send(kind, 0x12, 0).status, int(SendResult::SendFailed));
        }
        QCOMPARE(fake.Writes().size(), before);
        // Not connected: nothing is sent at all.
        TestPebraProvider idle(nullptr, &fake);
        // 0xFF90 of kind 0 is a frame that can be sent, so the missing connection is the sole
        // reason for the refusal.
        QCOMPARE(idle.Send(0, 0xFF90, 0).status, int(SendResult::NotSent));
        const quint8 bits[5] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        QVERIFY(!idle.SendManchester(bits, 16));
    }

    void sendOutcomes_data()
    {
        using F = FakePebraInterface;
        // Each row lists the reports the fake plays back after a send. They come in stages: the
        // interface accepts or refuses, then the echo of the frame appears, then an answer,
        // nothing or garbage follows. The stage at which the list stops decides the status.
        QTest::addColumn<int>("flags");
        QTest::addColumn<Reports>("reaction");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("timesOut");
        QTest::newRow("answer") << 0 << Reports{F::SendResult(0), F::Echo(0x01, 0x90), F::Answer(0xFF)}
                                << int(SendResult::Answer) << 0xFF << false;
        // A report that nothing followed ends the wait early, so NoAnswer is a known outcome here
        // and not a time-out.
        QTest::newRow("nothing followed") << 0 << Reports{F::SendResult(0), F::Echo(0x01, 0x90), F::NothingFollowed()}
                                          << int(SendResult::NoAnswer) << 0 << false;
        // A receive error after the echo counts as something having answered unreadably, so the
        // status is Trash and the answer byte stays 0.
        QTest::newRow("garbage") << 0
                                 << Reports{F::SendResult(0), F::Echo(0x01, 0x90), F::BusData(QuenorTelegram::ReceiveError)}
                                 << int(SendResult::Trash) << 0 << false;
        QTest::newRow("refused") << 0 << Reports{F::SendResult(1)} << int(SendResult::NotSent) << 0 << false;
        // Without even a send result, the frame counts as not sent, and this is learned by waiting
        // out the time.
        QTest::newRow("no reaction") << 0 << Reports{} << int(SendResult::NotSent) << 0 << true;
        // Once the interface has accepted the frame, a missing echo is a failure of the send, so
        // the status differs from the row above although both run into the time-out.
        QTest::newRow("accepted, no echo") << 0 << Reports{F::SendResult(0)} << int(SendResult::SendFailed) << 0 << true;
        // Twice: an answer after the first, nothing reported after the second: garbage by time-out.
        QTest::newRow("twice") << 1
                               << Reports{F::SendResult(0), F::Echo(0x01, 0x90), F::Answer(0x12), F::SendResult(0),
                                          F::Echo(0x01, 0x90)}
                               << int(SendResult::Trash) << 0 << true;
        // With the twice flag the reports come as two full rounds, and the outcome of the second
        // decides: nothing follows the first frame, yet the result is the 0x34 of the second.
        QTest::newRow("twice, both answered") << 1
                                              << Reports{F::SendResult(0), F::Echo(0x01, 0x90), F::NothingFollowed(),
                                                         F::SendResult(0), F::Echo(0x01, 0x90), F::Answer(0x34)}
                                              << int(SendResult::Answer) << 0x34 << false;
    }
    void sendOutcomes()
    {
        QFETCH(int, flags);
        QFETCH(Reports, reaction);
        QFETCH(int, status);
        QFETCH(int, answer);
        QFETCH(bool, timesOut);
        FakePebraInterface fake;
        // The lambda holds the reaction by reference. That works because the reaction is declared
        // before the fake and the provider and is therefore destroyed after both.
        fake.onSend = [&](const QuenorRequest&) { return reaction; };
        auto provider = ConnectedProvider(fake);
        QElapsedTimer clock;
        clock.start();
        // The frame matches the bytes 01 90 that the rows use for their echoes.
        const SendResult result = provider->Send(0, 0x0190, flags);
        QCOMPARE(result.status, status);
        QCOMPARE(int(result.answer), answer);
        // The limits lie on both sides of the 500 ms a silent send waits: below 400 ms the reports
        // ended the wait, from 450 ms on the time-out did. The gap leaves room for timer and
        // scheduling jitter.
        if (!timesOut)
            QVERIFY2(clock.elapsed() < 400, "the outcome was known before the time-out");
        else
            QVERIFY(clock.elapsed() >= 450);
    }

    void theLogGetsTheEchoAndTheAnswer()
    {
        using F = FakePebraInterface;
        FakePebraInterface fake;
        fake.onSend = [](const QuenorRequest&) { return Reports{F::SendResult(0), F::Echo(0x01, 0x90), F::Answer(0xFF)}; };
        auto provider = ConnectedProvider(fake);
        provider->SetLine(3);
        // Takes away the entry that connecting left, so that what is collected below belongs to
        // the send.
        TakeStatusCodes(*provider);
        QCOMPARE(provider->Send(0, 0x0190, 0).status, int(SendResult::Answer));
        std::vector<std::unique_ptr<DaliLogEntry>> entries;
        // Entries may arrive over several polls, so each poll appends to the same vector until
        // both are there. The extra parentheses keep the comma expression one macro argument.
        QTRY_VERIFY_WITH_TIMEOUT((TakeStatusCodes(*provider, &entries), entries.size() >= 2), 5000);
        // The vector still owns the entries; these are views of them. A cast to the wrong type
        // gives null, which the check below catches before anything is read.
        auto* forward = dynamic_cast<PebraEntry*>(entries[0].get());
        auto* backward = dynamic_cast<PebraEntry*>(entries[1].get());
        QVERIFY(forward && backward);
        QCOMPARE(forward->frameValue, 0x0190u);
        QCOMPARE(backward->frameType, int(BackwardFrame));
        // A backward frame's value is aligned to the top of the 32 bits, so the answer 0xFF reads
        // 0xFF000000, while the 16-bit forward frame above is stored as plain 0x0190.
        QCOMPARE(backward->frameValue, 0xFF000000u);
        QCOMPARE(forward->lineTag, quint16(0xC003));
    }

    // A link that cannot carry the request fails the send at once instead of waiting for an answer.
    void aWriteThatFailsFailsTheSendAtOnce()
    {
        FakePebraInterface fake;
        auto provider = ConnectedProvider(fake);
        // Switched off after connecting, because connecting writes requests of its own.
        fake.writeResult = false;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(provider->Send(0, 0x0190, 0).status, int(SendResult::SendFailed));
        const quint8 bits[2] = {0xA5, 0xC0};
        // Twelve bits take up two bytes, so the array is just long enough.
        QVERIFY(!provider->SendManchester(bits, 12));
        // The limit covers both failed sends together and is still shorter than a single 500 ms
        // wait.
        QVERIFY(clock.elapsed() < 300);
        // The tracker was cleared: the next send goes out again.
        fake.writeResult = true;
        // The fake now answers in full, so NoAnswer below shows that a whole send went through,
        // from acceptance to outcome.
        fake.onSend = [](const QuenorRequest&) {
            return Reports{FakePebraInterface::SendResult(0), FakePebraInterface::Echo(0x01, 0x90),
                           FakePebraInterface::NothingFollowed()};
        };
        QCOMPARE(provider->Send(0, 0x0190, 0).status, int(SendResult::NoAnswer));
    }

    void aSecondSendWhileOneWaitsIsRefusedAtOnce()
    {
        FakePebraInterface fake; // silent: the first send waits its 500 ms
        auto provider = ConnectedProvider(fake);
        const size_t before = fake.Writes().size();
        std::atomic<int> first{-1};
        // Send blocks its caller until the outcome is known, so the first send needs a thread of
        // its own while this one tries the second.
        QThread* sender = QThread::create([&] { first = provider->Send(0, 0x0190, 0).status; });
        sender->start();
        // Once the write is recorded, the first send is known to be waiting. Without this step the
        // second send could get in first and the two would swap roles.
        QVERIFY(fake.WaitForWrites(before + 1));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(provider->Send(0, 0x0191, 0).status, int(SendResult::NotSent));
        QVERIFY(clock.elapsed() < 300);
        QVERIFY(sender->wait(5000));
        delete sender;
        // Read after the thread has finished. The first send ends by its own time-out with no
        // reaction at all, so the second attempt did not alter its outcome.
        QCOMPARE(first.load(), int(SendResult::NotSent));
        // One write more than before: the refused send did not reach the interface.
        QCOMPARE(fake.Writes().size(), before + 1);
    }

    // A send that waits on a script thread while the GUI disconnects finishes before the reader goes.
    void disconnectingWakesAWaitingSend()
    {
        FakePebraInterface fake; // silent: the send would wait its 500 ms
        auto provider = ConnectedProvider(fake);
        const size_t before = fake.Writes().size();
        std::atomic<int> status{-1};
        QElapsedTimer clock;
        QThread* sender = QThread::create([&] { status = provider->Send(0, 0x0190, 0).status; });
        sender->start();
        QVERIFY(fake.WaitForWrites(before + 1));
        // Started when the request is already out and nearly all of the 500 ms still lies ahead,
        // so finishing within 400 ms can come only from the disconnect.
        clock.start();
        provider->Disconnect();
        QVERIFY(sender->wait(5000));
        delete sender;
        QVERIFY2(clock.elapsed() < 400, "the send was woken, not left to its time-out");
        // The request was written, but no report confirmed it before the close, so the status is
        // the same as for a send without any reaction.
        QCOMPARE(status.load(), int(SendResult::NotSent));
        // A send after the close is not sent.
        QCOMPARE(provider->Send(0, 0x0190, 0).status, int(SendResult::NotSent));
    }

    void manchesterPatterns()
    {
        using F = FakePebraInterface;
        FakePebraInterface fake;
        fake.onSend = [](const QuenorRequest&) { return Reports{F::SendResult(0), F::Echo(0xAA, 0xAA), F::NothingFollowed()}; };
        auto provider = ConnectedProvider(fake);
        // Six bytes, so that a request for 41 bits still stays inside the array, and so that a
        // sixth byte wrongly taken over could be noticed.
        const quint8 bits[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
        // Both lengths lie outside the accepted range. The upper limit is 40 bits, which is what
        // the five frame bytes hold.
        QVERIFY(!provider->SendManchester(bits, 3));
        QVERIFY(!provider->SendManchester(bits, 41));
        const size_t before = fake.Writes().size();
        QVERIFY(provider->SendManchester(bits, 40));
        const auto written = fake.Writes();
        QCOMPARE(written.size(), before + 1);
        const QuenorRequest& request = written.back().request;
        QCOMPARE(int(request.bitCount), 40);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(request.frame), 5), QByteArray::fromHex("123456789A"));
        QCOMPARE(int(written.back().kind), int(QuenorTelegram::Send));

        QuenorRequest nine;
        // Nine bits are rounded up to two whole bytes. The second byte is copied as it is, 34, and
        // the seven bits beyond the ninth are not cleared; the bit count tells which ones matter.
        QVERIFY(PebraProvider::BuildManchesterRequest(bits, 9, nine));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(nine.frame), 5), QByteArray::fromHex("1234000000"));
        // A refused pattern reports false.
        fake.onSend = [](const QuenorRequest&) { return Reports{F::SendResult(1)}; };
        QVERIFY(!provider->SendManchester(bits, 8));
    }

    void connectingAndDisconnecting()
    {
        FakePebraInterface fake;
        // Set before connecting, so that the open connection reports support for frame kind 1,
        // which is checked below.
        fake.eDali = true;
        TestPebraProvider provider(nullptr, &fake);
        provider.Initialize();
        ChoosePort(provider, QStringLiteral("PB000001"));
        // The spies are attached after the port has been chosen, so they count only what
        // connecting and disconnecting emit.
        QSignalSpy statuses(&provider, &DaliProvider::ConnectionStatusChanged);
        QSignalSpy busStatuses(&provider, &DaliProvider::BusStatusChanged);
        provider.Connect();
        QCOMPARE(provider.GetConnectionStatus(), int(DaliProvider::Connected));
        QCOMPARE(provider.GetBusStatus(), int(DaliProvider::Idle));
        QCOMPARE(busStatuses.count(), 1);
        QVERIFY(provider.IsFrameTypeSupported(1));
        QCOMPARE(TakeStatusCodes(provider), QList<int>{InterfaceConnected});
        // The version and the information request, with all request fields zero.
        const auto written = fake.Writes();
        // Checked before the elements are read, since a shorter list would be indexed past its
        // end.
        QCOMPARE(written.size(), size_t(2));
        QCOMPARE(int(written[0].kind), 3);
        QCOMPARE(int(written[0].subKind), 0);
        QCOMPARE(int(written[1].kind), 3);
        QCOMPARE(int(written[1].subKind), 4);
        QVERIFY(!written[0].hadRecord);

        statuses.clear();
        provider.Disconnect();
        QCOMPARE(statuses.count(), 2); // the close and the disconnect each say so
        QCOMPARE(statuses.at(1).at(0).value<DaliProvider::ConnectionStatus>(), DaliProvider::NotConnected);
        QCOMPARE(provider.GetBusStatus(), int(DaliProvider::Unknown));
        QCOMPARE(TakeStatusCodes(provider), QList<int>{InterfaceDisconnected});
        // The first open got handle 1, and exactly that one is closed, once.
        QCOMPARE(fake.closedHandles, QList<int>{1});

        // From here the same provider is refused by the interface. The attempt ends in
        // ConnectionError with a reason text and leaves no entry in the log, as no connection came
        // about.
        fake.refuseOpen = true;
        provider.Connect();
        QCOMPARE(provider.GetConnectionStatus(), int(DaliProvider::ConnectionError));
        QCOMPARE(provider.ConnectionFailure(), QStringLiteral("the interface server could not open USB1 (PB000001)"));
        QVERIFY(TakeStatusCodes(provider).isEmpty());
    }

    void aRefusedOpenSaysWhy_data()
    {
        // One row for each failure the fake can be told to report. The reason is written as a
        // plain literal; QtTest stores it as a QString, which is what the column needs.
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no server") << int(IPebraCommunication::LinkUnreachable)
                                   << "interface server not reachable";
        QTest::newRow("not listed") << int(IPebraCommunication::InterfaceNotListed) << "USB1 (PB000001) not found";
        QTest::newRow("in use") << int(IPebraCommunication::InterfaceInUse)
                                << "USB1 (PB000001) is already in use in this program";
        QTest::newRow("no answer") << int(IPebraCommunication::OpenUnanswered)
                                   << "the interface server did not answer";
    }
    void aRefusedOpenSaysWhy()
    {
        QFETCH(int, failure);
        QFETCH(QString, reason);
        FakePebraInterface fake;
        fake.refuseOpen = true;
        // The provider asks for the failure during Connect, so it has to be in place before that
        // call.
        fake.openFailure = failure;
        TestPebraProvider provider(nullptr, &fake);
        provider.Initialize();
        ChoosePort(provider, fake.serials.value(0));
        provider.Connect();
        // The status is the same for each failure; the reason text alone tells them apart.
        QCOMPARE(provider.GetConnectionStatus(), int(DaliProvider::ConnectionError));
        QCOMPARE(provider.ConnectionFailure(), reason);
    }

    void aLostInterfaceIsLoggedClosedAndListedAgain()
    {
        FakePebraInterface fake;
        auto provider = ConnectedProvider(fake);
        TakeStatusCodes(*provider);
        // Initializing may already have listed the interfaces, so the test looks for one further
        // listing instead of a fixed number.
        const int enumerations = fake.enumerations;
        fake.Lose();
        // The loss is noticed outside this call, so the test keeps the event loop running until
        // the provider has closed.
        QTRY_COMPARE_WITH_TIMEOUT(provider->GetConnectionStatus(), int(DaliProvider::NotConnected), 5000);
        // The loss is logged before the close that it causes, and the order of the two codes is
        // part of the check.
        QCOMPARE(TakeStatusCodes(*provider), QList<int>({InterfaceLost, InterfaceDisconnected}));
        QCOMPARE(fake.enumerations, enumerations + 1);
        // The handle is back to zero, so nothing can be written to the lost interface by mistake.
        QVERIFY(!provider->Handle());
        // Connecting again opens the interface again.
        provider->Connect();
        QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::Connected));
    }

    void aLostLinkIsReportedWithoutRestartingTheServer()
    {
        FakePebraInterface fake;
        auto provider = ConnectedProvider(fake);
        TakeStatusCodes(*provider);
        const int enumerations = fake.enumerations;
        // Here the link to the server broke rather than the interface vanishing. The two status
        // codes are the same, but an error text is added and the interfaces are not listed again.
        fake.Lose(IPebraCommunication::ReadLinkLost);
        QTRY_COMPARE_WITH_TIMEOUT(provider->GetConnectionStatus(), int(DaliProvider::NotConnected), 5000);
        std::vector<std::unique_ptr<DaliLogEntry>> others;
        QCOMPARE(TakeStatusCodes(*provider, &others), QList<int>({InterfaceLost, InterfaceDisconnected}));
        QCOMPARE(others.size(), size_t(1));
        // The first vector element is the text entry that TakeStatusCodes sorted out; its code
        // holds the severity.
        QCOMPARE(dynamic_cast<DaliTextEntry*>(others[0].get())->code, int(DaliTextSeverity::Error));
        QCOMPARE(fake.enumerations, enumerations);
    }

    void theInfoButtonShowsTheVersionThatWasReported()
    {
        FakePebraInterface fake;
        QToolBar bar;
        TestPebraProvider provider(nullptr, &fake);
        ProviderToolbar toolbar(&bar, nullptr, &provider);
        provider.Initialize();
        provider.AddToolbarControls(&toolbar);
        ChoosePort(provider, QStringLiteral("PB000001"));
        // Without a reported version the button has nothing to show. The flag asked here belongs
        // to the action, so the bar need not be on screen.
        QVERIFY(!provider.Info()->isVisible());
        provider.Connect();
        // Queued after connecting, so the version arrives as a later report and the button has to
        // update itself.
        fake.Queue(FakePebraInterface::Information(0, 1, 2, 0));
        fake.Queue(FakePebraInterface::Information(QuenorTelegram::ExtendedInformation, 0, 0, 0));
        QTRY_COMPARE_WITH_TIMEOUT(provider.Info()->text(), QStringLiteral("V1.2.0 eD"), 5000);
        QVERIFY(provider.Info()->isVisible());
        QVERIFY(provider.VersionText().contains(QStringLiteral("Firmware version: 1.2.0")));
        QCOMPARE(provider.Info()->toolTip(), provider.VersionText());
        provider.Disconnect();
        // Closing takes back the version, so the button cannot go on showing that of an interface
        // no longer connected.
        QVERIFY(!provider.Info()->isVisible());
        QVERIFY(provider.Info()->text().isEmpty());
        provider.RemoveToolbarControls();
    }

    void infoButtonStates_data()
    {
        QTest::addColumn<FirmwareInfo>("interface");
        QTest::addColumn<FirmwareInfo>("file");
        QTest::addColumn<bool>("eDali");
        QTest::addColumn<bool>("update");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<bool>("icon");
        // The one row with an icon: the interface is older than the file and an update is allowed,
        // so the tooltip offers the file's version after an empty line.
        QTest::newRow("older interface") << Version(1, 3, 9) << Version(1, 4, 0) << false << true << true << "V1.3.9"
                                         << "desc\n\nClick to load firmware 1.4.0." << true;
        // With equal versions there is no offer, and the tooltip gets just the line about eD
        // support.
        QTest::newRow("same") << Version(1, 4, 0) << Version(1, 4, 0) << true << false << true << "V1.4.0 eD"
                              << "desc\neD support enabled." << false;
        // An interface newer than the file gets no offer although its version differs, so the
        // comparison is by order and not by inequality.
        QTest::newRow("newer") << Version(2, 0, 0) << Version(1, 4, 0) << false << false << true << "V2.0.0" << "desc"
                               << false;
        // A file version of 0.0.0 means there is none. The button text still ends in eD, but the
        // tooltip stays the bare description, without the eD line.
        QTest::newRow("no file") << Version(1, 3, 9) << Version(0, 0, 0) << true << true << true << "V1.3.9 eD"
                                 << "desc" << false;
        // Without an interface version the button is hidden and empty, even with a valid file and
        // the update flag set.
        QTest::newRow("no version yet") << Version(0, 0, 0) << Version(1, 4, 0) << false << true << false << ""
                                        << "desc" << false;
    }
    void infoButtonStates()
    {
        QFETCH(FirmwareInfo, interface);
        QFETCH(FirmwareInfo, file);
        QFETCH(bool, eDali);
        QFETCH(bool, update);
        QFETCH(bool, visible);
        QFETCH(QString, text);
        QFETCH(QString, toolTip);
        QFETCH(bool, icon);
        const PebraProvider::InfoButtonState state =
            PebraProvider::InfoButton(QStringLiteral("desc"), true, interface, file, eDali, update);
        QCOMPARE(state.visible, visible);
        QCOMPARE(state.text, text);
        QCOMPARE(state.toolTip, toolTip);
        QCOMPARE(!state.iconPath.isEmpty(), icon);
        // The second argument alone hides the button, whatever the versions say.
        QVERIFY(!PebraProvider::InfoButton(QStringLiteral("desc"), false, interface, file, eDali, update).visible);
    }

    // With a firmware file the connect button's menu offers the recovery and the info button compares
    // the interface's version with the file's; without one, neither.
    void theFirmwareFileShapesTheControls()
    {
        // A file left by an interrupted run would make the first half see a version, so it is
        // removed first.
        QVERIFY(PutFirmwareFile(-1, 0, 0));
        FakePebraInterface fake;
        {
            // The block ends this provider before the file is written; the one below is built with
            // the file in place.
            QToolBar bar;
            TestPebraProvider provider(nullptr, &fake);
            ProviderToolbar toolbar(&bar, nullptr, &provider);
            provider.AddToolbarControls(&toolbar);
            QVERIFY(!provider.FirmwareFileVersion().IsValid());
            QVERIFY(!provider.Recover());
            QVERIFY(!provider.Connector()->menu());
            provider.RemoveToolbarControls();
        }
        QVERIFY(PutFirmwareFile(1, 4, 0));
        QToolBar bar;
        TestPebraProvider provider(nullptr, &fake);
        ProviderToolbar toolbar(&bar, nullptr, &provider);
        provider.Initialize();
        provider.AddToolbarControls(&toolbar);
        QCOMPARE(int(provider.FirmwareFileVersion().versionMinor), 4);
        QVERIFY(provider.Recover());
        QCOMPARE(provider.Recover()->text(), QStringLiteral("Try to recover interface"));
        QCOMPARE(provider.Recover()->toolTip(),
                 QStringLiteral("If a firmware update failed previously (orange LED), this may recover the device by "
                                "loading the firmware again."));
        QVERIFY(provider.Connector()->menu()->actions().contains(provider.Recover()));
        QCOMPARE(provider.Connector()->popupMode(), QToolButton::MenuButtonPopup);

        ChoosePort(provider, QStringLiteral("PB000001"));
        provider.Connect();
        // 1.3.9 is older than the 1.4.0 in the file, which is what brings the icon and the offer.
        fake.Queue(FakePebraInterface::Information(0, 1, 3, 9));
        QTRY_COMPARE_WITH_TIMEOUT(provider.Info()->text(), QStringLiteral("V1.3.9 eD"), 5000);
        QVERIFY(!provider.Info()->icon().isNull()); // not up to date
        QCOMPARE(provider.Info()->toolTip(),
                 provider.VersionText() + QStringLiteral("\n\nClick to load firmware 1.4.0.\neD support enabled."));
        provider.Disconnect();
        provider.RemoveToolbarControls();
        // Removing the controls also resets the recovery action, so no pointer to a removed action
        // is left.
        QVERIFY(!provider.Recover());
        // Takes the file away again, because the folder is shared and other tests look at the info
        // button too.
        QVERIFY(PutFirmwareFile(-1, 0, 0));
    }

    // The info button's update of the open interface: the switch requests go to the open interface from
    // the GUI thread only, the port is closed before the interface leaves, and afterwards the provider
    // connects again. Here no interface ever shows up in bootloader mode, which is reported, and the
    // interface is back as it was.
    void theInfoButtonSwitchesClosesAndReconnects()
    {
        // Points to a socket name inside a temporary folder where nothing creates a socket, so the
        // search for a bootloader finds no emulator.
        qputenv("PEBRA_EMULATOR_SOCKET", QFile::encodeName(folderFile() + QStringLiteral(".nosocket")));
        QVERIFY(PutFirmwareFile(1, 4, 0));
        FakePebraInterface fake;
        QToolBar bar;
        TestPebraProvider provider(nullptr, &fake);
        ProviderToolbar toolbar(&bar, nullptr, &provider);
        // Put in place before the button is triggered, so that the question about loading the
        // firmware is answered by the test.
        AnsweringBootloader* bootloader = provider.AnswerFirmwareQuestions();
        provider.Initialize();
        provider.AddToolbarControls(&toolbar);
        ChoosePort(provider, QStringLiteral("PB000001"));
        provider.Connect();
        fake.Queue(FakePebraInterface::Information(0, 1, 3, 9));
        QTRY_VERIFY_WITH_TIMEOUT(provider.Info()->isVisible(), 5000);
        TakeStatusCodes(provider);
        // The index of the first request that belongs to the update; what connecting wrote lies
        // before it.
        const size_t before = fake.Writes().size();

        provider.Info()->trigger();
        QCOMPARE(bootloader->asked.size(), 1);
        // Lets work the update has queued run before the results are compared.
        QCoreApplication::processEvents();
        QCOMPARE(provider.critical, QStringList{QStringLiteral("Could not connect to bootloader.")});
        const auto written = fake.Writes();
        // The switch consists of two requests, sub-kinds 1 and 2, in this order. Both carry handle
        // 1, so they were written while the port was still open.
        QCOMPARE(int(written[before].kind), 3);
        QCOMPARE(int(written[before].subKind), 1);
        QCOMPARE(written[before].handle, 1);
        QCOMPARE(int(written[before + 1].subKind), 2);
        QCOMPARE(written[before + 1].handle, 1);
        // Runs to the end of the list, so the requests written by connecting again are checked for
        // their thread as well.
        for (size_t i = before; i < written.size(); ++i)
            QCOMPARE(written[i].thread, QThread::currentThread());
        QCOMPARE(fake.closedHandles, QList<int>{1});
        QCOMPARE(provider.GetConnectionStatus(), int(DaliProvider::Connected));
        // A new handle proves that the interface was really opened a second time and not just left
        // open.
        QCOMPARE(provider.Handle(), 2);
        QCOMPARE(TakeStatusCodes(provider), QList<int>({InterfaceDisconnected, InterfaceConnected}));
        provider.RemoveToolbarControls();
        QVERIFY(PutFirmwareFile(-1, 0, 0));
        // The variable belongs to the whole process, so it is removed for the tests that follow.
        qunsetenv("PEBRA_EMULATOR_SOCKET");
    }

    void interfacesKeepTheirNumbers()
    {
        // A reference to settings shared with the provider: what is stored here is what the
        // provider reads, and its own changes can be read back below.
        QSettings& settings = ApplicationSettings();
        settings.remove(QStringLiteral("pebra"));
        settings.setValue(QStringLiteral("pebra/KnownInterfaces/PBOLD1"), 1);
        settings.setValue(QStringLiteral("pebra/KnownInterfaces/PBOLD3"), 3);
        FakePebraInterface fake;
        // A known interface comes first and a new one second, while PBOLD1 is known but not
        // plugged in.
        fake.serials = QStringList{QStringLiteral("PBOLD3"), QStringLiteral("PBNEW")};
        TestPebraProvider prototype(nullptr, &fake);
        auto* clone = static_cast<TestPebraProvider*>(prototype.CreateInstance());
        QVERIFY(clone);
        // The known interface keeps its 3. The new one gets 4, one above the highest number
        // stored, and not the unused 2, so no number is filled in later.
        QCOMPARE(PortNames(*clone), QStringList({"USB3 (PBOLD3)", "USB4 (PBNEW)"}));
        // The key is the serial alone; the number is part of the displayed name.
        QCOMPARE(clone->Ports().at(1).Key(), QStringLiteral("PBNEW"));
        QCOMPARE(settings.value(QStringLiteral("pebra/KnownInterfaces/PBNEW")).toInt(), 4);

        // A fresh store: the first interface is USB1, and nothing is stored without an interface.
        settings.remove(QStringLiteral("pebra"));
        TestPebraProvider fresh(nullptr, &fake);
        // Changed after construction but before Initialize, which is when the interfaces are
        // listed.
        fake.serials = QStringList{QStringLiteral("PB000009")};
        fresh.Initialize();
        QCOMPARE(fresh.Ports().at(0).name, QStringLiteral("USB1 (PB000009)"));
        // This settings file does not exist, so there is no stored port to load and none is
        // chosen.
        QSettings group(folderFile(), QSettings::IniFormat);
        fresh.LoadSettings(&group);
        QVERIFY(fresh.CurrentPort().IsNone());
        QCOMPARE(settings.childGroups().contains(QStringLiteral("pebra")), true);
        // The settings object is shared, so the group has to be ended again; otherwise later keys
        // would be looked up below it.
        settings.beginGroup(QStringLiteral("pebra/KnownInterfaces"));
        QCOMPARE(settings.childKeys(), QStringList{QStringLiteral("PB000009")});
        settings.endGroup();
    }

private:
    // Gives the same path on each call. The static folder keeps it valid for the whole run, and
    // the tests use it just as a name for which there is no file.
    QString folderFile()
    {
        static QTemporaryDir folder;
        return folder.filePath(QStringLiteral("empty.ini"));
    }
};

// The tests create toolbars, which are widgets and need the QApplication that this macro sets up.
QTEST_MAIN(TestPebraProviderCase)
#include "tst_pebraprovider.moc"
