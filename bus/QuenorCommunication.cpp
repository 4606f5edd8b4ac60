/*
 * Turns the connection's byte messages into state per interface. DrainAll hands the received
 * messages in order to Dispatch, which only changes flags, counters and queues; the waiting
 * methods look at these afterwards. Enumerate and Open send a request and then repeat drain, look
 * and short wait, with the mutex released during the wait so that other threads can drain too.
 * Messages name an interface by the server's device id, callers by a handle, and openDevices ties
 * the two together. When the link goes down, the open handles move to lostHandles, where Receive
 * finds them.
 */
#include "bus/QuenorCommunication.h"

#include "bus/QuenorConnectionBase.h"
#include "bus/link/QuenorTelegram.h"

#include <QDeadlineTimer>

#include <algorithm>

QuenorCommunication::QuenorCommunication(QuenorConnectionBase* connection) : connection(connection) {}

QuenorCommunication::~QuenorCommunication() = default;

bool QuenorCommunication::IsConnected() const
{
    return connection && connection->IsConnected();
}

bool QuenorCommunication::EnsureConnected()
{
    if (!connection)
        return false;
    if (connection->IsConnected())
        return true;
    {
        // What the old link still delivered is taken out and its open interfaces are dropped
        // before a new link exists, so nothing old is mistaken for the new server's. The lock ends
        // before DiscoverAndConnect, which may wait for a starting server.
        QMutexLocker lock(&mutex);
        DrainAll();
        DropLostLink();
    }
    return connection->DiscoverAndConnect();
}

void QuenorCommunication::WaitForReport(quint32 handle, int timeoutMs)
{
    if (!connection)
        return;
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Noted before the look: whatever arrives after it moves the count and ends the wait below.
        const quint64 seen = connection->Changes();
        {
            QMutexLocker lock(&mutex);
            DrainAll();
            const auto found = openDevices.find(handle);
            if (found == openDevices.end())
                return;
            OpenDevice& device = *found->second;
            // A queued report goes before a cancel: the flag then stays set and ends the next wait
            // instead. When the flag does end a wait it is cleared, so one cancel ends one wait.
            if (!device.messages.empty())
                return;
            if (device.cancelWait) {
                device.cancelWait = false;
                return;
            }
        }
        if (deadline.hasExpired() || !connection->WaitForChange(seen, int(deadline.remainingTime())))
            return;
    }
}

void QuenorCommunication::CancelWait(quint32 handle)
{
    // The flag is set before the waiters are woken, so a woken reader finds it when it looks
    // again. Waiters on other handles find nothing of theirs and go on waiting.
    QMutexLocker lock(&mutex);
    const auto found = openDevices.find(handle);
    if (found != openDevices.end())
        found->second->cancelWait = true;
    if (connection)
        connection->WakeWaiters();
}

QList<QuenorCommunication::DeviceEntry> QuenorCommunication::Devices()
{
    QMutexLocker lock(&mutex);
    return QList<DeviceEntry>(devices.begin(), devices.end());
}

QList<QByteArray> QuenorCommunication::Enumerate()
{
    if (!EnsureConnected())
        return {};
    {
        QMutexLocker lock(&mutex);
        // Set before the request goes out: Dispatch keeps device entries only while enumerating is
        // set, and another thread may drain the first answers.
        enumerating = true;
        enumerationEnded = false;
        enumerationBroken = false;
        enumerated.clear();
    }
    // Ends the collecting on each way out once it has begun. Only a kept result replaces devices,
    // so after a failure Open and SupportsEDali still work from the earlier list.
    auto finish = [this](bool keep) {
        QMutexLocker lock(&mutex);
        enumerating = false;
        if (keep)
            devices = enumerated;
        QList<QByteArray> serials;
        if (keep) {
            for (const DeviceEntry& device : devices)
                serials.append(device.serial);
        }
        return serials;
    };
    if (!connection->Send(BuildEnumerateMessage()))
        return finish(false);

    QDeadlineTimer deadline(enumerationTimeoutMs);
    quint64 seen = 0;
    {
        QMutexLocker lock(&mutex);
        seen = dispatched;
    }
    for (;;) {
        {
            QMutexLocker lock(&mutex);
            DrainAll();
            if (enumerationBroken || !connection->IsConnected())
                return finish(false);
            if (enumerationEnded)
                break;
            // Each message restarts the wait, as an answer that arrived would.
            if (dispatched != seen) {
                seen = dispatched;
                deadline.setRemainingTime(enumerationTimeoutMs);
            }
        }
        // Silence for the whole timeout ends the loop as the end message does, and the entries
        // received so far become the list.
        if (deadline.hasExpired())
            break;
        // Waits 5 ms at most before the next look: another thread's drain can take the awaited
        // message off the connection, and then only the flags tell of it.
        connection->WaitForMessage(int(std::min<qint64>(WaitSliceMs, deadline.remainingTime())));
    }
    return finish(true);
}

