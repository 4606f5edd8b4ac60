#pragma once

#include "telegram/EntryColor.h"

// The mark colour of an entry in two bytes: the number of the colour in a table of every colour an entry
// of this process has been given, white being 0. A log of a million entries holds a handful of colours,
// and an entry holds only the number. Reads need no lock: a number reaches another thread only with its
// entry, after the colour is in the table.
class PackedEntryColor
{
public:
    // White, as every new entry starts.
    PackedEntryColor() = default;
    PackedEntryColor(const EntryColor& color) : index(Intern(color)) {}
    PackedEntryColor& operator=(const EntryColor& color)
    {
        index = Intern(color);
        return *this;
    }

    const EntryColor& Get() const { return At(index); }
    operator const EntryColor&() const { return Get(); }
    bool operator==(const PackedEntryColor& other) const { return index == other.index; }
    bool operator!=(const PackedEntryColor& other) const { return index != other.index; }

    // Distinct colours the table takes; any further new colour reads as the table's last one.
    static constexpr int Capacity = 65536;

private:
    static quint16 Intern(const EntryColor& color);
    static const EntryColor& At(quint16 index);

    quint16 index = 0;
};
