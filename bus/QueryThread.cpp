/*
 * Reads the telegrams of one interface handle, turns them into log entries for the sink and
 * follows the frames the analyzer itself has sent. A sender arms the tracking with ArmAnswer,
 * sends, and sleeps in WaitForAnswer, while the reading loop moves frameState forward with each
 * matching report and wakes it once the outcome is settled. The tracking and the firmware version
 * are guarded by answerLock. Entries from bus reports are handed on only after that lock is
 * released.
 */
#include "bus/QueryThread.h"

#include "bus/IPebraCommunication.h"
#include "bus/PebraData.h"
#include "bus/ProviderSpecificEntries.h"
#include "bus/link/QuenorTelegram.h"
#include "telegram/DaliErrorEntry.h"
#include "telegram/DaliStatusEntry.h"
#include "telegram/DaliTextEntry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace {

using PebraEntry = ProviderSpecificDaliCommandEntry<PebraData>;

QString Tr(const char* text)
{
    return QCoreApplication::translate("PebraProvider", text);
}

} // namespace

QueryThread::QueryThread(int handle, IPebraCommunication* communication, EntrySink sink)
    : handle(handle), communication(communication), sink(std::move(sink))
{
}

// Starts tracking one transmission, or two when bit 0 of the flags is set. The states are 0 for
// idle or refused, 1 for waiting for the send result, 2 for accepted, 3 for echo seen and answer
// awaited, 4 for done. It takes no lock itself, so the caller must hold answerLock.
bool QueryThread::ArmAnswer(int flags)
{
    // Refuses while an earlier tracking is still open; the second slot counts only if that one
    // used it.
    if (closing || frameState[0] != 0 || ((trackerFlags & 1) && frameState[1] != 0))
        return false;
    trackerFlags = flags;
    frameState[0] = 1;
    // An unused second slot starts at 4, a state that no report moves on.
    frameState[1] = (flags & 1) ? 1 : 4;
    outcome = NothingHappened;
    answerFinal = false;
    answerByte = 0;
    return true;
}

// The caller holds answerLock; the wait releases it while sleeping, so that the reading loop can
// report. A settled outcome is returned as it is, otherwise the result is derived from how far the
// frames got.
int QueryThread::WaitForAnswer(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!answerFinal && !closing && !deadline.hasExpired())
        answerReady.wait(&answerLock, deadline);
    int result = outcome;
    if (!answerFinal) {
        // Time-out (or the interface closing): judge by the least advanced transmission.
        int lowest = frameState[0];
        // The frame that lags decides: with states 4 and 1 the result is NothingSent, with 4 and 2
        // it is SendFailed.
        if (TrackedCount() == 2)
            lowest = std::min(lowest, frameState[1]);
        switch (lowest) {
        case 0:
            result = NothingHappened;
            break;
        case 1:
            result = NothingSent;
            break;
        case 2:
            result = SendFailed;
            break;
        case 3:
            result = GarbageAfterFrame;
            break;
        default:
            break;
        }
    }
    // Frees the slots; until then ArmAnswer can turn the next sender away.
    ClearAnswer();
    return result;
}

void QueryThread::ClearAnswer()
{
    frameState[0] = frameState[1] = 0;
    trackerFlags = 0;
    answerFinal = false;
}

void QueryThread::Stop()
{
    // Set before the cancel, so that the loop finds it as soon as Read returns.
    stop = true;
    communication->CancelRead(handle);
}

// Ends the waiting of senders, while Stop ends the reading. A sleeping WaitForAnswer returns at
// once with the result for the state reached, and ArmAnswer refuses from then on. The lock keeps
// the wake from falling between a waiter's test and its sleep.
void QueryThread::Shutdown()
{
    QMutexLocker lock(&answerLock);
    closing = true;
    answerReady.wakeAll();
}

FirmwareInfo QueryThread::GetFirmwareInfo()
{
    QMutexLocker lock(&answerLock);
    return firmwareInfo;
}

bool QueryThread::UsesNew25BitForm()
{
    return UsesNew25BitForm(GetFirmwareInfo());
}

bool QueryThread::UsesNew25BitForm(const FirmwareInfo& info)
{
    // True from version 0.1 on: 0.0.9 gives false, 0.1.0 and 1.0.0 give true.
    return info.versionMajor > 0 || info.versionMinor >= 1;
}

