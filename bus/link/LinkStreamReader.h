#pragma once

#include "bus/link/LinkEnvelope.h"

#include <QByteArray>

// Cuts the bytes of one link connection into inner frames: a frame is its second byte + 2 bytes long and
// is taken once its last byte is there; an envelope is opened on the way. What cannot be opened is
// dropped and reported, and reading goes on with the next frame, so one bad message never stalls or ends
// a connection. Nothing here throws.
//
// One instance per connection, used by the thread that reads that connection's socket.
class LinkStreamReader
{
public:
    enum Result {
        NeedMoreData, // no complete frame waiting
        Message,      // an inner frame was taken
        Dropped,      // a frame was taken and thrown away (see LastDropReason)
    };

    // With the link key and chain of the settings store.
    LinkStreamReader();
    LinkStreamReader(const QByteArray& key, const QByteArray& chain);

    void Append(const QByteArray& bytes);

    // Takes the next frame. For Message, `message` holds the inner frame (exactly its length byte + 2
    // bytes) and `enveloped` says whether it came in an envelope; for Dropped, `enveloped` says whether
    // the dropped frame was one.
    Result Next(QByteArray& message, bool* enveloped = nullptr);

    LinkEnvelopeResult LastDropReason() const { return m_lastDropReason; }

    // Bytes received and not yet taken.
    int Available() const { return m_buffer.size() - m_offset; }

    void Clear();

private:
    QByteArray m_key;
    QByteArray m_chain;
    QByteArray m_buffer;
    int m_offset = 0; // start of the untaken bytes in m_buffer
    LinkEnvelopeResult m_lastDropReason = LinkEnvelopeResult::Ok;
};
