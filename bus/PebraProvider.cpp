/*
 * Runs the connection to one interface: it lists the ports, opens one, sends frames and acts as
 * host for the firmware update. OpenConnection puts a QueryThread on its own QThread; its signals
 * bring version, bus status and errors back here, and StopReader takes both down again. Sends hold
 * readerLock for reading while they use the reader, whereas opening and stopping take it for
 * writing, so handle, queryThread and thread change together. The bootloader calls back into the
 * provider to switch the interface over, close the port and connect again.
 */
#include "bus/PebraProvider.h"

#include "bus/ConnectButton.h"
#include "bus/IPebraCommunication.h"
#include "bus/PebraBootloader.h"
#include "bus/PebraData.h"
#include "bus/ProviderToolbar.h"
#include "bus/QueryThread.h"
#include "telegram/ApplicationSettings.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliStatusEntry.h"
#include "telegram/IconProvider.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QThread>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

const QString knownInterfacesGroup = QStringLiteral("pebra/KnownInterfaces");

// What WaitForAnswer cannot answer: the send never reached the interface.
enum { SendRefused = -1, WriteFailed = -2 };

// Compares numerically from the major number down, and a later part counts only when the earlier
// ones are equal: 1.9.7 is lower than 1.10.0. Equal versions are not lower.
bool IsLower(const FirmwareInfo& a, const FirmwareInfo& b)
{
    if (a.versionMajor != b.versionMajor)
        return a.versionMajor < b.versionMajor;
    if (a.versionMinor != b.versionMinor)
        return a.versionMinor < b.versionMinor;
    return a.versionBuild < b.versionBuild;
}

// The answer byte is kept for the status Answer alone and is 0 otherwise, so a leftover byte
// cannot pass for a reply.
SendResult Result(int status, quint8 answer = 0)
{
    SendResult result;
    result.status = status;
    result.answer = status == SendResult::Answer ? answer : 0;
    return result;
}

} // namespace

PebraProvider::PebraProvider(QObject* parent, IPebraCommunication* communication)
    : DaliComProviderBase(parent), communication(communication)
{
    UseBootloader(std::make_unique<PebraBootloader>(this));
}

void PebraProvider::UseBootloader(std::unique_ptr<PebraBootloader> replacement)
{
    // Assigning destroys the previous bootloader, and Qt drops its connections with it. The new
    // one therefore has to be connected again here, before it looks for the firmware file.
    bootloader = std::move(replacement);
    connect(bootloader.get(), &PebraBootloader::mustClosePort, this, &PebraProvider::OnBootloaderClosePort,
            Qt::QueuedConnection);
    connect(bootloader.get(), &PebraBootloader::criticalMessage, this, &PebraProvider::OnCriticalMessage,
            Qt::QueuedConnection);
    bootloader->ReadFirmwareFileVersion();
}

FirmwareInfo PebraProvider::FirmwareFileVersion() const
{
    return bootloader->FirmwareVersion();
}

PebraProvider::~PebraProvider()
{
    // StopReader sets handle to 0, so the value is saved first. The interface is closed after the
    // reader has ended, because the reader works with the same handle.
    const int open = handle;
    StopReader();
    if (open != 0)
        communication->Close(open);
}

QString PebraProvider::DisplayName() const
{
    return QStringLiteral("Zelvik Quenor");
}

QString PebraProvider::TypeName() const
{
    return PebraData::Name();
}

bool PebraProvider::IsFirmwareUpdateSupported() const
{
    return true;
}

bool PebraProvider::IsFrameTypeSupported(int frameKind)
{
    return frameKind != EDaliForward || eDaliSupported;
}

DaliLogEntry* PebraProvider::ReadRawEntryData(QDataStream& stream, const quint8* bytes, int bitCount, int frameType,
                                              const QDateTime& timestamp)
{
    Q_UNUSED(frameType)
    return PebraData::ReadRawEntry(stream, bytes, bitCount, timestamp);
}

DaliLogEntry* PebraProvider::ReadEntryData(QDataStream& stream, int frameType, quint32 frame,
                                           const QDateTime& timestamp)
{
    return PebraData::ReadEntry(stream, frameType, frame, timestamp);
}

// ---- ports -----------------------------------------------------------------------------------------------

