#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class DaliLogEntry;
class DaliProvider;
class ExportOptions;
class IDaliLogFileModel;
class QDataStream;
class QIODevice;

// Moves a log between the log model and a file: reads and writes binary .dali logs. One object serves one
// operation on the GUI thread; the model builds it on the stack and forwards its two signals.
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

    // False without a signal when the file cannot be opened. `providers` holds one provider per kind that
    // may have written records; kinds not among them are looked up in the provider data registry.
    bool Load(const QString& path, const QList<DaliProvider*>& providers);
    // Reads the whole stream into the model; `device` is the stream's device, for its position and size.
    bool ReadStream(QDataStream& stream, QIODevice& device, const QList<DaliProvider*>& providers);

    // Binary: written to a temporary file beside the target, which replaces the target only when every
    // byte was written; any failure is reported with ErrorOccured and gives false. The text formats are
    // not written by this class yet and give false.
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
    int lastProgress = 0;
};
