#pragma once

#include <QString>
#include <QStringList>

struct QuenorTelegram;

// The device access of the USB interface provider: list the interfaces, open one, send it telegrams and
// take its reports, close it. Over the link to the interface server in this system
// (PebraRemoteCommunication). Enumerate, Open, SupportsEDali and Close come from the GUI thread, Read from
// the interface's reader thread, Write and CancelRead from any thread.
class IPebraCommunication
{
public:
    // What Read answers.
    enum ReadResult {
        ReadLinkLost = -2,  // the link to the interfaces went down; the handle is gone with it
        ReadClosed = -1,    // the handle is not open (any more)
        ReadNothing = 0,    // nothing came while the call waited (a bounded wait), or CancelRead ended it
        ReadTaken = 1,      // the outputs hold the oldest telegram
        ReadUndecodable = 2 // the oldest telegram was taken but could not be decoded; the outputs are untouched
    };

    // Why an Open answered 0.
    enum OpenFailure {
        OpenRefused = 0,    // the interface could not be opened, or the communication cannot tell why
        LinkUnreachable,    // no link to the interface server: none runs and none could be started
        InterfaceNotListed, // not among the interfaces listed now: unplugged, or another one's identifier
        InterfaceInUse,     // this program holds the interface open already
        OpenUnanswered      // the server did not answer in time
    };

    virtual ~IPebraCommunication() = default;

    // The serial numbers of the interfaces that can be opened now.
    virtual QStringList Enumerate() = 0;
    // A handle of 1 or more; 0 when the interface cannot be opened.
    virtual int Open(const QString& identifier) = 0;
    // An OpenFailure: why this object's last Open answered 0.
    virtual int LastOpenFailure() const { return OpenRefused; }
    // One telegram of the kind and sub-kind with the record's request part; a null record sends all
    // request fields zero. True when it was handed on.
    virtual bool Write(int handle, const QuenorTelegram* record, quint8 kind, quint8 subKind) = 0;
    virtual bool SupportsEDali(int handle) = 0;
    // A ReadResult; ReadTaken fills kind, sub-kind and the record's report part. With nothing waiting the
    // call sleeps until a telegram arrives, the handle goes, CancelRead is called or its wait is over.
    virtual int Read(int handle, quint8* kind, quint8* subKind, QuenorTelegram* record) = 0;
    // Ends a Read of the handle that waits on another thread at once (ReadNothing), or the next one to
    // start; from any thread. The reader's stop calls it, so that a stop never waits for a Read's wait.
    virtual void CancelRead(int handle) { Q_UNUSED(handle) }
    // No answer is awaited.
    virtual void Close(int handle) = 0;
};
