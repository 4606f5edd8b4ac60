#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

class DaliLogEntry;
class DaliParser;
class DaliProvider;
class ExportOptions;
class IDaliLogFileModel;
class QDataStream;
class QIODevice;
class QTextStream;

namespace Definitions {
class DaliCommand;
}
namespace DaliLogExport {
struct HtmlLists;
class TimeTexts;
}

// Moves a log between the log model and a file: reads and writes binary .dali logs, exports text, CSV
// and HTML, and imports LmAdmin logs. One object serves one operation on the GUI thread; the model builds
// it on the stack and forwards its two signals.
//
// A .dali file is one big-endian Qt data stream: an int32 header word (format version in bits 31..16,
// flags in bits 15..0), the provider names when flag 0x0002 is set, then records up to the end of the
// file. Version 6 is written; versions 0 to 6 and the oldest files without a header are read.
class DaliLogFile : public QObject
{
    Q_OBJECT

public:
    enum Format { Binary = 0, Text = 1, Html = 2, HtmlWithImages = 3, Csv = 4 };

    // The first int32 of every record.
    enum EntryType {
        CommandFirst = 0, // the frame type
        CommandLast = 7,
        ErrorFirst = 20,  // the error code; every code an error entry can carry is read back
        ErrorLast = 26,
        Pause = 40,
        StatusFirst = 100, // the status code
        StatusLast = 119,
        TextFirst = 120, // the severity
        TextLast = 122
    };

    enum HeaderFlags { AlwaysSet = 0x0001, HasProviderList = 0x0002 };

    static constexpr int WrittenVersion = 6;

    explicit DaliLogFile(IDaliLogFileModel* model);
    ~DaliLogFile() override;

    // A load or import that finds the flag set stops after the record it is at, ends the model's load
    // and gives false without a message. The flag may be set from any thread.
    void SetCancelFlag(const std::atomic<bool>* flag) { cancelFlag = flag; }
    bool WasCancelled() const { return cancelled; }
    // The entries the last load or import handed to the model; after a failure part way, those before
    // the fault.
    int EntriesRead() const { return entriesRead; }

    // False without a signal when the file cannot be opened. `providers` holds one provider per kind that
    // may have written records; kinds not among them are looked up in the provider data registry.
    bool Load(const QString& path, const QList<DaliProvider*>& providers);
    // Reads the whole stream into the model; `device` is the stream's device, for its position and size.
    // A record of an unknown type, or one the stream cannot give whole (a file cut inside it, stray bytes
    // at the end), ends the load with one ErrorOccured and false; the records before it stay in the model.
    bool ReadStream(QDataStream& stream, QIODevice& device, const QList<DaliProvider*>& providers);

    // Every format is written to a temporary file beside the target, which replaces the target only when
    // every byte was written; any failure is reported with ErrorOccured and gives false. The text formats
    // are UTF-8. Null options export with the default options.
    bool Save(const QString& path, const ExportOptions* options, int format);
    // False for any format but Binary, or when the stream failed.
    bool WriteBinary(QDataStream& stream, int format);
    // Sets the stream version first. The live log file writes one for each file it starts.
    static void WriteHeader(QDataStream& stream, const QStringList& providerNames);
    // The record of `entry` (nothing for a plain entry such as the root) and those of its subtree,
    // depth-first. Reports progress after each top-level entry when `entry` is the root.
    bool WriteEntries(QDataStream& stream, DaliLogEntry* entry, const QStringList& providerNames);
    // The record of one entry; false for a kind that has none.
    static bool WriteRecord(QDataStream& stream, const DaliLogEntry* entry, const QStringList& providerNames);
    // The provider names of the data that command entries below `entry` carry, each once, depth-first.
    static void CollectProviderNames(const DaliLogEntry* entry, QStringList& names);

    // The header, the rows and the trailer of a text format; for HtmlWithImages also copies the icons into
    // the icons folder beside `path` (false after writing when path is empty). False for Binary.
    bool ExportText(QTextStream& stream, const ExportOptions* options, int format, const QString& path);
    // The row of `entry` (none for the root, the answer of a query sequence or a repeated frame), then the
    // rows of its children. False at once for Binary.
    bool FormatExportRow(QTextStream& stream, DaliLogEntry* entry, const ExportOptions* options, int format,
                         QList<Definitions::DaliCommand*>& usedDefinitions, QStringList& iconNames);
    // The anchor of the definition in the HTML export of a log decoded with `parser`.
    static QString DefinitionAnchorName(const Definitions::DaliCommand* definition, const DaliParser* parser = nullptr);
    static QString QuoteCsvField(const QString& text);

    // Reads an LmAdmin text log into the model; true when the file was recognised and read. A file that
    // is refused, damaged or cut short, and lines naming a bus line outside 0 to 16383, are reported with
    // ErrorOccured; the entries read before a fault stay in the log.
    bool ImportLmAdminLog(const QString& path);

signals:
    void LoadProgressChanged(int percent);
    void ErrorOccured(QString message);

protected:
    void ReportProgress(int percent);

    DaliLogEntry* root;        // not owned
    IDaliLogFileModel* model;  // not owned
    int indexWidth = 0;
    QDateTime previousTimestamp;

private:
    struct ExportContext;
    void ExportRows(QTextStream& stream, DaliLogEntry* entry, int index, ExportContext& context);
    void CopyIcons(const QString& path, const QStringList& iconNames);

    bool Cancelling();

    int lastProgress = 0;
    int entriesRead = 0;
    const std::atomic<bool>* cancelFlag = nullptr; // not owned
    bool cancelled = false;
    QString rowText; // the row being formatted, kept to reuse its buffer
    qint64 previousMSecs = 0; // previousTimestamp since the epoch, when previousMSecsKnown
    bool previousMSecsKnown = false;
    QHash<const Definitions::DaliCommand*, QString> definitionIcons;
    QHash<const Definitions::DaliCommand*, QString> definitionAnchors;
};
