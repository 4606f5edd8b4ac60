/*
 * Carries out a provider's device calls on a QuenorCommunication link client, translating serials,
 * handles and result codes between the two interfaces. Open turns a serial into the handle that
 * Write, Read and Close take, and Read blocks for a bounded time. Instances made without a client
 * share one for the whole process.
 */
#include "bus/PebraRemoteCommunication.h"

#include "bus/LinkLogging.h"
#include "bus/QuenorCommunication.h"
#include "bus/QuenorQtConnection.h"
#include "bus/link/QuenorTelegram.h"

#include <QCoreApplication>

// The process's link client owns its connection.
class PebraRemoteCommunication::MyCommunication : public QuenorCommunication
{
public:
    MyCommunication() : QuenorCommunication(nullptr)
    {
        // The base class is built before the connection member exists, so it starts with null and
        // gets the pointer here, before connecting begins.
        SetConnection(&connection);
        connection.DiscoverAndConnect();
    }
    ~MyCommunication() override { connection.Shutdown(); }

    QuenorQtConnection connection;
};

namespace {

// Weak, so that the shutdown routine neither keeps the client alive nor touches one already
// destroyed.
std::weak_ptr<PebraRemoteCommunication::MyCommunication> processClient;

// The link's worker thread ends with the application object, before static objects go.
void ShutdownProcessLink()
{
    if (const auto client = processClient.lock())
        client->connection.Shutdown();
}

} // namespace

std::shared_ptr<QuenorCommunication> PebraRemoteCommunication::ProcessClient()
{
    static const std::shared_ptr<MyCommunication> client = [] {
        auto made = std::make_shared<MyCommunication>();
        processClient = made;
        // Post routines run from the application object's destructor. The client's own destructor
        // shuts the connection down again later, so Shutdown must bear a second call.
        if (QCoreApplication::instance())
            qAddPostRoutine(ShutdownProcessLink);
        return made;
    }();
    return client;
}

PebraRemoteCommunication::PebraRemoteCommunication(QObject* parent)
    : PebraRemoteCommunication(ProcessClient(), parent)
{
}

PebraRemoteCommunication::PebraRemoteCommunication(std::shared_ptr<QuenorCommunication> client, QObject* parent)
    : QObject(parent), client(std::move(client))
{
}

PebraRemoteCommunication::~PebraRemoteCommunication() = default;

QStringList PebraRemoteCommunication::Enumerate()
{
    QStringList serials;
    for (const QByteArray& serial : client->Enumerate())
        serials.append(QString::fromUtf8(serial));
    qCDebug(lcLink) << "ENUMERATE:" << serials.size() << "results.";
    return serials;
}

int PebraRemoteCommunication::Open(const QString& identifier)
{
    // Stands if the client gives no reason. Each Open overwrites the last failure, a successful
    // one too.
    QuenorCommunication::OpenFailure failure = OpenRefused;
    const quint32 handle = client->Open(identifier.toUtf8(), &failure);
    lastOpenFailure = failure;
    return int(handle);
}

bool PebraRemoteCommunication::Write(int handle, const QuenorTelegram* record, quint8 kind, quint8 subKind)
{
    // A null record sends an empty request; every result but Sent becomes false.
    return client->Send(quint32(handle), kind, subKind, record ? record->request : QuenorRequest()) ==
           QuenorCommunication::Sent;
}

bool PebraRemoteCommunication::SupportsEDali(int handle)
{
    return client->SupportsEDali(quint32(handle));
}

int PebraRemoteCommunication::Read(int handle, quint8* kind, quint8* subKind, QuenorTelegram* record)
{
    quint8 k = 0;
    quint8 s = 0;
    QuenorReport report;
    // A second look after the wait takes what ended it.
    for (bool waited = false;; waited = true) {
        // Runs at most twice: an empty first look waits up to readWaitMs, an empty second one ends
        // in ReadNothing. The caller's outputs change only with ReadTaken.
        switch (client->Receive(quint32(handle), k, s, report)) {
        case QuenorCommunication::Taken:
            *kind = k;
            *subKind = s;
            record->report = report;
            return ReadTaken;
        case QuenorCommunication::NothingQueued:
            if (waited)
                return ReadNothing;
            // Sleeps until a report arrives or the reader is stopped, instead of polling.
            client->WaitForReport(quint32(handle), readWaitMs);
            break;
        case QuenorCommunication::Undecodable:
            return ReadUndecodable;
        case QuenorCommunication::LinkLost:
            return ReadLinkLost;
        default:
            return ReadClosed;
        }
    }
}

void PebraRemoteCommunication::CancelRead(int handle)
{
    // The woken Read still takes its second look, so it can return a report rather than
    // ReadNothing.
    client->CancelWait(quint32(handle));
}

void PebraRemoteCommunication::Close(int handle)
{
    client->Close(quint32(handle));
}
