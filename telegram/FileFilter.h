#pragma once

#include <QString>
#include <QStringList>

// The patterns of one file dialog filter, as the open and the save dialog read them.
namespace FileFilter {

// "Binary DALI log file (*.dali)" gives "*.dali", "Images (*.png *.jpg)" gives "*.png" and "*.jpg"; a
// filter without brackets is its own pattern list. Patterns are separated by blanks or semicolons.
QStringList Patterns(const QString& filter);
// The suffix a pattern names: "*.dali" gives "dali", "*.tar.gz" "tar.gz". Empty for a pattern that names
// no plain suffix ("*", "*.*", "data*", "*.bak?").
QString PlainSuffix(const QString& pattern);

} // namespace FileFilter
