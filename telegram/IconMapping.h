#pragma once

#include <QPixmap>
#include <QString>

namespace Definitions {

class DaliCommand;

// The icon of a definition, chosen by its number (begin to end), by its name, or by the byte values of
// its frame (a, c, n, op2, op3; -1 where the mapping gives none).
struct IconMapping
{
    QString name;
    int begin = -1;
    int end = -1;
    int a = -1;
    int c = -1;
    int n = -1;
    int op2 = -1;
    int op3 = -1;
    QPixmap icon;
    QString path;

    bool Matches(const DaliCommand& definition) const;
};

} // namespace Definitions
