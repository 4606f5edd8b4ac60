#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class DaliCommandEntry;
class DaliLogEntry;
class DaliParser;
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

// A translated text with %1 to %9, cut once into its pieces so that filling it in costs no search.
class Template
{
public:
    explicit Template(const QString& text);
    // Appends the text with %n replaced by arguments[n - 1]; a placeholder without an argument stays.
    void Append(QString& out, const QString* arguments, int count) const;

private:
    struct Piece
    {
        QString text;
        int argument = -1; // index into the arguments, or -1 for literal text
    };
    QList<Piece> pieces;
};

// The texts of the time column that every row asks for, with their translations looked up once per
// export. They give what DaliItemModel's time texts and tooltip give.
class TimeTexts
{
public:
    TimeTexts();

    void AppendPriorityShort(QString& out, int settlingClass) const;
    void AppendSettling(QString& out, quint32 settlingMicroseconds) const;
    void AppendDelta(QString& out, qint64 deltaMicroseconds) const;
    void AppendToolTip(QString& out, const QString& timestamp, quint32 settling, qint64 delta, bool withPriority,
                       bool withQuality) const;

private:
    Template toolTip;
    Template settlingPart;
    Template priorityPart;
    QStringList priorityShort;
    QStringList priorityLong;
    QStringList quality;
};

class DefinitionAnchors;

// What an HTML export collects while it writes its rows: the definitions used (each once, in order of
// first use), their icons, and the icon files to copy (relative to the exported file's folder); and what
// it keeps so as not to build a text twice.
struct HtmlLists
{
    QList<Definitions::DaliCommand*>& usedDefinitions;
    QStringList& iconNames;
    QHash<const Definitions::DaliCommand*, QString>& definitionIcons;
    // The escaped anchor of each used definition, for its rows and its line of the table.
    QHash<const Definitions::DaliCommand*, QString>& anchors;
    // The anchors of the definitions of the parser the rows were decoded with, made at the first row.
    const DaliParser* anchorsParser = nullptr;
    std::shared_ptr<const DefinitionAnchors> parserAnchors = {};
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
void AppendTextRow(QString& out, const Row& row, const ExportOptions& options, const TimeTexts& times,
                   int indexWidth);

QString CsvHeader(const ExportOptions& options);
void AppendCsvRow(QString& out, const Row& row, const ExportOptions& options);
// Quoted ("\"...\"" with inner quotes doubled) when it holds the separator, a quote or a line end.
QString QuoteCsvField(const QString& text);

QString HtmlHead(const QDateTime& now);
QString HtmlTableHeader(const ExportOptions& options, bool withImages);
void AppendHtmlRow(QString& out, const Row& row, const ExportOptions& options, const TimeTexts& times,
                   bool withImages, HtmlLists& lists);
// The text with &, <, >, " and ' escaped for HTML.
void AppendEscaped(QString& out, const QString& text);
// Microseconds as milliseconds with exactly three decimals: 12340 gives "12.340".
void AppendMilliseconds(QString& out, qint64 microseconds);
// The used-definitions table and the end of the document.
QString HtmlTrailer(const QList<Definitions::DaliCommand*>& usedDefinitions, bool withImages,
                    const QHash<const Definitions::DaliCommand*, QString>& definitionIcons,
                    const QHash<const Definitions::DaliCommand*, QString>& anchors);

// The anchors of the used-definitions table for every definition that one parser holds. They are made
// from the whole set, never from the rows of one export, so a definition has the same anchor in every
// export. A definition keeps its pattern name where no other definition shares it; where several do,
// each adds its number ("Def_YAAAAAA1_0001XXXX__21" for GO TO SCENE 5), and where the number is shared
// too (the same opcode in two device types) the second and later add a count as well.
class DefinitionAnchors
{
public:
    explicit DefinitionAnchors(const DaliParser& parser);
    // Empty for a definition that the parser does not hold.
    QString Name(const Definitions::DaliCommand* definition) const;

private:
    QHash<const Definitions::DaliCommand*, QString> names;
};

// "Def_%1_%2_%3" with the address pattern, the command pattern and the class or instance of the group.
// Ranges (the sixteen scenes) and the same opcode in several tables share it.
QString PatternAnchorName(const Definitions::DaliCommand& definition);
// The definition's name among the DefinitionAnchors of `parser` (the parser the exported log was decoded
// with); its pattern name without a parser or when the parser does not hold it; empty for null.
QString DefinitionAnchorName(const Definitions::DaliCommand* definition, const DaliParser* parser = nullptr);

} // namespace DaliLogExport
