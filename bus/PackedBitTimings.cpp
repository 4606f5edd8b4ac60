#include "bus/PackedBitTimings.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// Blocks are aligned to their size, so a record finds its block from its own address.
constexpr quintptr BlockSize = 16384;

struct Block
{
    // One for every record in the block, and one while records are still added to it.
    std::atomic<int> references{1};
    int used = 0;
};

constexpr int HeaderSize = int((sizeof(Block) + 7) / 8 * 8);
// A 32-bit number takes at most five bytes of seven bits.
constexpr int MaxNumberSize = 5;
// Count byte, the two numbers and three bytes a value.
constexpr int MaxRecordSize = 1 + 2 * MaxNumberSize + 3 * PackedBitTimings::MaxCount;
static_assert(HeaderSize + MaxRecordSize <= int(BlockSize), "a record must fit an empty block");

Block* BlockOf(const quint8* record)
{
    return reinterpret_cast<Block*>(quintptr(record) & ~(BlockSize - 1));
}

void Release(Block* block)
{
    if (block->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block->~Block();
        std::free(block);
    }
}

// The block that new records go to.
struct Writer
{
    std::mutex mutex;
    Block* current = nullptr;
};

// Never destroyed: records may be packed and dropped while the program's statics go.
Writer& TheWriter()
{
    static Writer* writer = new Writer;
    return *writer;
}

// A signed number in seven-bit groups, low group first, sign folded into bit 0: -1 and small times take a
// byte or two.
int WriteNumber(qint32 value, quint8* out)
{
    quint32 folded = (quint32(value) << 1) ^ quint32(value >> 31);
    int size = 0;
    while (folded >= 0x80) {
        out[size++] = quint8(folded | 0x80);
        folded >>= 7;
    }
    out[size++] = quint8(folded);
    return size;
}

} // namespace

qint32 PackedBitTimings::ReadNumber(const quint8*& at)
{
    quint32 folded = 0;
    for (int shift = 0;; shift += 7) {
        const quint8 byte = *at++;
        folded |= quint32(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            break;
    }
    return qint32(folded >> 1) ^ -qint32(folded & 1);
}

const quint8* PackedBitTimings::Levels() const
{
    const quint8* at = record + 1;
    ReadNumber(at);
    ReadNumber(at);
    return at;
}

qint32 PackedBitTimings::SettlingTime() const
{
    if (!record)
        return 0;
    const quint8* at = record + 1;
    return ReadNumber(at);
}

qint32 PackedBitTimings::ViolationIndex() const
{
    if (!record)
        return -1;
    const quint8* at = record + 1;
    ReadNumber(at);
    return ReadNumber(at);
}

int PackedBitTimings::Encode(const quint16* values, int count, qint32 settlingTime, qint32 violationIndex,
                             quint8* out)
{
    int size = 0;
    out[size++] = quint8(count);
    size += WriteNumber(settlingTime, out + size);
    size += WriteNumber(violationIndex, out + size);
    for (int i = 0; i < count; ++i) {
        const int value = values[i];
        if (value >= SingleBase && value < SingleBase + 128) {
            out[size++] = quint8(value - SingleBase);
        } else if (value >= DoubleBase + 128 && value < DoubleBase + Escape) {
            out[size++] = quint8(value - DoubleBase);
        } else {
            out[size++] = Escape;
            out[size++] = quint8(value >> 8);
            out[size++] = quint8(value);
        }
    }
    return size;
}

PackedBitTimings::PackedBitTimings(const quint16* values, int count, qint32 settlingTime, qint32 violationIndex)
{
    count = values ? std::max(0, std::min(count, MaxCount)) : 0;
    if (count == 0 && settlingTime == 0 && violationIndex == -1)
        return;
    quint8 bytes[MaxRecordSize];
    const int size = Encode(values, count, settlingTime, violationIndex, bytes);

    Writer& writer = TheWriter();
    std::lock_guard<std::mutex> lock(writer.mutex);
    if (!writer.current || int(BlockSize) - writer.current->used < size) {
        void* memory = std::aligned_alloc(BlockSize, BlockSize);
        if (!memory)
            throw std::bad_alloc();
        Block* block = new (memory) Block;
        block->used = HeaderSize;
        if (writer.current)
            Release(writer.current);
        writer.current = block;
    }
    quint8* at = reinterpret_cast<quint8*>(writer.current) + writer.current->used;
    std::memcpy(at, bytes, size_t(size));
    writer.current->used += size;
    writer.current->references.fetch_add(1, std::memory_order_relaxed);
    record = at;
}

PackedBitTimings::PackedBitTimings(const PackedBitTimings& other) noexcept : record(other.record)
{
    if (record)
        BlockOf(record)->references.fetch_add(1, std::memory_order_relaxed);
}

PackedBitTimings::~PackedBitTimings()
{
    if (record)
        Release(BlockOf(record));
}

quint16 PackedBitTimings::At(int index) const
{
    quint16 found = 0;
    int i = 0;
    ForEach([&](quint16 value) {
        if (i++ == index)
            found = value;
    });
    return found;
}

void PackedBitTimings::AppendTo(QVector<quint16>& values) const
{
    values.reserve(values.size() + Count());
    ForEach([&](quint16 value) { values.append(value); });
}