// Moves only the first slot found in the state, since one report concerns one transmission. Two
// accepted send results take the states from 1,1 to 2,1 and then to 2,2.
void QueryThread::Advance(int from, int to)
{
    for (int& state : frameState) {
        if (state == from) {
            state = to;
            return;
        }
    }
}

// Called under answerLock. The outcome must be in place before, as the waiter takes it over once
// answerFinal is set.
void QueryThread::Wake()
{
    answerFinal = true;
    answerReady.wakeAll();
}

void QueryThread::Emit(std::unique_ptr<DaliLogEntry> entry)
{
    if (sink)
        sink(std::move(entry));
}

// Runs until Stop is called or Read returns a negative result. Every negative result emits Error
// and ends the loop, but only a lost link is also logged.
void QueryThread::main()
{
    while (!stop) {
        quint8 kind = 0;
        quint8 subKind = 0;
        QuenorTelegram telegram;
        const int result = communication->Read(handle, &kind, &subKind, &telegram);
        if (result < 0) {
            if (result == IPebraCommunication::ReadLinkLost) {
                // Set before the signal, so that whoever receives Error can already tell a lost
                // link from another failure.
                linkLost = true;
                Emit(std::make_unique<DaliTextEntry>(QDateTime::currentDateTime(), DaliTextSeverity::Error,
                                                     Tr("The connection to the interface server was lost.")));
            }
            emit Error();
            return;
        }
        if (result == IPebraCommunication::ReadNothing)
            continue; // Read has slept until its wait was over, or until it was cancelled
        if (result == IPebraCommunication::ReadUndecodable) {
            // Costs only this one report; reading goes on.
            Emit(std::make_unique<DaliTextEntry>(QDateTime::currentDateTime(), DaliTextSeverity::Error,
                                                 Tr("A report of the interface could not be decoded.")));
            continue;
        }
        HandleTelegram(kind, subKind, telegram.report);
    }
}

void QueryThread::HandleTelegram(quint8 kind, quint8 subKind, const QuenorReport& report)
{
    switch (kind) {
    case QuenorTelegram::BusData:
        HandleBusData(subKind, report);
        break;
    case QuenorTelegram::Information:
        HandleInformation(subKind, report);
        break;
    case QuenorTelegram::Send:
        HandleSendResult(report);
        break;
    default:
        break;
    }
}

int QueryThread::TimingQualityFromFlags(quint8 frameFlags)
{
    // Tested first, so it wins when bits of both masks are set: 0x06 is in the grey area, 0x04
    // alone is bad.
    if (frameFlags & 0x12)
        return QualityGreyArea;
    if (frameFlags & 0x24)
        return QualityBad;
    return QualityGood;
}

DaliProvider::BusStatus QueryThread::BusStatusFromFlags(quint8 frameFlags)
{
    // Needs both bits and must come before the test for 0x80 alone, which would otherwise report
    // it as Down. 0x08 by itself is no failure.
    if ((frameFlags & 0x88) == 0x88)
        return DaliProvider::SystemFailure;
    if (frameFlags & 0x80)
        return DaliProvider::Down;
    if (frameFlags & 0x40)
        return DaliProvider::Idle;
    return DaliProvider::Unknown;
}

std::unique_ptr<DaliLogEntry> QueryThread::InvalidFrameEntry(const QuenorReport& report)
{
    auto entry = std::make_unique<PebraEntry>(0u, int(InvalidFrame), QDateTime::currentDateTime());
    // Unlike the other entries, which pass -1, this one hands on the position of the violation.
    // Its quality is bad whatever the timing flags say.
    entry->data = PebraData(report, report.violationIndex);
    entry->timingQuality = QualityBad;
    return entry;
}

