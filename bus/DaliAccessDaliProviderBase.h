#pragma once

#include "bus/DaliComProviderBase.h"

#include <QDateTime>

#include <memory>

class DaliLogEntry;
class TDALIAccess;

// What the providers of the other vendor's bus server share, whatever the variant of its access library:
// sending through SendBusData, decoding the data words that the library delivers, opening and closing a
// bus-server port. Used only through DaliBusAccessDaliProvider, which makes the access.
//
// Threads: GUI thread (the data words arrive there, through the relay window), except Send, which any
// thread may call while the provider is connected.
class DaliAccessDaliProviderBase : public DaliComProviderBase
{
    Q_OBJECT

public:
    // SendBusData's frame-kind codes.
    enum SendCode { DsiCode = 950, DaliCode = 951, EDaliCode = 952, Dali2Code = 953 };

    explicit DaliAccessDaliProviderBase(QObject* parent = nullptr);
    ~DaliAccessDaliProviderBase() override;

    SendResult Send(int frameKind, quint32 frame, int flags) override;
    bool Initialize() override;
    // Deletes the access: an open port is closed and the library released.
    void Deinitialize() override;

    // "COM<n>" gives n (0 when n is not a number); any other name 0.
    virtual int PortNumberFromName(const QString& port) const;
    // "COM<n>".
    virtual QString PortName(int number) const;
    // One data word of the library, with the kind of data it carries.
    virtual void OnDllData(int word, int type);

    // The SendBusData code of a frame kind; 0 for the kinds that are not sent.
    static int SendCodeOf(int frameKind);
    // The connection status for the result of TDALIAccess::Open (-1 also without the library).
    static DaliProvider::ConnectionStatus StatusOfOpen(int result);
    // Why that result connects nothing, in words for the user; empty for a result that connects.
    static QString OpenFailureText(int result, const QString& portName);
    // The entry of a data word: its kind in bits 24 to 26, its frame or status below.
    static std::unique_ptr<DaliLogEntry> DecodeDataWord(quint32 word, const QDateTime& time);

protected:
    DaliProvider::ConnectionStatus OpenConnection(const Port& port) override;
    void CloseConnection() override;
    // Without the library no port is listed, and that is the reason.
    QString NoPortFailure() const override;
    // Steps after the access exists: the data callback, the port list; whether the library is there.
    bool InitializeAccess();

    std::unique_ptr<TDALIAccess> access; // null when not initialised

private:
    static void DataCallback(int wParam, int lParam, void* user);
};
