#pragma once

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>

// Whether an open dialog with the filter (such as "Binary DALI log file (*.dali)") lists the file in its
// folder: the filter's patterns as the folder's name filters, as the dialog applies them.
inline bool OpenFilterLists(const QString& filter, const QString& path)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("\\(([^()]*)\\)$")).match(filter);
    const QStringList patterns =
        (match.hasMatch() ? match.captured(1) : filter).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QFileInfo file(path);
    return QDir(file.path()).entryList(patterns, QDir::Files).contains(file.fileName());
}
