// Feeds arbitrary bytes to the telegram decoder of both directions. A telegram that decodes must encode to
// a form that decodes to the same record (when the direction accepts its length); anything else must be
// refused with a documented result.
#include "bus/link/QuenorTelegram.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool towards = data[0] & 1;
    const quint8* bytes = data + 1;
    const int length = int(size - 1);

    QuenorTelegram telegram;
    telegram.direction = towards ? 1 : 0;
    const QuenorCodecResult result = TryDecodeQuenorTelegram(telegram, towards, bytes, length);

    // The throwing path agrees with the result and throws nothing else.
    try {
        QuenorTelegram thrown;
        thrown.direction = telegram.direction;
        DecodeQuenorTelegram(thrown, towards, bytes, length);
        if (result != QuenorCodecResult::Ok)
            std::abort();
    } catch (const std::invalid_argument&) {
        if (result != QuenorCodecResult::InvalidLength)
            std::abort();
    } catch (const std::domain_error&) {
        if (result != QuenorCodecResult::UnsupportedFrameType)
            std::abort();
    }

    if (result != QuenorCodecResult::Ok)
        return 0;
    if (telegram.report.bitCount > QuenorTelegram::MaxBits || telegram.report.timingCount > QuenorTelegram::MaxTimings
        || telegram.report.echoBitCount > QuenorTelegram::MaxBits)
        std::abort();

    const QByteArray wire = EncodeQuenorTelegram(telegram);
    if (wire.isEmpty() || wire.size() > QuenorTelegram::MaxWireLength)
        std::abort();
    // A send result without bits encodes to 8 bytes, below what the report direction accepts.
    if (!IsValidQuenorTelegramLength(towards, wire.size()))
        return 0;
    QuenorTelegram again;
    again.direction = telegram.direction;
    if (TryDecodeQuenorTelegram(again, towards, wire) != QuenorCodecResult::Ok)
        std::abort();
    if (EncodeQuenorTelegram(again) != wire)
        std::abort();
    return 0;
}
