#include "server/Device.h"

#include "server/ServerHid.h"

#include <QThread>

namespace {

const int activityInterval = 150;

QString FirmwareDescription(const FirmwareInfo& info)
{
    return QStringLiteral("Firmware %1.%2.%3\nRevision %4, built %5-%6-%7\nFlags 0x%8\nID %9-%10")
        .arg(info.versionMajor)
        .arg(info.versionMinor)
        .arg(info.versionBuild)
        .arg(info.revision)
        .arg(info.buildYear)
        .arg(info.buildMonth, 2, 10, QLatin1Char('0'))
        .arg(info.buildDay, 2, 10, QLatin1Char('0'))
        .arg(info.flags, 2, 16, QLatin1Char('0'))
        .arg(info.idHigh, 8, 16, QLatin1Char('0'))
        .arg(info.idLow, 8, 16, QLatin1Char('0'));
}

} // namespace

Device::Device(const QString& serial)
    : serial(serial)
{
    activityTimer.setInterval(activityInterval);
    connect(&activityTimer, &QTimer::timeout, this, &Device::OnActivityTimeout);
}

Device::~Device()
{
    Close();
}

void Device::SetState(State newState)
{
    if (state == newState)
        return;
    state = newState;
    emit stateChanged();
}

bool Device::Open()
{
    HidInterface* opened = ServerHidOpen(serial);
    if (!opened)
        return false;
    handle = opened;
    reader = new QueryThread(handle);
    thread = new QThread;
    reader->moveToThread(thread);
    connect(thread, &QThread::started, reader, &QueryThread::main);
    connect(reader, &QueryThread::receivedTelegram, this, &Device::OnReceivedTelegram, Qt::QueuedConnection);
    connect(reader, &QueryThread::busStatusChanged, this, &Device::OnBusStatusChanged, Qt::QueuedConnection);
    connect(reader, &QueryThread::receivedVersion, this, &Device::OnReceivedVersion, Qt::QueuedConnection);
    const quint64 thisSession = ++session;
    connect(reader, &QueryThread::error, this, [this, thisSession] { OnReaderError(thisSession); }, Qt::QueuedConnection);
    thread->start(QThread::InheritPriority);
    SetState(Opened);
    return true;
}

void Device::StopReaderAndCloseHandle()
{
    if (thread) {
        reader->Stop();
        thread->quit();
        thread->wait();
        delete reader;
        delete thread;
        reader = nullptr;
        thread = nullptr;
    }
    if (handle) {
        ServerHidClose(handle);
        handle = nullptr;
    }
}

void Device::Close()
{
    StopReaderAndCloseHandle();
    SetState(NotInUse);
}

bool Device::Acquire()
{
    if (useCount <= 0 && !Open())
        return false;
    useCount = useCount <= 0 ? 1 : useCount + 1;
    emit stateChanged();
    return true;
}

void Device::Release()
{
    if (useCount <= 0)
        return;
    if (--useCount == 0)
        Close();
}

void Device::Probe()
{
    // The handle alone, without a reader: its stop would wait for the reader's first read, which the HID
    // library does not cut short.
    if (HidInterface* probed = ServerHidOpen(serial)) {
        SetState(Opened);
        ServerHidWrite(probed, nullptr, 3, 0);
        ServerHidWrite(probed, nullptr, 3, 4);
        secondKey = ServerHidUsesSecondKey(probed);
        ServerHidClose(probed);
    }
    Close();
}

bool Device::Send(const QuenorTelegram& telegram)
{
    if (!handle)
        return false;
    return ServerHidWrite(handle, &telegram, telegram.kind, telegram.subKind) > 0;
}

void Device::MarkNotConnected()
{
    // A lost interface is closed at once and its users are forgotten: the clients are told, and a
    // later open after the interface returns must really open it again.
    StopReaderAndCloseHandle();
    useCount = 0;
    SetState(NotConnected);
}

void Device::AskReaderToStop()
{
    if (reader)
        reader->Stop();
}

void Device::MarkActivity()
{
    if (busStatus != Down) {
        const bool changed = busStatus == Idle;
        busStatus = Active;
        if (changed)
            emit stateChanged();
        activityTimer.start();
    }
}

void Device::OnReceivedTelegram(SharedQuenorTelegram telegram)
{
    emit receivedTelegram(telegram);
    MarkActivity();
}

void Device::OnReceivedVersion(QString, QString)
{
    MarkActivity();
}

void Device::OnActivityTimeout()
{
    activityTimer.stop();
    if (busStatus == Active) {
        busStatus = Idle;
        emit stateChanged();
    }
}

void Device::OnBusStatusChanged(int busValue)
{
    BusStatus newStatus = busStatus;
    if (busValue == 1)
        newStatus = Idle;
    else if (busValue == 2 || busValue == 3)
        newStatus = Down;
    if (newStatus != busStatus) {
        busStatus = newStatus;
        emit stateChanged();
    }
}

void Device::OnReaderError(quint64 readerSession)
{
    // By the time the error arrives its reader may have been stopped, by the last release or by a
    // reopen: then the interface was closed normally and the error says nothing about it.
    if (!reader || readerSession != session)
        return;
    OnError();
}

void Device::OnError()
{
    // Straight to NotConnected, without showing NotInUse on the way: receivers of stateChanged
    // must see the loss, not a normal close.
    MarkNotConnected();
}

Device::QueryThread::QueryThread(HidInterface* handle)
    : handle(handle)
{
}

void Device::QueryThread::Stop()
{
    stopFlag = true;
    ServerHidCancelRead(handle);
}

int Device::QueryThread::BusValue(quint8 statusByte)
{
    if ((statusByte & 0x80) && (statusByte & 0x08))
        return 3;
    if (statusByte & 0x80)
        return 2;
    if (statusByte & 0x40)
        return 1;
    return 0;
}

void Device::QueryThread::main()
{
    const int waitMs = ServerHidReaderWaitMs(handle);
    while (!stopFlag) {
        int kind = 0;
        int subKind = 0;
        QuenorTelegram record{};
        const int result = ServerHidRead(handle, kind, subKind, record, waitMs);
        if (result < 0) {
            emit error();
            return;
        }
        if (result == 0)
            continue; // the read waited for a report, or was woken by a stop
        record.direction = 0;
        record.kind = static_cast<quint8>(kind);
        record.subKind = static_cast<quint8>(subKind);
        if (kind == 1 && subKind == 4)
            emit busStatusChanged(BusValue(record.report.frameFlags));
        else if (kind == 3) {
            const FirmwareInfo& info = record.report.firmwareInfo;
            emit receivedVersion(QStringLiteral("%1.%2.%3").arg(info.versionMajor).arg(info.versionMinor).arg(info.versionBuild),
                                 FirmwareDescription(info));
        }
        if (IsForwardedTelegram(record))
            emit receivedTelegram(SharedQuenorTelegram(record));
    }
}