quint32 QuenorCommunication::Open(const QByteArray& serial, OpenFailure* failure)
{
    OpenFailure unused = IPebraCommunication::OpenRefused;
    OpenFailure& why = failure ? *failure : unused;
    // This reason stands for each return below that sets no other: the link could not be made, a
    // send failed, or the link went down during the wait.
    why = IPebraCommunication::LinkUnreachable;
    if (!connection)
        return 0;
    if (!connection->IsConnected()) {
        // The user connects again: make the link again, and learn the new server's device ids.
        if (!EnsureConnected())
            return 0;
        Enumerate();
    }
    std::shared_ptr<OpenDevice> device;
    {
        QMutexLocker lock(&mutex);
        const auto entry = std::find_if(devices.begin(), devices.end(),
                                        [&](const DeviceEntry& d) { return d.serial == serial; });
        if (entry == devices.end()) {
            why = IPebraCommunication::InterfaceNotListed;
            return 0;
        }
        const qint32 id = entry->deviceId;
        // The id travels as one byte, and 255 is refused as well. The unsigned compare also
        // catches negative ids, as -1 becomes 4294967295. One open entry per id is what lets
        // Dispatch find the receiver of a message by its id alone.
        if (quint32(id) > 254 || FindOpen(id)) {
            why = quint32(id) > 254 ? IPebraCommunication::OpenRefused : IPebraCommunication::InterfaceInUse;
            return 0;
        }
        // Messages left from an earlier open of the same id are dispatched while no entry for it
        // exists; later they would land in the new entry's queue.
        DrainAll();
        // With handles 1 and 3 open the next one is 4; once 3 is closed, the next is 2, and after
        // that 3 is given out again.
        const quint32 handle = openDevices.empty() ? 1 : openDevices.rbegin()->first + 1;
        // A number given out again no longer speaks of the link that went down under its old holder.
        lostHandles.erase(handle);
        device = std::make_shared<OpenDevice>();
        device->deviceId = id;
        device->handle = handle;
        // In the map already, so that the reports that follow the server's answer are kept.
        openDevices[handle] = device;
        if (!connection->Send(BuildOpenDeviceMessage(quint8(id)))) {
            openDevices.erase(handle);
            return 0;
        }
    }
    QDeadlineTimer deadline(OpenTimeoutMs);
    for (;;) {
        {
            QMutexLocker lock(&mutex);
            DrainAll();
            const auto found = openDevices.find(device->handle);
            // The pointer is compared too, because after a removal the same handle number may
            // already belong to another open.
            if (found == openDevices.end() || found->second != device)
                break; // refused, or the link went down
            if (device->confirmed)
                return device->handle;
            if (deadline.hasExpired()) {
                // No answer: give the interface back in case the answer is only late.
                RemoveOpen(device);
                // The close will be answered later. Counting that answer as due keeps Dispatch
                // from taking it for the loss of a newer open of the same interface.
                if (connection->Send(BuildCloseDeviceMessage(quint8(device->deviceId))))
                    ++closeAnswersDue[device->deviceId];
                why = IPebraCommunication::OpenUnanswered;
                return 0;
            }
        }
        connection->WaitForMessage(int(std::min<qint64>(WaitSliceMs, deadline.remainingTime())));
    }
    // A link that went down ends the wait as a refusal does; here the two are told apart, and the
    // reason stays LinkUnreachable.
    if (!connection->IsConnected())
        return 0;
    // An interface that the server no longer lists went away after the last enumeration.
    Enumerate();
    QMutexLocker lock(&mutex);
    const bool listed =
        std::any_of(devices.begin(), devices.end(), [&](const DeviceEntry& d) { return d.serial == serial; });
    why = listed ? IPebraCommunication::OpenRefused : IPebraCommunication::InterfaceNotListed;
    return 0;
}

void QuenorCommunication::Close(quint32 handle)
{
    QMutexLocker lock(&mutex);
    const auto found = openDevices.find(handle);
    if (found == openDevices.end()) {
        lostHandles.erase(handle);
        return;
    }
    const qint32 id = found->second->deviceId;
    // From here on, reports that still arrive for the id find no entry and are dropped.
    openDevices.erase(found);
    if (connection->Send(BuildCloseDeviceMessage(quint8(id))))
        ++closeAnswersDue[id];
    // A reader still waiting on the handle learns at once that it is gone.
    connection->WakeWaiters();
}

int QuenorCommunication::Send(quint32 handle, quint8 kind, quint8 subKind, const QuenorRequest& request)
{
    // Held until the message is sent, so the handle cannot be closed, and its device id opened
    // anew, between the lookup and the send.
    QMutexLocker lock(&mutex);
    const auto found = openDevices.find(handle);
    if (found == openDevices.end())
        return SendFailed;
    QuenorTelegram telegram;
    telegram.direction = 1;
    telegram.kind = kind;
    telegram.subKind = subKind;
    telegram.request = request;
    const QByteArray message = BuildSendTelegramMessage(quint8(found->second->deviceId), telegram);
    if (message.isEmpty() || !connection->Send(message))
        return SendFailed;
    return Sent;
}