int PebraProvider::KnownNumber(const QString& identifier)
{
    // Climbs to the provider at the top of the prototype chain, so that providers derived from it
    // share one map and give an interface the same number.
    PebraProvider* root = this;
    while (auto* up = qobject_cast<PebraProvider*>(root->prototype))
        root = up;
    QSettings& settings = ApplicationSettings();
    // The stored numbers are loaded once, at the first request; after that the map answers and the
    // settings are only written to.
    if (!root->knownInterfaces) {
        root->knownInterfaces = std::make_unique<QMap<QString, int>>();
        settings.beginGroup(knownInterfacesGroup);
        const QStringList keys = settings.childKeys();
        for (const QString& key : keys)
            root->knownInterfaces->insert(key, settings.value(key).toInt());
        settings.endGroup();
    }
    QMap<QString, int>& known = *root->knownInterfaces;
    const auto found = known.constFind(identifier);
    if (found != known.constEnd())
        return found.value();
    // A new interface gets the highest number plus one, and gaps are not filled: with 1 and 3
    // known it becomes 4, and with none known 1. Saving it at once keeps the number for the next
    // program start.
    int highest = 0;
    for (int number : qAsConst(known))
        highest = std::max(highest, number);
    known.insert(identifier, highest + 1);
    settings.setValue(knownInterfacesGroup + QLatin1Char('/') + identifier, highest + 1);
    return highest + 1;
}

DaliComProviderBase::Port PebraProvider::MakePort(const QString& key)
{
    // An interface numbered 2 is shown as USB2 with its key in brackets. The key alone identifies
    // the port, so the number may differ between computers without harm to the lookup.
    return Port(QStringLiteral("USB%1 (%2)").arg(KnownNumber(key)).arg(key), key);
}

QList<DaliComProviderBase::Port> PebraProvider::EnumeratePorts()
{
    QList<Port> list;
    const QStringList identifiers = communication->Enumerate();
    for (const QString& identifier : identifiers)
        list.append(MakePort(identifier));
    return list;
}

DaliComProviderBase::Port PebraProvider::LegacyPort(QSettings* settings)
{
    Q_UNUSED(settings)
    return Port();
}

// ---- connection ------------------------------------------------------------------------------------------

QString PebraProvider::OpenFailureText(int failure, const QString& portName)
{
    switch (failure) {
    case IPebraCommunication::LinkUnreachable:
        return tr("interface server not reachable");
    case IPebraCommunication::InterfaceNotListed:
        return tr("%1 not found").arg(portName);
    case IPebraCommunication::InterfaceInUse:
        return tr("%1 is already in use in this program").arg(portName);
    case IPebraCommunication::OpenUnanswered:
        return tr("the interface server did not answer");
    default:
        return tr("the interface server could not open %1").arg(portName);
    }
}

void PebraProvider::Connect()
{
    DaliComProviderBase::Connect();
    // The base class has called OpenConnection by now, if at all, and connectionStatus holds the
    // outcome. The bus status is signalled after a failure too, then with its earlier value.
    if (connectionStatus == Connected)
        busStatus = Idle;
    emit BusStatusChanged(DaliProvider::BusStatus(busStatus.load()));
}

