/*
 * Collects the received bytes of a connection and hands them out as inner frames. After each
 * Append, Next is to be called until it returns NeedMoreData, since one Append can complete
 * several frames. m_offset marks how far m_buffer has been taken, so the two have to change
 * together.
 */
#include "bus/link/LinkStreamReader.h"

#include "platform/Secrets.h"

namespace {
// Taken bytes are removed from the front of the buffer only now and then, not on every frame.
constexpr int CompactAfter = 4096;
} // namespace

LinkStreamReader::LinkStreamReader()
    : m_key(Secrets::Current().LinkKey())
    , m_chain(Secrets::Current().Chain())
{
}

LinkStreamReader::LinkStreamReader(const QByteArray& key, const QByteArray& chain)
    : m_key(key)
    , m_chain(chain)
{
}

void LinkStreamReader::Append(const QByteArray& bytes)
{
    if (m_offset >= CompactAfter) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    m_buffer.append(bytes);
}

LinkStreamReader::Result LinkStreamReader::Next(QByteArray& message, bool* enveloped)
{
    if (Available() < 2)
        return NeedMoreData;
    const int frameLength = quint8(m_buffer[m_offset + 1]) + 2;
    if (Available() < frameLength)
        return NeedMoreData;
    const QByteArray frame = m_buffer.mid(m_offset, frameLength);
    // The frame counts as taken before it is opened, so a dropped one is not met again by the next
    // call.
    m_offset += frameLength;
    if (m_offset == m_buffer.size()) {
        m_buffer.clear();
        m_offset = 0;
    }

    const bool isEnvelope = quint8(frame[0]) == Link::EnvelopeMarker;
    if (enveloped)
        *enveloped = isEnvelope;
    if (!isEnvelope) {
        message = frame;
        return Message;
    }
    QByteArray inner;
    // Written only for envelopes. A plain frame leaves an older reason standing, so the reason is
    // worth reading only right after Dropped.
    m_lastDropReason = OpenLinkEnvelope(frame, inner, m_key, m_chain);
    if (m_lastDropReason != LinkEnvelopeResult::Ok)
        return Dropped;
    message = inner;
    return Message;
}

void LinkStreamReader::Clear()
{
    // An unfinished frame has to go, or its length byte would swallow the start of the next
    // stream. Key and chain stay.
    m_buffer.clear();
    m_offset = 0;
    m_lastDropReason = LinkEnvelopeResult::Ok;
}