int QuenorCommunication::Receive(quint32 handle, quint8& kind, quint8& subKind, QuenorReport& report)
{
    QMutexLocker lock(&mutex);
    DrainAll();
    // Looked at after the drain, which may be what notices the lost link. The erase makes LinkLost
    // a single answer: the next call with the same handle gets NoSuchHandle.
    if (lostHandles.erase(handle))
        return LinkLost;
    const auto found = openDevices.find(handle);
    if (found == openDevices.end())
        return NoSuchHandle;
    std::deque<QByteArray>& messages = found->second->messages;
    if (messages.empty())
        return NothingQueued;
    const QByteArray message = std::move(messages.front());
    messages.pop_front();
    // Dispatch queued only reports whose length passed the check; the codec may still refuse one.
    QuenorTelegram telegram;
    // The telegram starts after type, length and device id, and the length byte counts the id too,
    // hence the minus 1. The message is already off the queue, so one that cannot be decoded does
    // not block those behind it.
    if (TryDecodeQuenorTelegram(telegram, false, message.mid(3, quint8(message[1]) - 1)) != QuenorCodecResult::Ok)
        return Undecodable;
    kind = telegram.kind;
    subKind = telegram.subKind;
    report = telegram.report;
    return Taken;
}

bool QuenorCommunication::SupportsEDali(quint32 handle)
{
    QMutexLocker lock(&mutex);
    const auto found = openDevices.find(handle);
    if (found == openDevices.end())
        return false;
    // The answer is bit 0 of the entry from the last kept enumeration; an id that is not listed
    // there counts as without eDALI.
    for (const DeviceEntry& device : devices) {
        if (device.deviceId == found->second->deviceId)
            return device.eDali & 1;
    }
    return false;
}

void QuenorCommunication::DrainAll()
{
    // One lock over reading and dispatching keeps the order of arrival when several threads drain.
    // Callers that already hold the mutex can come here because it is recursive.
    QMutexLocker lock(&mutex);
    if (!connection)
        return;
    const QList<QByteArray> messages = connection->ReadAll();
    for (const QByteArray& message : messages)
        Dispatch(message);
    // Asked after the dispatch, so the last messages are still counted and can still complete an
    // enumeration. Reports queued for an open interface go away with its entry.
    if (!connection->IsConnected())
        DropLostLink();
}

void QuenorCommunication::DropLostLink()
{
    // The handles are noted before the map is cleared, as their readers learn of the loss from
    // lostHandles. A new link owes no answers to closes sent over the old one, so those counts go
    // too.
    for (const auto& open : openDevices)
        lostHandles.insert(open.first);
    openDevices.clear();
    closeAnswersDue.clear();
}

std::shared_ptr<QuenorCommunication::OpenDevice> QuenorCommunication::FindOpen(qint32 deviceId) const
{
    for (const auto& open : openDevices) {
        if (open.second->deviceId == deviceId)
            return open.second;
    }
    return nullptr;
}

void QuenorCommunication::RemoveOpen(const std::shared_ptr<OpenDevice>& device)
{
    // Removes the entry only while it is still this very object; a handle that has passed to
    // another open is left alone.
    const auto found = openDevices.find(device->handle);
    if (found != openDevices.end() && found->second == device)
        openDevices.erase(found);
}

void QuenorCommunication::Dispatch(const QByteArray& message)
{
    QMutexLocker lock(&mutex);
    // Too short messages count as well; Enumerate only looks whether the number has moved.
    ++dispatched;
    if (message.size() < 2) {
        if (enumerating)
            enumerationBroken = true;
        return;
    }
    switch (quint8(message[0])) {
    case MsgDeviceEntry: {
        DeviceEntry entry;
        if (enumerating && ParseDeviceEntryMessage(message, entry))
            enumerated.push_back(std::move(entry));
        break;
    }
    case MsgEnumerationEnd:
        if (enumerating)
            enumerationEnded = true;
        break;
    case MsgDeviceOpened:
        if (message.size() > 2) {
            // An answer for an id without an open entry, such as one that comes after Open gave
            // up, changes nothing.
            if (const auto device = FindOpen(quint8(message[2])))
                device->confirmed = true;
        }
        break;
    case MsgDeviceClosed:
        if (message.size() > 2) {
            const qint32 id = quint8(message[2]);
            // After two closes of id 3 the count is 2, and the next two "closed" messages for it
            // only bring it to 0. A third one means that the server refused the open or took the
            // interface away, and removes the entry.
            const auto due = closeAnswersDue.find(id);
            if (due != closeAnswersDue.end()) {
                // The answer to a close of ours, not a loss.
                if (--due->second == 0)
                    closeAnswersDue.erase(due);
                break;
            }
            if (const auto device = FindOpen(id))
                RemoveOpen(device);
        }
        break;
    case MsgDeviceTelegram:
        if (message.size() > 2) {
            const int length = quint8(message[1]) - 1;
            // With 9 in the length byte the telegram has 8 bytes, and the message must hold at
            // least 3 + 8 = 11. This check is what lets Receive cut the telegram out without
            // measuring again.
            if (!IsValidQuenorTelegramLength(false, length) || message.size() < 3 + length)
                break;
            if (const auto device = FindOpen(quint8(message[2])))
                device->messages.push_back(message);
        }
        break;
    default:
        break;
    }
}