DaliProvider::ConnectionStatus PebraProvider::OpenConnection(const Port& port)
{
    // An open handle means that a reader is running already; opening again would overwrite the
    // pointers to it.
    if (handle != 0)
        return Connected;
    openedPort = port;
    const int opened = communication->Open(port.Key());
    if (opened == 0) {
        SetConnectionFailure(OpenFailureText(communication->LastOpenFailure(), port.name));
        return ConnectionError;
    }

    // Neither the reader nor its thread gets a parent: moveToThread refuses an object that has
    // one, and StopReader deletes both. The entry callback captures this, so the reader must be
    // stopped before the provider goes, which the destructor does.
    auto* reader = new QueryThread(opened, communication,
                                   [this](std::unique_ptr<DaliLogEntry> entry) { AddEntry(std::move(entry)); });
    auto* readerThread = new QThread;
    reader->moveToThread(readerThread);
    // Queued signals of a reader that has gone may still arrive; only the current one's count.
    const quint64 generation = ++readerGeneration;
    connect(readerThread, &QThread::started, reader, &QueryThread::main);
    // With this as context object, the call is queued from the reader's thread and runs in the
    // provider's. The generation is captured by value: a signal sent under generation 4 is dropped
    // once the counter stands at 5.
    connect(reader, &QueryThread::ReceivedVersion, this, [this, generation](const QString& v, const QString& d) {
        if (generation == readerGeneration)
            OnReceivedVersion(v, d);
    });
    connect(reader, &QueryThread::BusStatusChanged, this, [this, generation](DaliProvider::BusStatus status) {
        if (generation == readerGeneration)
            OnBusStatusChanged(status);
    });
    connect(reader, &QueryThread::Error, this, [this, generation]() {
        if (generation == readerGeneration)
            OnThreadError();
    });

    // The version and the information request; the answers come through the reader.
    communication->Write(opened, nullptr, QuenorTelegram::Information, QuenorTelegram::FirmwareInformation);
    communication->Write(opened, nullptr, QuenorTelegram::Information, QuenorTelegram::SecondInformationRequest);
    // Asked before the thread starts, so the reader knows the answer from its first telegram on.
    eDaliSupported = communication->SupportsEDali(opened);
    reader->SetEDaliSupported(eDaliSupported);
    {
        // The three members are set under one write lock, so that a send from another thread sees
        // either no connection or a complete one.
        QWriteLocker lock(&readerLock);
        handle = opened;
        queryThread = reader;
        thread = readerThread;
    }
    readerThread->start();
    AddEntry(std::make_unique<DaliStatusEntry>(QDateTime::currentDateTime(), int(InterfaceConnected)));
    return Connected;
}

void PebraProvider::StopReader()
{
    // Sends waiting for an answer finish first; new ones are refused from here on.
    if (queryThread)
        queryThread->Shutdown();
    QueryThread* reader = nullptr;
    QThread* readerThread = nullptr;
    {
        // Transmit holds the read lock for its whole wait, so this lock is granted only when no
        // send is using the reader any more. That is why Shutdown comes first: it ends such waits.
        // Once the pointers are null, later sends are refused.
        QWriteLocker lock(&readerLock);
        reader = queryThread;
        readerThread = thread;
        queryThread = nullptr;
        thread = nullptr;
        handle = 0;
    }
    // Makes signals that the old reader had already queued fail the generation test, even when no
    // new connection follows.
    ++readerGeneration;
    if (readerThread) {
        // The order matters: QueryThread::main has to return before the thread's event loop can
        // act on quit, and wait makes sure that nothing runs in the reader when it is deleted.
        reader->Stop();
        readerThread->quit();
        readerThread->wait();
        delete readerThread;
    }
    delete reader;
}

void PebraProvider::CloseConnection()
{
    if (infoAction) {
        infoAction->setText(QString());
        infoAction->setToolTip(QString());
        infoAction->setVisible(false);
    }
    // Saved because StopReader clears handle, while Close at the end still needs it.
    const int open = handle;
    StopReader();
    connectionStatus = NotConnected;
    emit ConnectionStatusChanged(NotConnected);
    AddEntry(std::make_unique<DaliStatusEntry>(QDateTime::currentDateTime(), int(InterfaceDisconnected)));
    busStatus = Unknown;
    emit BusStatusChanged(Unknown);
    // Closing comes last, when the reader has ended and can no longer use the handle. With no open
    // interface there is nothing to close.
    if (open != 0)
        communication->Close(open);
}

void PebraProvider::OnThreadError()
{
    AddEntry(std::make_unique<DaliStatusEntry>(QDateTime::currentDateTime(), int(InterfaceLost)));
    // After a lost link the list is refreshed when the user connects or refreshes again, not here: a
    // refresh would start a server that the user may just have ended.
    const bool linkLost = queryThread && queryThread->LinkLost();
    // linkLost had to be read before this call, which deletes the reader. The call also logs a
    // disconnect, so the log shows the loss first and the disconnect after it.
    CloseConnection();
    EnablePortControls();
    if (!linkLost)
        RefreshPorts();
}

void PebraProvider::OnBusStatusChanged(DaliProvider::BusStatus status)
{
    busStatus = status;
    emit BusStatusChanged(status);
}

// ---- sending ---------------------------------------------------------------------------------------------

