/*
 * Wraps a link message in an enciphered envelope and takes it out again. The overloads without a
 * key fetch key and chain from Secrets::Current() and pass them to the ones that do the work.
 * Opening checks marker and count before it deciphers, then cuts the padding by the inner frame's
 * own length byte.
 */
#include "bus/link/LinkEnvelope.h"

#include "bus/link/CRijndael.h"
#include "platform/Secrets.h"

#include <stdexcept>

QByteArray BuildLinkEnvelope(const QByteArray& innerFrame, const QByteArray& key, const QByteArray& chain)
{
    // 240 bytes encipher to 240, but 241 would be padded to 256, which the one-byte count cannot
    // hold.
    if (innerFrame.isEmpty() || innerFrame.size() > Link::MaxEnvelopedFrame)
        return {};
    const QByteArray cipher = LinkEncrypt(innerFrame, key, chain);
    QByteArray envelope;
    envelope.reserve(2 + cipher.size());
    envelope.append(char(Link::EnvelopeMarker));
    envelope.append(char(cipher.size()));
    envelope.append(cipher);
    return envelope;
}

QByteArray BuildLinkEnvelope(const QByteArray& innerFrame)
{
    const Secrets& secrets = Secrets::Current();
    return BuildLinkEnvelope(innerFrame, secrets.LinkKey(), secrets.Chain());
}

LinkEnvelopeResult OpenLinkEnvelope(const QByteArray& envelope, QByteArray& innerFrame, const QByteArray& key,
                                    const QByteArray& chain)
{
    if (envelope.size() < 2 || quint8(envelope[0]) != Link::EnvelopeMarker)
        return LinkEnvelopeResult::NotAnEnvelope;
    const int count = quint8(envelope[1]);
    if (envelope.size() < 2 + count)
        return LinkEnvelopeResult::NotAnEnvelope;
    if (count == 0)
        return LinkEnvelopeResult::NoCipherBytes;
    // A count that is not a whole number of blocks is padded before deciphering, as the peers do.
    QByteArray plain;
    try {
        plain = LinkDecrypt(envelope.left(2 + count), 2, key, chain);
    } catch (const std::exception&) {
        return LinkEnvelopeResult::CipherFailed;
    }
    // Byte 1 of the inner frame is its payload length: [11][1][id] in 16 deciphered bytes gives 1
    // + 2 = 3, and the 13 padding bytes go.
    const int announced = quint8(plain[1]) + 2;
    if (announced > plain.size())
        return LinkEnvelopeResult::InnerLengthTooLong;
    plain.truncate(announced);
    // Assigned only here, so a failure leaves the caller's innerFrame as it was.
    innerFrame = plain;
    return LinkEnvelopeResult::Ok;
}

LinkEnvelopeResult OpenLinkEnvelope(const QByteArray& envelope, QByteArray& innerFrame)
{
    const Secrets& secrets = Secrets::Current();
    return OpenLinkEnvelope(envelope, innerFrame, secrets.LinkKey(), secrets.Chain());
}
