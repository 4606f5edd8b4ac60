#include "log/DaliLogPauses.h"

#include "telegram/PauseEntry.h"

void DaliLogPauses::Close(quint16 line)
{
    const auto it = open.find(line);
    if (it != open.end())
        it.value() = nullptr;
}

QList<quint16> DaliLogPauses::OpenLines() const
{
    QList<quint16> lines;
    for (auto it = open.cbegin(); it != open.cend(); ++it) {
        if (it.value())
            lines.append(it.key());
    }
    return lines;
}

bool DaliLogPauses::HoldsRow(const DaliLogEntry* entry) const
{
    for (const PauseEntry* pause : open) {
        if (pause && pause == entry)
            return true;
    }
    return false;
}
