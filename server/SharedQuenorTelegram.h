#pragma once

#include "bus/link/QuenorTelegram.h"

#include <QByteArray>
#include <QMetaType>
#include <QSharedData>
#include <QSharedDataPointer>

// One telegram of an interface as it travels inside the server: copies share the record, so a
// report crosses from its reader thread to every client without being copied.
class SharedQuenorTelegram
{
public:
    SharedQuenorTelegram();
    explicit SharedQuenorTelegram(const QuenorTelegram& telegram);

    const QuenorTelegram& Telegram() const;
    // Detaches from the other copies before handing out the record for writing.
    QuenorTelegram& MutableTelegram();

private:
    class Data : public QSharedData
    {
    public:
        QuenorTelegram telegram{};
    };
    QSharedDataPointer<Data> d;
};

Q_DECLARE_METATYPE(SharedQuenorTelegram)

// Registers the type for queued signals; call once before the first connection that carries it.
void RegisterSharedQuenorTelegram();

// The telegram's link form (from the interface). A kind the encoder does not lay out gives 182
// bytes with only byte 0 set; IsForwardedTelegram tells those apart.
QByteArray TelegramLinkBytes(const SharedQuenorTelegram& telegram);

// Whether a report read from an interface is one that clients can use: bus data, the two
// information blocks and send results. Anything else (a lone continuation report, an unknown
// information block) has no link form and is not passed on.
bool IsForwardedTelegram(const QuenorTelegram& telegram);
