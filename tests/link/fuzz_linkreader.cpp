// Feeds arbitrary bytes, in arbitrary pieces, through the link stream reader and hands every message to
// the parsers of both sides. With the first byte's low bit set, the pieces are enveloped first, so the
// deciphered frames (whose length bytes the fuzzer chooses) are tried as well.
#include "bus/link/LinkEnvelope.h"
#include "bus/link/LinkMessage.h"
#include "bus/link/LinkStreamReader.h"

#include <cstdlib>

namespace {

const QByteArray kKey = "fuzzing-link-key";
const QByteArray kChain(16, '\x5C');

void Handle(const QByteArray& message)
{
    if (message.size() != quint8(message[1]) + 2)
        std::abort();
    LinkDeviceEntry entry;
    quint8 id = 0;
    QuenorTelegram telegram;
    QByteArray wire;
    QString version;
    QString name;
    quint8 protocol = 0;
    ParseDeviceEntryMessage(message, entry);
    ParseDeviceIdMessage(message, id);
    ParseCommunicatorInfoMessage(message, version, name);
    ParseProtocolVersionMessage(message, protocol);
    for (bool towards : {true, false}) {
        ParseTelegramMessageBytes(message, towards, id, wire);
        ParseTelegramMessage(message, towards, id, telegram);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const bool envelopePieces = data[0] & 1;
    const int pieceLength = 1 + data[1] % 64;
    const QByteArray input(reinterpret_cast<const char*>(data + 2), int(size - 2));

    LinkStreamReader reader(kKey, kChain);
    QByteArray message;
    for (int offset = 0; offset < input.size(); offset += pieceLength) {
        QByteArray piece = input.mid(offset, pieceLength);
        if (envelopePieces) {
            const QByteArray envelope = BuildLinkEnvelope(piece, kKey, kChain);
            if (!envelope.isNull())
                piece = envelope;
        }
        reader.Append(piece);
        for (;;) {
            const int before = reader.Available();
            const LinkStreamReader::Result result = reader.Next(message);
            if (result == LinkStreamReader::NeedMoreData)
                break;
            if (reader.Available() >= before)
                std::abort(); // every taken frame consumes bytes
            if (result == LinkStreamReader::Message)
                Handle(message);
        }
        if (reader.Available() > 256)
            std::abort(); // never more than one incomplete frame waits
    }
    return 0;
}
