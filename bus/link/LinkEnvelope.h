#pragma once

#include <QByteArray>

// The encrypted form of a link message: ['*'][count][count cipher bytes], the inner frame zero-padded to
// a multiple of 16 and enciphered with AES-128-CBC under the link key from the fixed chain, afresh for
// every envelope. No message type is '*', so byte 0 tells an envelope from a plain frame.
namespace Link {
constexpr quint8 EnvelopeMarker = 0x2A;
// The count is one byte; 240 is the largest multiple of 16 that it holds.
constexpr int MaxEnvelopedFrame = 240;
} // namespace Link

enum class LinkEnvelopeResult {
    Ok,
    NotAnEnvelope,     // byte 0 is not '*' or the frame is shorter than its count
    NoCipherBytes,     // count 0: nothing to decipher
    InnerLengthTooLong, // the deciphered frame announces more bytes than it holds
    CipherFailed,      // the key or chain given cannot key the cipher
};

// The envelope of one inner frame; null when the frame is empty or too long for the one-byte count.
// Without a key, the settings store's link key and chain are used.
QByteArray BuildLinkEnvelope(const QByteArray& innerFrame);
QByteArray BuildLinkEnvelope(const QByteArray& innerFrame, const QByteArray& key, const QByteArray& chain);

// The inner frame of an envelope (exactly count + 2 bytes; extra bytes are not read), cut to its own
// length byte + 2 so the padding goes. Never throws.
LinkEnvelopeResult OpenLinkEnvelope(const QByteArray& envelope, QByteArray& innerFrame);
LinkEnvelopeResult OpenLinkEnvelope(const QByteArray& envelope, QByteArray& innerFrame, const QByteArray& key,
                                    const QByteArray& chain);
