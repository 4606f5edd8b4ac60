#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class DaliCommandEntry;
class DaliLogEntry;
class ExportOptions;
class ProviderSpecificData;
class QDateTime;

namespace Definitions {
class DaliCommand;
}

// The texts of the text, CSV and HTML exports, built row by row. Every cell text comes from the entry's
// own column operations, so an export shows what the log view shows. Rows are built by appending, never
// by substituting into a template, so no text of an entry is ever taken for a placeholder.
namespace DaliLogExport {

// What a row needs besides its entry.
struct Row
{
    const DaliLogEntry* entry = nullptr;
    const DaliCommandEntry* command = nullptr;   // the entry when it is a command
    const ProviderSpecificData* data = nullptr;  // the command's provider data
    int index = 0;                               // row in its parent
    quint32 settling = 0;                        // microseconds; 0 without provider data
    qint64 delta = 0;                            // microseconds since the previous exported command; 0 for none
};

// What an HTML export collects while it writes its rows: the definitions used (each once, in order of
// first use), their icons, and the icon files to copy (relative to the exported file's folder).
struct HtmlLists
{
    QList<Definitions::DaliCommand*>& usedDefinitions;
    QStringList& iconNames;
    QHash<const Definitions::DaliCommand*, QString>& definitionIcons;
};

// "Tarvex log" and "Tarvex-Icons".
QString Title();
QString IconsFolder();
// The icon's file name relative to the exported file ("Tarvex-Icons/LightOn"), or empty for a path
// that is not an entry icon.
QString IconFileName(const QString& resourcePath);
// The Qt resource of a name given by IconFileName.
QString IconResource(const QString& iconName);

// The time text of column 5. A backward frame that is a row of its own has an empty one; it gets its
// time as every other frame does.
QString TimeText(const DaliLogEntry* entry, bool compact);

QString TextHeader(const QDateTime& now);
void AppendTextRow(QString& out, const Row& row, const ExportOptions& options, int indexWidth);

QString CsvHeader(const ExportOptions& options);
void AppendCsvRow(QString& out, const Row& row, const ExportOptions& options);
// Quoted ("\"...\"" with inner quotes doubled) when it holds the separator, a quote or a line end.
QString QuoteCsvField(const QString& text);

QString HtmlHead(const QDateTime& now);
QString HtmlTableHeader(const ExportOptions& options, bool withImages);
void AppendHtmlRow(QString& out, const Row& row, const ExportOptions& options, bool withImages, HtmlLists& lists);
// The used-definitions table and the end of the document.
QString HtmlTrailer(const QList<Definitions::DaliCommand*>& usedDefinitions, bool withImages,
                    const QHash<const Definitions::DaliCommand*, QString>& definitionIcons);
QString DefinitionAnchorName(const Definitions::DaliCommand* definition);

} // namespace DaliLogExport
