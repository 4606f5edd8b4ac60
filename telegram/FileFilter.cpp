/*
 * Splits a dialog filter into its wildcard patterns and reduces a single pattern to the file
 * suffix it names, with an empty string where it names none.
 */
#include "telegram/FileFilter.h"

#include <QRegularExpression>

QStringList FileFilter::Patterns(const QString& filter)
{
    QString patterns = filter.trimmed();
    // The last bracket counts, so "Logs (old) (*.txt)" gives "*.txt".
    const int open = patterns.lastIndexOf(QLatin1Char('('));
    if (open >= 0 && patterns.endsWith(QLatin1Char(')')))
        patterns = patterns.mid(open + 1, patterns.size() - open - 2);
    return patterns.split(QRegularExpression(QStringLiteral("[ ;]")), Qt::SkipEmptyParts);
}

QString FileFilter::PlainSuffix(const QString& pattern)
{
    if (!pattern.startsWith(QLatin1String("*.")))
        return QString();
    const QString suffix = pattern.mid(2);
    if (suffix.isEmpty() || suffix.contains(QRegularExpression(QStringLiteral("[*?\\[\\]]"))))
        return QString();
    return suffix;
}