// Chooses the entry type by the number of bits and packs the bytes with the first one highest: 16
// bits of 0xFF and 0x05 become 0xFF05. A length without a case of its own keeps its raw bytes and
// bit count.
std::unique_ptr<DaliLogEntry> QueryThread::ForwardFrameEntry(const QuenorReport& report)
{
    const quint8* b = report.data;
    const QDateTime now = QDateTime::currentDateTime();
    std::unique_ptr<PebraEntry> entry;
    switch (report.bitCount) {
    case 8:
        entry = std::make_unique<PebraEntry>(quint32(b[0]), int(DsiFrame), now);
        break;
    case 16:
        entry = std::make_unique<PebraEntry>(quint32(b[0]) << 8 | b[1], int(DaliForward), now);
        break;
    case 24:
        entry = std::make_unique<PebraEntry>(quint32(b[0]) << 16 | quint32(b[1]) << 8 | b[2], int(Dali2Forward), now);
        break;
    case 25:
        if (eDaliSupported) {
            // The new form carries the 25th bit at the top of the fourth byte, the old one at the
            // bottom. firmwareInfo is read directly because HandleBusData already holds
            // answerLock, which GetFirmwareInfo would lock a second time.
            const int lastBit = UsesNew25BitForm(firmwareInfo) ? b[3] >> 7 : b[3] & 1;
            // The value stays within 24 bits: the third byte moves up by one, losing its top bit,
            // and the 25th bit fills the gap. 0x85 with a last bit of 1 becomes 0x0B.
            const quint8 last = quint8((b[2] << 1) | lastBit);
            entry = std::make_unique<PebraEntry>(quint32(b[0]) << 16 | quint32(b[1]) << 8 | last, int(EDaliForward),
                                                 now);
        } else {
            entry = std::make_unique<PebraEntry>(quint32(b[0]) << 16 | quint32(b[1]) << 8 | b[2], int(InvalidFrame),
                                                 now);
        }
        break;
    case 32:
        entry = std::make_unique<PebraEntry>(quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3],
                                             int(DaliFwForward), now);
        break;
    default:
        entry = std::make_unique<PebraEntry>(b, report.bitCount, int(RawBits), now);
        break;
    }
    entry->data = PebraData(report, -1);
    entry->timingQuality = TimingQualityFromFlags(report.frameFlags);
    return entry;
}

void QueryThread::HandleBusData(quint8 subKind, const QuenorReport& report)
{
    std::unique_ptr<DaliLogEntry> entry;
    {
        // Held for the tracking and for reading the firmware version, and released before the
        // signal and the sink below, so that neither runs under the lock.
        QMutexLocker lock(&answerLock);
        // The interface marks the echo of its own frame.
        if (SomeIn(2) && report.errorFlag)
            Advance(2, 3);
        switch (subKind) {
        case QuenorTelegram::ReceiveError:
            // An error in the own frame is logged, but settles nothing: the waiter goes on waiting
            // for a later report.
            if (report.errorFlag) {
                entry = InvalidFrameEntry(report);
                break;
            }
            if (SomeIn(3)) {
                // An error after the own frame stands in for the answer: something came back but
                // could not be read, so the outcome is GarbageAnswer with 0xFF as its byte.
                Advance(3, 4);
                // With two transmissions the waiter sleeps on until the other one is done too.
                // From 3,3 the first report gives 4,3 and no wake, the second gives 4,4 and wakes.
                // A refused partner, state 0, sends no more reports and is not waited for.
                if (AllDone() || SomeIn(0)) {
                    outcome = GarbageAnswer;
                    answerByte = 0xFF;
                    Wake();
                }
            } else if (SomeIn(1)) {
                // An error that arrives before the send result ends the frame as SendFailed.
                Advance(1, 4);
                if (AllDone() || SomeIn(0)) {
                    outcome = SendFailed;
                    answerByte = 0xFF;
                    Wake();
                }
            }
            if (report.frameFlags & 0x04)
                entry = InvalidFrameEntry(report);
            else
                entry = std::make_unique<DaliErrorEntry>(QDateTime::currentDateTime(), int(GenericError));
            break;
        case QuenorTelegram::ForwardFrameReceived:
            entry = ForwardFrameEntry(report);
            break;
        case QuenorTelegram::BackwardFrameReceived: {
            // Only a backward frame that follows the own echo is taken as the answer. Any other is
            // still logged, but leaves the tracking as it is.
            if (SomeIn(3)) {
                Advance(3, 4);
                if (AllDone() || SomeIn(0)) {
                    answerByte = report.data[0];
                    outcome = AnswerReceived;
                    Wake();
                }
            }
            auto answer = std::make_unique<PebraEntry>(quint32(report.data[0]), int(BackwardFrame),
                                                       QDateTime::currentDateTime());
            answer->data = PebraData(report, -1);
            answer->timingQuality = TimingQualityFromFlags(report.frameFlags);
            entry = std::move(answer);
            break;
        }
        case QuenorTelegram::SendFinished:
            // A frame still at 3 when sending is over got no answer. If an answer has already
            // moved a single frame to 4, this report changes nothing.
            if (SomeIn(3)) {
                Advance(3, 4);
                if (AllDone() || SomeIn(0)) {
                    outcome = NoAnswer;
                    Wake();
                }
            }
            break;
        default:
            break;
        }
    }
    if (subKind == QuenorTelegram::BusState) {
        const DaliProvider::BusStatus status = BusStatusFromFlags(report.frameFlags);
        emit BusStatusChanged(status);
        // The log knows three codes, so Unknown is entered as idle, while the signal above carries
        // the exact status.
        const int code = status == DaliProvider::SystemFailure ? BusSystemFailure
                         : status == DaliProvider::Down        ? BusDown
                                                               : BusIdle;
        entry = std::make_unique<DaliStatusEntry>(QDateTime::currentDateTime(), code);
    }
    if (entry)
        Emit(std::move(entry));
}