bool PebraProvider::BuildFrameRequest(int frameKind, quint32 frame, int flags, bool new25BitForm,
                                      QuenorRequest& request)
{
    request = QuenorRequest();
    quint8* f = request.frame;
    // The frame's low bytes, most significant first.
    const auto put = [&](int bits) {
        // For 24 bits the shifts are 16, 8 and 0, so 0x123456 becomes 0x12, 0x34, 0x56.
        request.bitCount = quint8(bits);
        for (int i = 0; i < bits / 8; ++i)
            f[i] = quint8(frame >> (bits - 8 * (i + 1)));
    };
    switch (frameKind) {
    case DaliForward:
        put(16);
        break;
    case EDaliForward:
        // The 25 bits are two whole bytes, a bit that is set to 1, and the low byte moved down by
        // one place. Its last bit falls into the fourth byte, at the top in the new form and at
        // the bottom in the old. 0x123457 gives 0x12, 0x34, 0xAB and then 0x80 or 0x01.
        request.bitCount = 25;
        f[0] = quint8(frame >> 16);
        f[1] = quint8(frame >> 8);
        f[2] = quint8((frame >> 1) | 0x80);
        f[3] = new25BitForm ? quint8((frame & 1) << 7) : quint8(frame & 1);
        break;
    case DsiFrame:
        put(8);
        break;
    case Dali2Forward:
        put(24);
        break;
    case DaliFwForward:
        put(32);
        break;
    default:
        return false;
    }
    // Bit 0 is the one flag passed on to the interface; the caller's other flags are dropped here,
    // and Send masks them likewise when it arms the answer.
    request.sendFlags = quint8(flags & 1);
    return true;
}

bool PebraProvider::BuildManchesterRequest(const quint8* bits, int bitCount, QuenorRequest& request)
{
    // Checked before the request is touched, because bitCount decides how many bytes are copied
    // from bits. On failure the caller's request stays as it was.
    if (!bits || bitCount < MinimumBits || bitCount > MaximumBits)
        return false;
    request = QuenorRequest();
    request.bitCount = quint8(bitCount);
    std::copy(bits, bits + BitCountToByteCount(bitCount), request.frame);
    return true;
}

SendResult PebraProvider::ResultOfOutcome(int outcome, quint8 answerByte)
{
    // SendRefused has no case and becomes NotSent through the default. WriteFailed would end there
    // too, so Send turns it into SendFailed before calling this.
    switch (outcome) {
    case QueryThread::SendFailed:
        return Result(SendResult::SendFailed);
    case QueryThread::GarbageAfterFrame:
    case QueryThread::GarbageAnswer:
        return Result(SendResult::Trash);
    case QueryThread::NoAnswer:
        return Result(SendResult::NoAnswer);
    case QueryThread::AnswerReceived:
        return Result(SendResult::Answer, answerByte);
    default:
        return Result(SendResult::NotSent);
    }
}

int PebraProvider::Transmit(const QuenorTelegram& telegram, int flags, quint8& answerByte)
{
    // Held until the method returns, which keeps the reader alive during the wait: StopReader
    // needs the write lock before it can delete it.
    QReadLocker lock(&readerLock);
    if (!queryThread)
        return SendRefused;
    QMutexLocker answer(&queryThread->answerLock);
    // Armed before the telegram is written, since the answer could otherwise arrive before anyone
    // expects it.
    if (!queryThread->ArmAnswer(flags))
        return SendRefused;
    if (!communication->Write(handle, &telegram, QuenorTelegram::Send, 0)) {
        // Nothing was sent, so no answer will come; the arming is taken back to leave the reader
        // ready for the next send.
        queryThread->ClearAnswer();
        return WriteFailed;
    }
    const int outcome = queryThread->WaitForAnswer(AnswerTimeoutMs);
    // Read while answerLock is still held, so the byte belongs to this send and not to a following
    // one.
    answerByte = queryThread->answerByte;
    return outcome;
}

SendResult PebraProvider::Send(int frameKind, quint32 frame, int flags)
{
    if (connectionStatus != Connected)
        return Result(SendResult::NotSent);
    QuenorTelegram telegram;
    telegram.direction = 1;
    bool new25BitForm = false;
    if (frameKind == EDaliForward) {
        // The lock ends with this block, before Transmit takes it again, so the thread does not
        // hold it twice. If the reader goes in between, Transmit refuses the send.
        QReadLocker lock(&readerLock);
        new25BitForm = queryThread && queryThread->UsesNew25BitForm();
    }
    if (!BuildFrameRequest(frameKind, frame, flags, new25BitForm, telegram.request))
        return Result(SendResult::SendFailed);
    quint8 answer = 0;
    const int outcome = Transmit(telegram, flags & 1, answer);
    if (outcome == WriteFailed)
        return Result(SendResult::SendFailed);
    return ResultOfOutcome(outcome, answer);
}

