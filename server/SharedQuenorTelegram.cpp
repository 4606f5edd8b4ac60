/*
 * Wraps a telegram in an implicitly shared record, gives its link bytes and decides which kinds
 * are passed on. Reading goes through a const method and leaves the record shared.
 */
#include "server/SharedQuenorTelegram.h"

SharedQuenorTelegram::SharedQuenorTelegram()
    : d(new Data)
{
}

SharedQuenorTelegram::SharedQuenorTelegram(const QuenorTelegram& telegram)
    : d(new Data)
{
    d->telegram = telegram;
}

const QuenorTelegram& SharedQuenorTelegram::Telegram() const
{
    return d->telegram;
}

QuenorTelegram& SharedQuenorTelegram::MutableTelegram()
{
    // The non-const access through the shared pointer is what makes the private copy.
    return d->telegram;
}

void RegisterSharedQuenorTelegram()
{
    qRegisterMetaType<SharedQuenorTelegram>("SharedQuenorTelegram");
}

QByteArray TelegramLinkBytes(const SharedQuenorTelegram& telegram)
{
    return EncodeQuenorTelegram(telegram.Telegram());
}

bool IsForwardedTelegram(const QuenorTelegram& telegram)
{
    switch (telegram.kind) {
    case 1:
    case 4:
        return true;
    case 3:
        // Of kind 3 only sub kinds 0 and 3 pass.
        return telegram.subKind == 0 || telegram.subKind == 3;
    default:
        return false;
    }
}