void QueryThread::HandleSendResult(const QuenorReport& report)
{
    // A result with no frame in state 1 belongs to nothing tracked here and is ignored.
    QMutexLocker lock(&answerLock);
    if (!SomeIn(1))
        return;
    // Only the low four bits decide: 0x10 counts as accepted, 0x01 as refused.
    if ((report.resultCode & 0x0F) == 0) {
        Advance(1, 2);
        return;
    }
    Advance(1, 0);
    // With two frames, one refusal alone does not wake: from 1,1 it leads to 0,1, and the second
    // result is awaited. A second refusal gives 0,0 and wakes. If the other frame is already done,
    // nothing is left to wait for.
    const bool allRefused = TrackedCount() == 1 ? frameState[0] == 0 : frameState[0] == 0 && frameState[1] == 0;
    // The outcome stays "nothing happened", which the sender reports as not sent.
    if (allRefused || SomeIn(4))
        Wake();
}

QString QueryThread::VersionNumber(const FirmwareInfo& info)
{
    return QStringLiteral("%1.%2.%3").arg(info.versionMajor).arg(info.versionMinor).arg(info.versionBuild);
}

QString QueryThread::VersionDescription(const FirmwareInfo& info)
{
    const QLatin1Char zero('0');
    const QLatin1Char blank(' ');
    // All nine values go in with a single arg call, so a percent sign inside one value is not
    // taken for a placeholder. The numbers follow the order of the arguments, which is why %9, the
    // last one, can head the text. Month, day and flags are padded to two digits: 5 becomes 05.
    return Tr("%9\nFirmware version: %1\nBuild date: %2-%3-%4\nRevision: %5\nFlags: 0x%6\nID: 0x%7%8")
        .arg(VersionNumber(info), QString::number(info.buildYear), QStringLiteral("%1").arg(info.buildMonth, 2, 10, zero),
             QStringLiteral("%1").arg(info.buildDay, 2, 10, zero), QString::number(info.revision),
             QStringLiteral("%1").arg(info.flags, 2, 16, zero).toUpper(),
             QStringLiteral("%1").arg(info.idHigh, 8, 16, blank).toUpper(),
             QStringLiteral("%1").arg(info.idLow, 8, 16, blank).toUpper(), QStringLiteral("Zelvik Quenor"));
}

void QueryThread::HandleInformation(quint8 subKind, const QuenorReport& report)
{
    // Only the firmware information carries the version; the extended information (sub-kind 3) holds
    // zeros there and must not replace it.
    if (subKind != QuenorTelegram::FirmwareInformation)
        return;
    const FirmwareInfo info = report.firmwareInfo;
    {
        // Stored before the signal, so that the info button finds the version it announces.
        QMutexLocker lock(&answerLock);
        firmwareInfo = info;
    }
    // Emitted after the lock is released, so a directly connected slot may call GetFirmwareInfo.
    emit ReceivedVersion(VersionNumber(info), VersionDescription(info));
}
