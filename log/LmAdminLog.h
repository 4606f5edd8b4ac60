#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <memory>

class DaliLogEntry;

// The pieces of reading a text log of the LmAdmin tool: one telegram per line in separated columns, after
// an optional header line that names the columns. DaliLogFile::ImportLmAdminLog reads the file with them.
namespace LmAdminLog {

// A line longer than this marks a file that is damaged or no LmAdmin log; it is never read whole.
constexpr int MaxLineLength = 16384;
// The bus line numbers that a line tag can hold.
constexpr int MaxBusLine = 0x3FFF;

enum class Shape { Undecided, IndexHeader, DateHeader, DataLine };

// Where the six columns that are read lie, and what separates them.
struct Layout
{
    QChar separator = QLatin1Char(',');
    int date = 0;
    int time = 1;
    int count = 4;
    int line = 5;
    int type = 6;
    int rawData = 18;
    bool hasHeader = false;

    // The highest field index that a line must reach.
    int Highest() const;
};

// The shape that a line decides, or Undecided for a line that decides nothing.
Shape Classify(const QString& line);
// A data line: "dddd:dd:dd" and at least one more character.
bool IsDataLine(const QString& line);

// The layout that the deciding line gives; false with the reason when the file is refused.
bool LayoutFor(const QString& line, Shape shape, Layout* layout, QString* error);

// Splits at the separator; blanks around a separator belong to it, empty fields are kept.
QStringList Split(const QString& line, QChar separator);

enum class LineResult { Entry, Skipped, LineOutOfRange };

// The entry of one line, or Skipped for a line that is too short, of a type that is not imported or
// with malformed raw data. A bus line number outside 0 to MaxBusLine gives LineOutOfRange and no entry.
// Blanks after the last field do not count.
LineResult ParseLine(const QString& line, const Layout& layout, std::unique_ptr<DaliLogEntry>* entry);

} // namespace LmAdminLog