bool PebraProvider::SendManchester(const quint8* bits, int bitCount)
{
    QuenorTelegram telegram;
    telegram.direction = 1;
    if (connectionStatus != Connected || !BuildManchesterRequest(bits, bitCount, telegram.request))
        return false;
    quint8 answer = 0;
    // Sent with no flags, and the answer byte stays here: the caller learns just true or false.
    const int outcome = Transmit(telegram, 0, answer);
    return outcome >= QueryThread::SendFailed && outcome <= QueryThread::GarbageAnswer;
}

// ---- info button -----------------------------------------------------------------------------------------

PebraProvider::InfoButtonState PebraProvider::InfoButton(const QString& versionText, bool hasReader,
                                                         const FirmwareInfo& interface, const FirmwareInfo& file,
                                                         bool eDali, bool updateSupported)
{
    // Works on its arguments alone. Without a reader the tool tip is the one thing filled in; the
    // text needs a valid interface version, and the icon and the loading hint need a valid file
    // version as well.
    InfoButtonState state;
    state.toolTip = versionText;
    if (!hasReader)
        return state;
    if (file.IsValid() && interface.IsValid()) {
        const QString suffix = eDali ? tr("\neD support enabled.") : QString();
        if (updateSupported) {
            const QString load = tr("Click to load firmware %1.%2.%3.")
                                     .arg(file.versionMajor)
                                     .arg(file.versionMinor)
                                     .arg(file.versionBuild);
            // The three-argument form replaces all markers in one pass, so a percent sign followed
            // by a digit in versionText is left as it is.
            state.toolTip = QStringLiteral("%1\n\n%2%3").arg(versionText, load, suffix);
        } else {
            state.toolTip = QStringLiteral("%1%2").arg(versionText, suffix);
        }
        // The icon marks an older interface only: 1.4.2 against a file 1.5.0 shows it, equal
        // versions do not. The hint above is given in either case, so the same or an older version
        // can be loaded too.
        if (IsLower(interface, file))
            state.iconPath = QStringLiteral(":/Icons/InterfaceFirmwareNotUpToDate");
    }
    if (interface.IsValid()) {
        state.text = tr("V%1.%2.%3").arg(interface.versionMajor).arg(interface.versionMinor).arg(interface.versionBuild);
        if (eDali)
            state.text += QStringLiteral(" eD");
        state.visible = true;
    }
    return state;
}

void PebraProvider::UpdateInfoButton()
{
    if (!infoAction)
        return;
    // Without a reader an invalid default version is used, which leaves the button without text.
    const FirmwareInfo interface = queryThread ? queryThread->GetFirmwareInfo() : FirmwareInfo();
    const InfoButtonState state = InfoButton(versionText, queryThread != nullptr, interface, FirmwareFileVersion(),
                                             IsFrameTypeSupported(EDaliForward), IsFirmwareUpdateSupported());
    infoAction->setIcon(state.iconPath.isEmpty() ? QIcon() : IconProvider::Instance().Icon(state.iconPath));
    infoAction->setText(state.text);
    infoAction->setToolTip(state.toolTip);
    infoAction->setVisible(state.visible);
}

void PebraProvider::OnReceivedVersion(const QString& version, const QString& description)
{
    // The description is kept even while there is no toolbar; AddToolbarControls calls
    // UpdateInfoButton, which then picks it up.
    Q_UNUSED(version)
    versionText = description;
    if (infoAction)
        UpdateInfoButton();
}

void PebraProvider::OnInfoButtonClicked()
{
    if (IsFirmwareUpdateSupported()) {
        // The handle is a number and is merely carried in the pointer type; it must not be
        // dereferenced. Together with the reader it selects the update of the open interface.
        bootloader->UpdateFirmware(reinterpret_cast<void*>(quintptr(handle)), queryThread);
        return;
    }
    QMessageBox::information(infoAction ? infoAction->parentWidget() : nullptr, QCoreApplication::applicationName(),
                             tr("Firmware update is not supported by this provider."), QMessageBox::Ok);
}

void PebraProvider::OnUpdateLostInterfaces()
{
    // Two null arguments select the other case, an interface that already waits in bootloader
    // mode, and need no connection.
    bootloader->UpdateFirmware(nullptr, nullptr);
}

