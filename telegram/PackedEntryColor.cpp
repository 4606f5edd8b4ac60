#include "telegram/PackedEntryColor.h"

#include <QHash>

#include <atomic>
#include <mutex>

namespace {

// The table grows by pages that never move, so a colour read while another is added stays where it is.
constexpr int PageSize = 256;
constexpr int PageCount = PackedEntryColor::Capacity / PageSize;

struct ColorTable
{
    // Colour 0, white, is there from the start.
    ColorTable() { pages[0].store(new EntryColor[PageSize], std::memory_order_release); }

    std::mutex mutex;
    std::atomic<EntryColor*> pages[PageCount] = {};
    // Under mutex: the colours in use, and the numbers of those of each hash.
    int used = 1;
    QMultiHash<uint, quint16> numbers{{HashOf(EntryColor()), 0}};

    static uint HashOf(const EntryColor& color)
    {
        return qHash(quint64(color.color.rgba64())) ^ qHash(quint64(color.darkColor.rgba64())) * 31 ^ uint(color.preset);
    }
    const EntryColor& At(int i) const { return pages[i / PageSize].load(std::memory_order_relaxed)[i % PageSize]; }
};

// Never destroyed: entries may outlive every static of the program.
ColorTable& Table()
{
    static ColorTable* table = new ColorTable;
    return *table;
}

} // namespace

quint16 PackedEntryColor::Intern(const EntryColor& color)
{
    ColorTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    const uint hash = ColorTable::HashOf(color);
    for (auto found = table.numbers.constFind(hash); found != table.numbers.constEnd() && found.key() == hash;
         ++found) {
        if (table.At(found.value()) == color)
            return found.value();
    }
    if (table.used == Capacity)
        return quint16(Capacity - 1);
    const int i = table.used;
    EntryColor* page = table.pages[i / PageSize].load(std::memory_order_relaxed);
    if (!page) {
        page = new EntryColor[PageSize];
        table.pages[i / PageSize].store(page, std::memory_order_release);
    }
    page[i % PageSize] = color;
    ++table.used;
    table.numbers.insert(hash, quint16(i));
    return quint16(i);
}

const EntryColor& PackedEntryColor::At(quint16 i)
{
    return Table().pages[i / PageSize].load(std::memory_order_acquire)[i % PageSize];
}
