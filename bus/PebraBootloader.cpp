/*
 * Loads a firmware file into the USB interface, from the user's confirmation to the reconnect.
 * UpdateFirmware runs on the GUI thread, checks the file, switches an open interface to its
 * bootloader and starts DoUpdateFirmware on a pool thread, while a local event loop keeps the
 * dialog alive. The two share member fields without a lock: the GUI side fills them before the
 * worker starts and takes foundSerial after it has finished. ReadFirmwareFileVersion has to find a
 * file first, or UpdateFirmware refuses.
 */
#include "bus/PebraBootloader.h"

#include "bus/FirmwareFile.h"
#include "bus/IPebraBootloaderHost.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

namespace {

// At most ten tries with 100 ms after each: the bootloader gets about a second to appear.
constexpr int OpenTries = 10;
constexpr unsigned long OpenRetryMs = 100;
constexpr int RestartSteps = 15;
constexpr unsigned long RestartStepMs = 100;
constexpr int SwitchRequestGapMs = 100;
// After the restart the server has to notice the interface again before the provider can open it.
constexpr int ReconnectTimeoutMs = 8000;
constexpr int ReconnectRetryMs = 250;

// Waits on the GUI thread, which goes on processing events.
void Wait(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

QString HexWord(quint16 value)
{
    // Only the digits are put in upper case, so the prefix stays "0x": 0x1f becomes "0x001F".
    return QStringLiteral("0x%1").arg(QString::number(value, 16).toUpper(), 4, QLatin1Char('0'));
}

} // namespace

// There is no QObject parent, so the owner deletes it. The host may be null; an update then can
// only reach an interface already waiting in bootloader mode.
PebraBootloader::PebraBootloader(IPebraBootloaderHost* host) : QObject(nullptr), host(host) {}

QString PebraBootloader::FirmwareFolder()
{
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
    return folders.isEmpty() ? QString() : folders.first();
}

QString PebraBootloader::DataFolder() const
{
    return FirmwareFolder();
}

QString PebraBootloader::ProgramFolder() const
{
    return QCoreApplication::applicationDirPath();
}

void PebraBootloader::ReadFirmwareFileVersion()
{
    const QString path = FirmwareFile::Find(DataFolder(), ProgramFolder());
    // Finding nothing keeps the path and version of an earlier search.
    if (path.isEmpty())
        return;
    firmwareFilePath = path;
    firmwareVersion = FirmwareFile::ReadFileHeader(path);
}

void PebraBootloader::InformNoFirmware(const QString& text)
{
    QMessageBox::information(nullptr, tr("No firmware found"), text);
}

bool PebraBootloader::ConfirmLoad(const QString& text)
{
    return QMessageBox::question(nullptr, tr("Firmware update"), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void PebraBootloader::UpdateFirmware(void* handle, QueryThread* reader)
{
    // The local event loops below let a second call in while an update runs; it ends here.
    if (updating)
        return;
    // Handle and reader are only tested for presence: together with a host they mean that an
    // interface is open and has to be switched first.
    const bool openInterface = host && handle && reader;
    if (!firmwareVersion.IsValid()) {
        InformNoFirmware(tr("Could not find firmware files in the following directory:\n%1").arg(DataFolder()));
        return;
    }
    // The file is outside input and may have changed since it was found: it is checked and read once,
    // and exactly the bytes checked are sent.
    QString problem;
    QByteArray content;
    if (!FirmwareFile::Load(firmwareFilePath, content, &problem)) {
        emit criticalMessage(tr("The firmware file %1 cannot be used: %2").arg(firmwareFilePath, problem));
        return;
    }
    firmwareVersion = FirmwareFile::ReadHeader(content);
    if (!ConfirmLoad(tr("Do you really want to load the file %1 into the interface? This could damage the device.")
                         .arg(firmwareFilePath)))
        return;

    updating = true;
    firmware = std::move(content);
    startSerial = host ? host->BootloaderPortSerial() : QString();
    updateOpenInterface = openInterface;
    // A serial number left from an earlier update would otherwise be selected again at the end.
    foundSerial.clear();

    QProgressDialog dialog(tr("Updating firmware..."), tr("Cancel"), 0, 100);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinimumDuration(0);
    // An interrupted transfer could leave incomplete firmware, so the dialog offers neither a
    // cancel nor a close button.
    dialog.setCancelButton(nullptr);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setWindowFlags((dialog.windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
    // The worker emits this signal, but widgets may be touched on the GUI thread only; the queued
    // connection carries the value over.
    connect(this, &PebraBootloader::progressChanged, &dialog, &QProgressDialog::setValue, Qt::QueuedConnection);
    dialog.setValue(0);

    // Done before the worker starts, because the switch calls the host and waits in a GUI event
    // loop.
    if (openInterface && !SwitchToBootloader()) {
        emit criticalMessage(tr("The interface %1 could not be switched to its bootloader mode; nothing was loaded.")
                                 .arg(startSerial));
        host->UpdateControlsAfterFirmwareUpdate();
        dialog.close();
        firmware.clear();
        updating = false;
        return;
    }

    QEventLoop loop;
    QFutureWatcher<void> watcher;
    connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    // the transfer reports no progress of its own: it moves with the time from 30 towards 80
    QElapsedTimer sinceOpened;
    QTimer clock;
    // The worker's 30 starts the time, then each 50 ms add one: 1000 ms show 50. The cap of 79
    // leaves 80 to the worker, whose value ends this estimate.
    connect(&clock, &QTimer::timeout, &dialog, [&dialog, &sinceOpened]() {
        if (dialog.value() == 30) {
            sinceOpened.start();
            dialog.setValue(31);
        }
        if (dialog.value() > 30 && dialog.value() < 80) {
            const int value = int(30 + sinceOpened.elapsed() / 50);
            if (value > dialog.value())
                dialog.setValue(std::min(value, 79));
        }
    });
    clock.start(20);
    watcher.setFuture(QtConcurrent::run(this, &PebraBootloader::DoUpdateFirmware));
    // A quit that came before exec would be lost and the loop would not end, hence the test.
    if (!watcher.isFinished())
        loop.exec();
    clock.stop();
    QCoreApplication::processEvents(); // the last progress values

    if (host) {
        // The worker may have loaded another interface than the current port; the host is moved to
        // it before its controls are updated.
        if (!foundSerial.isEmpty())
            host->SelectBootloaderPort(foundSerial);
        // Tried after a failed transfer too, since the interface was closed for the switch in
        // either case.
        if (openInterface && !Reconnect())
            emit criticalMessage(tr("Could not connect") + QStringLiteral("\n\n") +
                                 tr("The interface %1 did not come back after the firmware update. Connect it once "
                                    "it is listed again; when it stays in its bootloader mode, use \"Try to recover "
                                    "interface\".")
                                     .arg(startSerial));
        host->UpdateControlsAfterFirmwareUpdate();
    }
    dialog.close();
    firmware.clear();
    updating = false;
}

// Runs on a pool thread and therefore never calls the host; results leave through signals and
// foundSerial.
void PebraBootloader::DoUpdateFirmware()
{
    emit progressChanged(10);
    // The open interface that was switched is loaded, never another one that happens to wait in
    // bootloader mode; else the first that waits there, else the provider's current port.
    if (!updateOpenInterface) {
        if (HidDeviceEntry* list = HidEnumerateByProduct(PebraBootloaderProductString)) {
            // A missing or empty serial number leaves foundSerial empty, and startSerial is used
            // below.
            if (list->serialNumber && *list->serialNumber)
                foundSerial = QString::fromWCharArray(list->serialNumber);
            // The serial number has been copied into a QString, so the list can go.
            HidFreeDeviceList(list);
        }
    }
    const QString serial = foundSerial.isEmpty() ? startSerial : foundSerial;
    emit progressChanged(20);

    PebraBoot::Interface handle;
    for (int attempt = 0; attempt < OpenTries; ++attempt) {
        handle = PebraBoot::BootOpen(serial);
        if (handle)
            break;
        QThread::msleep(OpenRetryMs);
        // Ends at 29 on the tenth try, below the 30 that starts the dialog's time estimate.
        emit progressChanged(20 + attempt);
    }
    emit progressChanged(30);
    if (!handle) {
        emit criticalMessage(tr("Could not connect to bootloader."));
        return;
    }

    PebraBoot::FlashReport report;
    // A failure is reported without returning, so that the interface still leaves its bootloader
    // and the handle is released.
    if (!PebraBoot::BootFlash(handle.get(), firmware, &report))
        emit criticalMessage(FailureMessage(serial, report));
    emit progressChanged(80);
    PebraBoot::BootLeave(handle.get());
    handle.reset(); // the interface restarts and comes back in normal mode
    // Gives the restart 1.5 s, shown as 80 to 94.
    for (int step = 0; step < RestartSteps; ++step) {
        QThread::msleep(RestartStepMs);
        emit progressChanged(80 + step);
    }
    emit progressChanged(95);
}

// Needs a host. The port is closed only after both requests were accepted, so a refusal leaves the
// provider's connection open.
bool PebraBootloader::SwitchToBootloader()
{
    if (!host->SendBootloaderControlRequest(1))
        return false;
    Wait(SwitchRequestGapMs);
    if (!host->SendBootloaderControlRequest(2))
        return false;
    // the interface leaves normal work: the provider lets go of it before it is reported lost
    emit mustClosePort();
    return true;
}

bool PebraBootloader::Reconnect()
{
    // The deadline is tested after an attempt, so at least one is made; with immediate refusals
    // there are about 33 in the 8 s. Wait keeps events running in between, so other GUI work goes
    // on.
    QDeadlineTimer deadline(ReconnectTimeoutMs);
    for (;;) {
        if (host->ReconnectAfterFirmwareUpdate())
            return true;
        if (deadline.hasExpired())
            return false;
        Wait(ReconnectRetryMs);
    }
}

QString PebraBootloader::FailureMessage(const QString& serial, const PebraBoot::FlashReport& report) const
{
    QString detail;
    // The step that failed picks the text. A transfer broken off and one not ended properly both
    // give the block count, such as 12 of 40; a failed check tells a wrong check word from one
    // that could not be read.
    switch (report.failedAt) {
    case PebraBoot::FlashReport::Started:
        detail = tr("The interface %1 did not start the transfer of %2.").arg(serial, firmwareFilePath);
        break;
    case PebraBoot::FlashReport::Transfer:
    case PebraBoot::FlashReport::Ended:
        detail = tr("The interface %1 took %2 of the %3 blocks of %4.")
                     .arg(serial)
                     .arg(report.blocksAccepted)
                     .arg(report.blocks)
                     .arg(firmwareFilePath);
        break;
    case PebraBoot::FlashReport::Checked:
        detail = report.checkWordRead
                     ? tr("The interface %1 took %2, but reports the check word %3 instead of %4.")
                           .arg(serial, firmwareFilePath, HexWord(report.checkWord), HexWord(report.expectedCheckWord))
                     : tr("The interface %1 took %2, but did not report its check word.").arg(serial, firmwareFilePath);
        break;
    }
    return tr("An error occurred while updating the firmware.") + QStringLiteral("\n\n") + detail + QLatin1Char(' ') +
           tr("Its firmware may be incomplete: when it comes back in its bootloader mode, load the firmware again.");
}
