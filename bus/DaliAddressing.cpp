/*
 * Gives short addresses to devices that have none, on a worker thread that sends and waits for
 * each frame. Run first marks the addresses in use, or clears them all, then initialises the
 * devices and repeats one cycle: ask whether a device is missing an address, search for the lowest
 * random address, program and verify it. The virtual command operations return their outcome
 * partly through members: missingFound opens the search, searchAddress saves frames, and
 * programmedAddress with verifyStatus drives the handling of a failed verification. These members
 * belong to the worker while it runs.
 */
#include "bus/DaliAddressing.h"

#include "telegram/DaliCommandEntry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

namespace {

constexpr quint32 HighestSearchAddress = 0xFFFFFF;
constexpr unsigned long ResetPauseMs = 300;
constexpr unsigned long InitialisationPauseMs = 100;

QString Text(const char* text)
{
    return QCoreApplication::translate("DaliAddressing", text);
}

// Always six digits, so 0xAB1F is shown as 00AB1F.
QString RandomAddressText(quint32 address)
{
    return QStringLiteral("%1").arg(address & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

} // namespace

DaliAddressing::DaliAddressing(IDaliCommunication* communication) : DaliFunction(communication, nullptr) {}

DaliAddressing::~DaliAddressing()
{
    if (workerThread) {
        status = Stopping;
        workerThread->wait();
        delete workerThread;
    }
}

int DaliAddressing::DefaultRetryCount() const
{
    return 2;
}

// Refuses to start while a worker exists, even a finished one; StopFunction has to remove it
// first. The object is moved before the thread starts, so that started() invokes main on the
// worker and not on the caller's thread.
bool DaliAddressing::StartFunction()
{
    if (workerThread)
        return false;
    homeThread = QThread::currentThread();
    workerThread = new QThread;
    moveToThread(workerThread);
    connect(workerThread, SIGNAL(started()), this, SLOT(main()));
    workerThread->start(QThread::InheritPriority);
    return true;
}

// Blocks the caller until main has ended. It does not set the status to Stopping itself, so unless
// that has been done the wait lasts for the whole remaining run.
bool DaliAddressing::StopFunction()
{
    // Without a worker nothing runs, and the function is idle again.
    if (!workerThread)
        return true;
    workerThread->wait();
    delete workerThread;
    workerThread = nullptr;
    return true;
}

void DaliAddressing::main()
{
    Run();
    // back to the starting thread, so the object can be used and deleted there after its worker has gone
    moveToThread(homeThread);
    // quit only tells the event loop to end once main returns, so the status change below still
    // happens on the worker thread. The move above has to be made here, because Qt lets an object
    // be moved away only from the thread it lives in.
    QThread::currentThread()->quit();
    SetStatus(Idle);
}

void DaliAddressing::Run()
{
    int programmed = 0;
    usedAddresses.reset();
    redraws = 0;
    giveUp = false;
    missingQueryFailed = false;

    // After clearing, the map stays empty and numbering starts at 0. Otherwise all 64 addresses
    // are asked, and one query that cannot be sent ends the run, since an address in use could be
    // given out again.
    if (clearAddressesOnStart) {
        DeleteAllShortAddresses();
    } else {
        for (int a = 0; a < 64; ++a) {
            const SendResult used = QueryShortAddressUsed(a);
            if (!used.Left()) {
                AddErrorText(Text("Could not query short address %1.").arg(a));
                EndBeforeInitialisation();
                return;
            }
            // several devices on one short address answer garbled: the address is taken all the same
            if (used.status == SendResult::Answer || used.status == SendResult::Trash)
                usedAddresses.set(size_t(a));
            if (StopRequested()) {
                EndBeforeInitialisation();
                return;
            }
        }
        // This return comes before SendInitialisation, so there is nothing to terminate.
        if (usedAddresses.all()) {
            AddInfoText(Text("All short addresses already taken, cannot start random addressing."));
            if (QueryMissingShortAddress())
                AddWarningText(Text("There are more than 64 devices on the line."));
            return;
        }
    }

    if (resetOnStart) {
        SendReset();
        QThread::msleep(ResetPauseMs);
    }
    SendInitialisation();
    QThread::msleep(InitialisationPauseMs);
    // The search address held by the devices is unknown at this point; -1 makes the first search
    // send all three bytes.
    searchAddress = -1;
    missingFound = false;

    // A false from QueryMissingShortAddress means either that nobody answered, which is the normal
    // end, or that the query was not sent. missingQueryFailed tells the two apart.
    const auto lostMissingQuery = [this]() {
        if (!missingQueryFailed)
            return false;
        AddErrorText(Text("Could not ask for devices without short address."));
        AddErrorText(Text("Stopping addressing."));
        return true;
    };
    bool found = QueryMissingShortAddress();
    // The result is not needed here, as the loop below does not start without a found device.
    if (!found)
        lostMissingQuery();
    // A stop request is noticed inside SearchRandomAddress, which then returns -1. Every way out
    // of the loop reaches SendTerminate. After a failed verification without giveUp the device has
    // not been withdrawn, so a later search can find it again.
    while (found && !usedAddresses.all()) {
        if (SearchRandomAddress() < 0) {
            AddErrorText(Text("Stopping addressing."));
            break;
        }
        if (ProgramShortAddress()) {
            ++programmed;
        } else {
            AddErrorText(Text("Verify short address failed."));
            HandleFailedVerification();
            if (giveUp) {
                AddErrorText(Text("Stopping addressing."));
                break;
            }
        }
        found = QueryMissingShortAddress();
        if (!found && lostMissingQuery())
            break;
    }
    SendTerminate();
    AddInfoText(Text("Programmed %1 addresses.").arg(programmed));
}

void DaliAddressing::EndBeforeInitialisation()
{
    AddErrorText(Text("Stopping addressing."));
    AddInfoText(Text("Programmed %1 addresses.").arg(0));
}

// Any status but Trash leaves it open whether the device took the address, so the address stays
// marked as used. Trash means that several devices answered together, and they must be separated
// by new random addresses. With MaximumRedraws at 8, the ninth such collision in a run sets
// giveUp.
void DaliAddressing::HandleFailedVerification()
{
    const int a = programmedAddress;
    if (a < 0)
        return;
    const QString random = RandomAddressText(quint32(searchAddress));
    if (verifyStatus != SendResult::Trash) {
        AddWarningText(Text("Short address %1 was sent to the device at random address %2 but not verified; it "
                            "stays reserved in this run.")
                           .arg(a)
                           .arg(random));
        return;
    }
    if (++redraws > MaximumRedraws) {
        AddErrorText(Text("The devices at random address %1 keep drawing equal random addresses; short address %2 "
                          "may be held by more than one of them.")
                         .arg(random)
                         .arg(a));
        giveUp = true;
        return;
    }
    AddWarningText(Text("Several devices answered the verification of short address %1: they share the random "
                        "address %2 and draw new random addresses.")
                       .arg(a)
                       .arg(random));
    // This must precede SendRandomise: the clear command reaches devices whose random address
    // equals the search address, and after a new draw they no longer match. The short address
    // becomes free again only if the clear command was sent.
    if (SendClearShortAddress().Left())
        usedAddresses.reset(size_t(a));
    SendRandomise();
}

int DaliAddressing::CompareAt(quint32 address)
{
    if (StopRequested())
        return -1;
    if (!SendSearchAddress(address)) {
        AddErrorText(Text("Could not send search address."));
        return -1;
    }
    const SendResult r = SendCompare();
    switch (r.status) {
    case SendResult::SendFailed:
    case SendResult::NotSent: // not "no device": the search would end at a wrong address
        AddErrorText(Text("Could not send compare."));
        return -1;
    case SendResult::Trash:
        return 2;
    case SendResult::Answer:
        return 1;
    default:
        return 0;
    }
}

// Halves the range between low, where nothing answered, and last, the lowest address that did.
// With low 4, last 7 and a device at 6: 5 is silent, so low becomes 5; 7 answers again, then 6
// answers, and the next middle (6 + 5) / 2 is 5, equal to low, so 6 is the result. A negative
// return means stopped, failed or nothing to search.
int DaliAddressing::SearchRandomAddress(quint32 low)
{
    if (!missingFound || StopRequested())
        return -1;
    quint32 probe = HighestSearchAddress;
    for (;;) {
        quint32 last = probe;
        int r = CompareAt(probe);
        while (r > 0) {
            // The devices already hold this search address from the compare, so nothing is sent
            // again.
            if (probe == low)
                return int(low);
            last = probe;
            probe = (last + low) / 2;
            r = CompareAt(probe);
        }
        if (r < 0)
            return -1;
        // no device at or below probe
        if (probe == low) {
            // the devices would be programmed at whatever search address they hold
            if (!SendSearchAddress(last)) {
                AddErrorText(Text("Could not send search address."));
                return -1;
            }
            // The last compare was made at low, one below the result, which is why the address had
            // to be sent once more.
            return int(last);
        }
        low = probe;
        probe = last;
        // The two are equal only if the upper end itself was silent, since any answer moves probe
        // below last.
        if (low == probe) {
            AddErrorText(Text("A device should have answered at this point because it did previously, but did not "
                              "answer."));
            return -1;
        }
    }
}

// Marks the address before it is programmed, so a failed attempt does not hand it out twice;
// HandleFailedVerification may free it again. With 0, 1 and 3 taken the result is 2.
int DaliAddressing::AllocateShortAddress()
{
    for (size_t a = 0; a < usedAddresses.size(); ++a) {
        if (!usedAddresses.test(a)) {
            usedAddresses.set(a);
            return int(a);
        }
    }
    return -1;
}

SendResult DaliAddressing::SendFrame(int frameType, quint32 value, bool twice)
{
    // The entry lives on the stack, so it is valid only until the waiting call returns.
    const DaliCommandEntry entry(value, frameType, QDateTime::currentDateTime());
    return twice ? SendTwiceAndWait(&entry, -1) : SendAndWait(&entry, -1, 0);
}

SendResult DaliAddressing::SendDali(quint8 addressByte, quint8 opcode, bool twice)
{
    return SendFrame(DaliForward, quint32(addressByte) << 8 | opcode, twice);
}

bool DaliAddressing::SendSearchAddressFrames(quint32 address, int frameType, quint32 highBase, quint32 middleBase,
                                             quint32 lowBase)
{
    const quint32 previous = quint32(searchAddress);
    const bool all = searchAddress < 0;
    const struct {
        int shift;
        quint32 base;
    } bytes[] = {{0, lowBase}, {8, middleBase}, {16, highBase}};
    // Going from 0x123456 to 0x123400 sends only the low byte. Late in a search mostly the low
    // byte changes, which saves two frames per compare.
    for (const auto& b : bytes) {
        const quint32 value = (address >> b.shift) & 0xFF;
        if (!all && ((previous >> b.shift) & 0xFF) == value)
            continue;
        if (!SendFrame(frameType, b.base | value).Left()) {
            // some bytes may have reached the devices: send all three next time
            searchAddress = -1;
            return false;
        }
    }
    searchAddress = int(address & 0xFFFFFF);
    return true;
}

// Garbled answers count as found because several devices may reply at once.
bool DaliAddressing::NoteMissingAnswer(const SendResult& result)
{
    missingFound = result.status == SendResult::Answer || result.status == SendResult::Trash;
    missingQueryFailed = !result.Left();
    return missingFound;
}

void DaliAddressing::NoteVerification(int shortAddress, const SendResult& verify)
{
    programmedAddress = shortAddress;
    verifyStatus = verify.status;
}

SendResult DaliAddressing::SendInitialisation()
{
    SendDali(0xA1, 0x00);       // TERMINATE
    SendDali(0xFE, 0xFE);       // broadcast arc power 254
    SendDali(0xA5, 0xFF, true); // INITIALISE gear without short address
    return SendRandomise();
}

SendResult DaliAddressing::SendTerminate()
{
    return SendDali(0xA1, 0x00);
}

bool DaliAddressing::ProgramShortAddress()
{
    return ProgramWithSpecialCommands(true);
}

bool DaliAddressing::ProgramWithSpecialCommands(bool showLevel)
{
    const int a = AllocateShortAddress();
    NoteVerification(a, SendResult());
    if (a < 0)
        return false;
    // Address 5 is sent as 0x0B in both commands, and as 0x0A for the arc power below, where the
    // clear lowest bit marks a level instead of a command.
    const quint8 addressByte = quint8(a << 1 | 1);
    SendDali(0xB7, addressByte); // PROGRAM SHORT ADDRESS
    const SendResult verify = SendDali(0xB9, addressByte);
    NoteVerification(a, verify);
    if (verify.status != SendResult::Answer)
        return false;
    // Takes the device out of later compares; otherwise the next search would end at the same
    // random address. It is skipped when the verification fails.
    SendDali(0xAB, 0x00); // WITHDRAW
    if (showLevel)
        SendDali(quint8(a << 1), 10); // arc power 10: the device shows that it has its address
    return true;
}

SendResult DaliAddressing::SendCompare()
{
    return SendDali(0xA9, 0x00);
}

SendResult DaliAddressing::QueryShortAddressUsed(int shortAddress)
{
    return SendDali(quint8(shortAddress << 1 | 1), 0x99); // QUERY DEVICE TYPE
}

bool DaliAddressing::SendSearchAddress(quint32 address)
{
    AddInfoText(Text("Search address: %1").arg(RandomAddressText(address)));
    return SendSearchAddressFrames(address, DaliForward, 0xB100, 0xB300, 0xB500);
}

bool DaliAddressing::QueryMissingShortAddress()
{
    return NoteMissingAnswer(SendDali(0xFF, 0x96));
}

SendResult DaliAddressing::SendReset()
{
    return SendDali(0xFF, 0x20, true);
}

SendResult DaliAddressing::DeleteAllShortAddresses()
{
    SendDali(0xA3, 0xFF);              // DTR := MASK
    return SendDali(0xFF, 0x80, true); // STORE DTR AS SHORT ADDRESS
}

SendResult DaliAddressing::SendClearShortAddress()
{
    return SendDali(0xB7, 0xFF);
}

SendResult DaliAddressing::SendRandomise()
{
    return SendDali(0xA7, 0x00, true);
}