void PebraProvider::OnBootloaderClosePort()
{
    // Lost in the meantime: it was closed and logged already.
    if (handle == 0 && !queryThread)
        return;
    // Reached through a queued signal, so the connection may have changed since the bootloader
    // emitted it; the test above covers one that has gone.
    CloseConnection();
    EnablePortControls();
}

void PebraProvider::OnCriticalMessage(const QString& message)
{
    ShowCriticalMessage(message);
}

void PebraProvider::ShowCriticalMessage(const QString& message)
{
    QMessageBox::critical(nullptr, tr("Error updating firmware"), message, QMessageBox::Ok);
}

// ---- firmware update host --------------------------------------------------------------------------------

QString PebraProvider::BootloaderPortSerial() const
{
    // The port's key serves as the serial number. With no port chosen the result is empty.
    return port.IsNone() ? QString() : port.Key();
}

void PebraProvider::SelectBootloaderPort(const QString& serial)
{
    // A recovery leaves a connection as it is, and the chooser keeps showing the port it runs on.
    if (connectionStatus == Connected)
        return;
    const auto listed = std::find_if(ports.cbegin(), ports.cend(), [&serial](const Port& p) { return p.Key() == serial; });
    // An interface just recovered may not be in the list yet. It then gets a port made from its
    // serial number, which also gives it a known number if it had none.
    port = listed != ports.cend() ? *listed : MakePort(serial);
    FillChooser();
}

void PebraProvider::UpdateControlsAfterFirmwareUpdate()
{
    EnablePortControls();
}

bool PebraProvider::SendBootloaderControlRequest(int code)
{
    // Requests need the open connection; once the port has been closed the caller gets false
    // instead of a write to handle 0.
    if (handle == 0)
        return false;
    return communication->Write(handle, nullptr, QuenorTelegram::Information, quint8(code));
}

bool PebraProvider::ReconnectAfterFirmwareUpdate()
{
    if (connectionStatus == Connected)
        return true;
    // Makes one attempt per call and leaves the repeating to the bootloader. An existing
    // connection was accepted above, so a repeated call does no harm.
    Connect();
    if (connectionStatus == Connected)
        return true;
    // The server may list the interface anew once it has restarted; the next try opens that.
    RefreshPorts();
    return false;
}

void PebraProvider::AddToolbarControls(ProviderToolbar* toolbar)
{
    DaliComProviderBase::AddToolbarControls(toolbar);
    infoAction = toolbar->toolBar->addAction(QString());
    connect(infoAction, &QAction::triggered, this, &PebraProvider::OnInfoButtonClicked);
    if (auto* button = qobject_cast<QToolButton*>(toolbar->toolBar->widgetForAction(infoAction)))
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    UpdateInfoButton();
    // Recovery is offered only when there is a firmware file, as it would have nothing to load
    // otherwise.
    if (connectButton && FirmwareFileVersion().IsValid()) {
        recoverAction = new QAction(tr("Try to recover interface"), connectButton);
        recoverAction->setToolTip(tr("If a firmware update failed previously (orange LED), this may recover the "
                                     "device by loading the firmware again."));
        connect(recoverAction, &QAction::triggered, this, &PebraProvider::OnUpdateLostInterfaces);
        // A menu that the button already has is extended, not replaced, so its other actions
        // remain. A new one belongs to the button and is deleted with it.
        QMenu* menu = connectButton->menu();
        if (!menu) {
            menu = new QMenu(connectButton);
            menu->setToolTipsVisible(true);
            connectButton->setMenu(menu);
        }
        connectButton->setPopupMode(QToolButton::MenuButtonPopup);
        menu->addAction(recoverAction);
    }
}

void PebraProvider::RemoveToolbarControls()
{
    // Deleting the action also takes it off the toolbar. The pointer must be cleared, because
    // CloseConnection and UpdateInfoButton test it to learn whether there is a button.
    delete infoAction;
    infoAction = nullptr;
    if (recoverAction) {
        if (connectButton)
            connectButton->RemoveAction(recoverAction);
        // The action is a child of connectButton, so it is deleted before the base class removes
        // its controls; were the button destroyed first, it would take the action along and leave
        // this pointer dangling.
        delete recoverAction;
        recoverAction = nullptr;
    }
    DaliComProviderBase::RemoveToolbarControls();
}
