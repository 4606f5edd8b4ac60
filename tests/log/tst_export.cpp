// Text, CSV and HTML export of a log: every cell comes from the entry's own texts, and each format's
// quoting and escaping keeps those texts intact, whatever characters they hold.

#include "tests/FileSizeLimit.h"
#include "tests/log/tst_itemmodel_fixture.h"
#include "tests/log/tst_logfile_support.h"

#include "bus/PebraData.h"
#include "bus/PlcExtendedData.h"
#include "log/DaliLogExport.h"
#include "log/DaliLogFile.h"
#include "log/DaliLogStore.h"
#include "log/ExportOptions.h"
#include "telegram/DaliCommandEntryText.h"
#include "telegram/DaliErrorEntry.h"
#include "telegram/DaliSettlingTimeClass.h"
#include "telegram/DaliStatusEntry.h"
#include "telegram/DaliTextEntry.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

namespace {

using PebraEntry = ProviderSpecificDaliCommandEntry<PebraData>;

const QString AwkwardText = QStringLiteral("Say \"hi\"; then\r\nbye %1 <b>&amp; \u00B5s");

PebraEntry* PebraFrame(quint32 value, int type, qint64 ms, int settling, int violation = -1)
{
    auto* entry = new PebraEntry(value, type, At(ms));
    const quint16 timings[4] = {416, 833, 416, 416};
    entry->data = PebraData(settling, 4, timings, violation);
    entry->lineTag = OnLine(1);
    entry->timingQuality = QualityGood;
    return entry;
}

// Rows: 0 status, 1 query with answer, 2 RESET sent twice, 3 DSI, 4 error, 5 text, 6 lone answer,
// 7 frame rejected for its timing, 8 eDALI frame.
void FillLog(DaliItemModel& model)
{
    model.AddEntry(new DaliStatusEntry(At(0), InterfaceConnected));
    model.AddEntry(PebraFrame(0xFF90, DaliForward, 100, 30000));
    model.AddEntry(PebraFrame(0x5A, BackwardFrame, 110, 9000));
    model.AddEntry(Frame(0xFF20, DaliForward, 300, OnLine(2)));
    model.AddEntry(Frame(0xFF20, DaliForward, 350, OnLine(2)));
    model.AddEntry(Frame(0x80, DsiFrame, 400));
    model.AddEntry(new DaliErrorEntry(At(500), UnsupportedDaliNo));
    model.AddEntry(new DaliTextEntry(At(600), DaliTextSeverity::Warning, AwkwardText));
    model.AddEntry(Frame(0x33, BackwardFrame, 2000, OnLine(3)));
    model.AddEntry(PebraFrame(0x1234, InvalidFrame, 3000, 5000, 2));
    model.AddEntry(Frame(0x1FA501, EDaliForward, 10000));
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString Export(DaliItemModel& model, const ExportOptions& options, int format, const QString& path)
{
    DaliLogFile file(&model);
    if (!file.Save(path, &options, format))
        return QString();
    return QString::fromUtf8(ReadAll(path));
}

// A strict RFC 4180 reader with ";" as separator: quoted fields may hold anything, a quote inside them is
// doubled; an unquoted field holds no quote, CR or LF; records end with CRLF or LF.
bool ReadCsv(const QString& text, QVector<QStringList>* records, QString* error)
{
    const int n = text.size();
    int i = 0;
    QStringList record;
    while (i < n) {
        QString field;
        if (text.at(i) == '"') {
            for (++i;; ++i) {
                if (i >= n) {
                    *error = "unterminated quoted field";
                    return false;
                }
                if (text.at(i) == '"') {
                    if (i + 1 < n && text.at(i + 1) == '"') {
                        field.append('"');
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field.append(text.at(i));
            }
            if (i < n && text.at(i) != ';' && text.at(i) != '\r' && text.at(i) != '\n') {
                *error = QString("text after a closing quote at %1").arg(i);
                return false;
            }
        } else {
            for (; i < n && text.at(i) != ';' && text.at(i) != '\r' && text.at(i) != '\n'; ++i) {
                if (text.at(i) == '"') {
                    *error = QString("quote in an unquoted field at %1").arg(i);
                    return false;
                }
                field.append(text.at(i));
            }
        }
        record.append(field);
        if (i >= n)
            break;
        if (text.at(i) == ';') {
            ++i;
            if (i == n)
                record.append(QString());
            continue;
        }
        if (text.at(i) == '\r') {
            if (i + 1 >= n || text.at(i + 1) != '\n') {
                *error = QString("CR without LF at %1").arg(i);
                return false;
            }
            ++i;
        }
        ++i;
        records->append(record);
        record.clear();
    }
    if (!record.isEmpty())
        records->append(record);
    return true;
}

QString ViewText(const LogFixture& log, int row, int column)
{
    return log.model.index(row, column).data().toString();
}

// The name cell of each HTML row that links one: the anchor it links to and its text, in row order.
QList<QPair<QString, QString>> NameLinks(const QString& html)
{
    static const QRegularExpression link(
        "<tr><td>\\d+</td>(?:<td>[^<]*</td>){3}<td><a href=\"#([^\"]+)\">([^<]*)</a>");
    QList<QPair<QString, QString>> links;
    auto found = link.globalMatch(html);
    while (found.hasNext()) {
        const auto match = found.next();
        links.append({match.captured(1), match.captured(2)});
    }
    return links;
}

// The used-definitions table: each anchor with the definition names of the rows that carry it.
QMultiMap<QString, QString> TableAnchors(const QString& html)
{
    static const QRegularExpression row(
        "<tr valign=\"top\"><td><a name=\"([^\"]+)\"/>\\d+</td><td>(?:<img [^>]*>)?</td><td></td><td>([^<]*)</td>");
    QMultiMap<QString, QString> anchors;
    auto found = row.globalMatch(html);
    while (found.hasNext()) {
        const auto match = found.next();
        anchors.insert(match.captured(1), match.captured(2));
    }
    return anchors;
}

// Every definition the parser holds, table by table.
QVector<const Definitions::DaliCommand*> AllDefinitions(const DaliParser& parser)
{
    QVector<const Definitions::DaliCommand*> all;
    QList<const Definitions::CommandTable*> tables{&parser.DaliTable(), &parser.DaliFwTable()};
    for (quint8 deviceType : parser.DeviceTypes())
        tables.append(parser.DeviceTypeTable(deviceType));
    for (int classNumber = 0; classNumber < 16; ++classNumber)
        tables.append(&parser.EDaliTable(classNumber));
    for (int nameSpace = 0; nameSpace < 4; ++nameSpace)
        tables.append(&parser.Dali2Table(nameSpace));
    for (const Definitions::CommandTable* table : tables) {
        for (const Definitions::DaliCommand& definition : table->commands)
            all.append(&definition);
    }
    all.append(&parser.DapcCommand(false));
    return all;
}

} // namespace

class TestExport : public QObject
{
    Q_OBJECT

private slots:
    // A standard CSV reader gets back every field as the entries give it.
    void csvReadsBackFieldByField()
    {
        QTemporaryDir dir;
        LogFixture log;
        FillLog(log.model);
        QCOMPARE(log.Rows(), 9);
        ExportOptions options;
        options.SetColumn(ExportOptions::BitTimings);
        const QString csv = Export(log.model, options, DaliLogFile::Csv, dir.filePath("log.csv"));
        QVERIFY(!csv.isEmpty());

        QVector<QStringList> records;
        QString error;
        QVERIFY2(ReadCsv(csv, &records, &error), qPrintable(error));
        QCOMPARE(records.size(), 1 + log.Rows());
        const QStringList header = {"#",         "Entry",    "Address",       "Instance",   "Name",
                                    "Additional data", "Timestamp", "Priority", "Settling time", "Delta time",
                                    "Line",      "Extended", "Bit timings count", "Bit timings and values"};
        QCOMPARE(records.at(0), header);

        for (int row = 0; row < log.Rows(); ++row) {
            const QStringList& fields = records.at(row + 1);
            const DaliLogEntry* entry = log.Row(row);
            const auto* command = dynamic_cast<const DaliCommandEntry*>(entry);
            const bool hasData = command && command->ProviderData();
            QVERIFY2(fields.size() >= 12, qPrintable(QString("row %1").arg(row)));
            QCOMPARE(fields.at(0), QString::number(row));
            QCOMPARE(fields.at(1), entry->ColumnText(DaliEntryColumn::Entry));
            for (int column = DaliEntryColumn::Address; column <= DaliEntryColumn::AdditionalData; ++column)
                QCOMPARE(fields.at(column + 1), entry->CompactColumnText(column, true));
            QCOMPARE(fields.at(10), entry->ColumnText(DaliEntryColumn::Line));
            QCOMPARE(fields.at(11), hasData ? entry->CompactColumnText(DaliEntryColumn::Extended, true) : QString());
            if (!hasData) {
                QCOMPARE(fields.size(), 12);
                QCOMPARE(fields.at(7), QString());
                QCOMPARE(fields.at(8), QString());
            }
        }

        // The text with a separator, quotes, a line end and a placeholder comes back whole.
        QCOMPARE(records.at(6).at(4), AwkwardText);
        // Every frame has its time, also an answer that stands alone.
        QCOMPARE(records.at(7).at(6), QString("10:00:02.000"));
        QCOMPARE(records.at(2).at(6), QString("10:00:00.100"));

        // The query: settling time and its class, no delta after the status row; the answer is in its row.
        const QStringList& query = records.at(2);
        QCOMPARE(query.at(7), QString::number(ClassifySettlingTime(30000)));
        QCOMPARE(query.at(8), QString("30.000"));
        QCOMPARE(query.at(9), QString());
        QCOMPARE(query.mid(12), (QStringList{"4", "416", "833", "416", "416"} + QString("1111111110010000").split("", Qt::SkipEmptyParts)));
        // Deltas count from the last frame visited: the answer, then the repeated RESET.
        QCOMPARE(records.at(3).at(9), QString("190.000"));
        QCOMPARE(records.at(4).at(9), QString("50.000"));
        QCOMPARE(records.at(7).at(9), QString());
        QCOMPARE(records.at(8).at(9), QString("1000.000"));

        // The frame the interface rejected shows the address the view shows, not one made of its bits.
        QCOMPARE(records.at(8).at(2), ViewText(log, 7, DaliEntryColumn::Address));
        QCOMPARE(records.at(8).at(2), QString("---"));
        QCOMPARE(records.at(8).at(11), QString("Violation at index 2"));
    }

    void csvQuotesEveryFieldThatNeedsIt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "QUERY STATUS" << "QUERY STATUS";
        QTest::newRow("separator") << "a;b" << "\"a;b\"";
        QTest::newRow("quote") << "say \"x\"" << "\"say \"\"x\"\"\"";
        QTest::newRow("line feed") << "a\nb" << "\"a\nb\"";
        QTest::newRow("carriage return") << "a\rb" << "\"a\rb\"";
        QTest::newRow("comma stays") << "a,b" << "a,b";
        QTest::newRow("empty") << "" << "";
    }

    void csvQuotesEveryFieldThatNeedsIt()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(DaliLogFile::QuoteCsvField(text), field);
    }

    void textRowsArePaddedCutAndEndInCrLf()
    {
        QTemporaryDir dir;
        CollectingModel model;
        const QString longName = QString("Addressing of line seven started").repeated(2);
        for (int i = 0; i < 150; ++i)
            model.Add(new DaliTextEntry(At(i), DaliTextSeverity::Information, i == 1 ? longName : QString("Note")));
        ExportOptions options;
        options.SetTimestampFormat(ExportOptions::Timestamp);
        const QString path = dir.filePath("log.txt");
        DaliLogFile file(&model);
        QVERIFY(file.Save(path, &options, DaliLogFile::Text));
        const QString text = QString::fromUtf8(ReadAll(path));

        QVERIFY(text.startsWith("------ Tarvex log ["));
        const QStringList lines = text.mid(text.indexOf('\n') + 1).split("\r\n");
        QCOMPARE(lines.size(), 151); // the last is the empty text after the final line end
        QVERIFY(lines.at(0).startsWith("  0 "));
        QVERIFY(lines.at(149).startsWith("149 "));
        // Index, entry (8), address (6), instance (5), then the name cut to 32.
        const int nameAt = 3 + 1 + 8 + 1 + 6 + 1 + 5 + 1;
        QCOMPARE(lines.at(1).mid(nameAt, 33), longName.left(32) + ' ');
        QCOMPARE(lines.at(1).mid(nameAt + 33 + 13, 12), QString("10:00:00.001"));
    }

    // Texts of entries and definitions are escaped; the document says it is UTF-8 and is; the style
    // block names the class the cells carry.
    void htmlEscapesAndDeclaresUtf8()
    {
        QTemporaryDir dir;
        LogFixture log;
        FillLog(log.model);
        ExportOptions options;
        const QString path = dir.filePath("log.html");
        const QString html = Export(log.model, options, DaliLogFile::Html, path);
        QVERIFY(!html.isEmpty());

        QVERIFY(html.contains("<meta charset=\"utf-8\">"));
        QVERIFY(ReadAll(path).contains("\xC2\xB5s"));
        QVERIFY(html.contains(AwkwardText.toHtmlEscaped()));
        QVERIFY(!html.contains("<b>"));
        QVERIFY(!html.contains("img"));

        QVERIFY(html.contains("class=\"CellWithTooltip\""));
        QVERIFY(html.contains(".CellWithTooltip span {"));
        QVERIFY(html.contains(".CellWithTooltip:hover span {"));
        QVERIFY(!html.contains("CellWithToolTip"));

        // Every link of a name leads to an anchor of the used-definitions table.
        const QRegularExpression link("<a href=\"#([^\"]+)\">");
        auto links = link.globalMatch(html);
        int count = 0;
        while (links.hasNext()) {
            const QString anchor = links.next().captured(1);
            QVERIFY2(html.contains("<a name=\"" + anchor + "\"/>"), qPrintable(anchor));
            ++count;
        }
        QVERIFY(count >= 2);

        // One row per log row; the answer and the repeated RESET are in their rows.
        QCOMPARE(html.count("<tr><td>"), log.Rows());
    }

    // Provider data with HTML of its own (the SCI signal levels) fills the Extended cell with it.
    void providerHtmlFillsTheExtendedCell()
    {
        QTemporaryDir dir;
        LogFixture log;
        auto* sci = new ProviderSpecificDaliCommandEntry<PlcExtendedData>(quint8(0xFF), quint8(0x05), At(0));
        sci->data.eca = 0;
        sci->data.signalLevel = 30;
        sci->data.noiseLevel = 5;
        log.model.AddEntry(sci);
        ExportOptions options;
        const QString html = Export(log.model, options, DaliLogFile::Html, dir.filePath("log.html"));
        const QString text = sci->ColumnText(DaliEntryColumn::Extended);
        QVERIFY(!text.isEmpty());
        QVERIFY2(html.contains("<td><table><tr><td width=\"") && html.contains("<td>" + text + "</td></tr></table></td></tr>"),
                 qPrintable(html));
    }

    void htmlWithImagesCopiesEveryIconItNames()
    {
        QTemporaryDir dir;
        LogFixture log;
        FillLog(log.model);
        ExportOptions options;
        const QString path = dir.filePath("log.html");
        const QString html = Export(log.model, options, DaliLogFile::HtmlWithImages, path);
        QVERIFY(!html.isEmpty());

        const QRegularExpression image("src=\"([^\"]+)\"");
        auto images = image.globalMatch(html);
        QStringList sources;
        while (images.hasNext())
            sources.append(images.next().captured(1));
        QVERIFY(!sources.isEmpty());
        for (const QString& source : sources) {
            QVERIFY2(source.startsWith("Tarvex-Icons/"), qPrintable(source));
            QVERIFY2(QFileInfo(dir.filePath(source)).isFile(), qPrintable(source));
        }
        QVERIFY(QFileInfo(dir.filePath("Tarvex-Icons/DaliNo.png")).isFile());

        // A second export replaces the icons it finds.
        const QString icon = dir.filePath(sources.first());
        {
            QFile spoilt(icon);
            QVERIFY(spoilt.open(QIODevice::WriteOnly));
            spoilt.write("not an icon");
        }
        QVERIFY(!Export(log.model, options, DaliLogFile::HtmlWithImages, path).isEmpty());
        const QString resource = ":/Entries/" + QFileInfo(icon).completeBaseName();
        QCOMPARE(ReadAll(icon), ReadAll(resource));
    }

    // Each name links to the one anchor of its own definition, also where definitions share their
    // patterns: the scenes of one range, one opcode in two device types. A definition whose patterns are
    // its own keeps their name, and a definition has the same anchor in every export.
    void htmlLinksLeadToTheirOwnDefinition()
    {
        QTemporaryDir dir;
        LogFixture log;
        log.model.AddEntry(Frame(0x0310, DaliForward, 0));   // GO TO SCENE 0
        log.model.AddEntry(Frame(0x0315, DaliForward, 100)); // GO TO SCENE 5
        log.model.AddEntry(Frame(0xFF05, DaliForward, 200)); // RECALL MAX LEVEL
        log.model.AddEntry(Frame(0xC106, DaliForward, 300)); // ENABLE DEVICE TYPE 6, then its opcode 224
        log.model.AddEntry(Frame(0xFFE0, DaliForward, 310));
        log.model.AddEntry(Frame(0xC108, DaliForward, 400)); // the same opcode of device type 8
        log.model.AddEntry(Frame(0xFFE0, DaliForward, 410));
        log.model.AddEntry(Frame(0x0315, DaliForward, 500));
        ExportOptions options;
        const QString html = Export(log.model, options, DaliLogFile::Html, dir.filePath("log.html"));

        const auto links = NameLinks(html);
        const auto anchors = TableAnchors(html);
        QCOMPARE(links.size(), log.Rows());
        QStringList names;
        for (const auto& link : links)
            names.append(link.second);
        QCOMPARE(names, QStringList({"GO TO SCENE 0", "GO TO SCENE 5", "RECALL MAX LEVEL", "ENABLE DEVICE TYPE",
                                     "REFERENCE SYSTEM POWER", "ENABLE DEVICE TYPE", "SET TEMPORARY X-COORDINATE",
                                     "GO TO SCENE 5"}));
        QHash<QString, QString> anchorOfName;
        for (const auto& link : links) {
            QCOMPARE(anchors.values(link.first), QStringList{link.second});
            anchorOfName.insert(link.second, link.first);
        }
        QCOMPARE(anchors.size(), anchorOfName.size());
        QCOMPARE(anchorOfName.value("RECALL MAX LEVEL"), QString("Def_YAAAAAA1_5_"));

        // Another log with some of the same definitions, met in another order.
        LogFixture other;
        other.model.AddEntry(Frame(0xC108, DaliForward, 0));
        other.model.AddEntry(Frame(0xFFE0, DaliForward, 10));
        other.model.AddEntry(Frame(0x0515, DaliForward, 100));
        other.model.AddEntry(Frame(0xFF05, DaliForward, 200));
        for (int format : {int(DaliLogFile::Html), int(DaliLogFile::HtmlWithImages)}) {
            const QString again = Export(other.model, options, format, dir.filePath("other.html"));
            QHash<QString, QString> anchorAgain;
            const auto againAnchors = TableAnchors(again);
            for (auto it = againAnchors.cbegin(); it != againAnchors.cend(); ++it)
                anchorAgain.insert(it.value(), it.key());
            QCOMPARE(anchorAgain.size(), 4);
            for (auto it = anchorAgain.cbegin(); it != anchorAgain.cend(); ++it)
                QCOMPARE(it.value(), anchorOfName.value(it.key()));
        }
    }

    // No two of all the loaded definitions share an anchor, and one whose patterns no other definition
    // has keeps their name.
    void definitionAnchorsAreUniqueAmongAllDefinitions()
    {
        const DaliParser& parser = LoadedDefinitions();
        const DaliLogExport::DefinitionAnchors anchors(parser);
        const QVector<const Definitions::DaliCommand*> all = AllDefinitions(parser);
        QHash<QString, int> patternUses;
        for (const Definitions::DaliCommand* definition : all)
            ++patternUses[DaliLogExport::PatternAnchorName(*definition)];
        QHash<QString, const Definitions::DaliCommand*> owners;
        int kept = 0;
        for (const Definitions::DaliCommand* definition : all) {
            const QString name = anchors.Name(definition);
            QVERIFY2(!name.isEmpty(), qPrintable(definition->DisplayName()));
            if (owners.contains(name))
                QFAIL(qPrintable(name + ": " + definition->DisplayName() + " and "
                                 + owners.value(name)->DisplayName()));
            owners.insert(name, definition);
            const QString pattern = DaliLogExport::PatternAnchorName(*definition);
            QVERIFY(name.startsWith(pattern));
            if (patternUses.value(pattern) == 1) {
                QCOMPARE(name, pattern);
                ++kept;
            }
        }
        QVERIFY(kept > 100);
        const Definitions::DaliCommand* scene5 = parser.DaliTable().Command(21);
        QVERIFY(scene5);
        QCOMPARE(anchors.Name(scene5), QString("Def_YAAAAAA1_0001XXXX__21"));
        QCOMPARE(DaliLogExport::DefinitionAnchorName(scene5, &parser), anchors.Name(scene5));
        QCOMPARE(DaliLogFile::DefinitionAnchorName(scene5, &parser), anchors.Name(scene5));
        QVERIFY(DaliLogFile::DefinitionAnchorName(nullptr).isEmpty());

        // A definition that no parser holds has its pattern name.
        Definitions::DaliCommand loose;
        loose.address = "YAAAAAA1";
        loose.command = "0001XXXX";
        QCOMPARE(DaliLogFile::DefinitionAnchorName(&loose), QString("Def_YAAAAAA1_0001XXXX_"));
        QVERIFY(anchors.Name(&loose).isEmpty());
    }

    void exportOfAnEmptyLogHasHeadersOnly()
    {
        QTemporaryDir dir;
        CollectingModel model;
        ExportOptions options;
        DaliLogFile file(&model);
        QVERIFY(file.Save(dir.filePath("empty.csv"), &options, DaliLogFile::Csv));
        QCOMPARE(ReadAll(dir.filePath("empty.csv")),
                 QByteArray("#;Entry;Address;Instance;Name;Additional data;Timestamp;Priority;Settling time;"
                            "Delta time;Line;Extended\n"));
        QVERIFY(file.Save(dir.filePath("empty.html"), &options, DaliLogFile::Html));
        const QByteArray html = ReadAll(dir.filePath("empty.html"));
        QVERIFY(html.endsWith("<th>Description</th></tr>\n</table>\n</body></html>\n"));
    }

    // A write that fails is reported, and the file that was there stays as it was.
    void failedExportIsReportedAndKeepsTheEarlierFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("log.csv");
        {
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier export\n");
        }
        CollectingModel model;
        for (int i = 0; i < 5000; ++i)
            model.Add(new DaliTextEntry(At(i), DaliTextSeverity::Information, QString("Entry %1").arg(i)));
        DaliLogFile file(&model);
        QSignalSpy errors(&file, &DaliLogFile::ErrorOccured);
        ExportOptions options;
        for (int format : {int(DaliLogFile::Csv), int(DaliLogFile::Text), int(DaliLogFile::Html)}) {
            bool saved = true;
            {
                FileSizeLimit limit(64 * 1024);
                QVERIFY(limit.IsActive());
                saved = file.Save(path, &options, format);
            }
            QVERIFY(!saved);
        }
        QCOMPARE(errors.count(), 3);
        QVERIFY(errors.at(0).at(0).toString().contains(path));
        QCOMPARE(ReadAll(path), QByteArray("earlier export\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"log.csv"});

        QVERIFY(!file.Save(dir.filePath("missing/log.txt"), &options, DaliLogFile::Text));
        QCOMPARE(errors.count(), 4);
    }

    // The export builds the time texts itself, for speed; they are the texts the log view shows.
    void timeTextsAreTheViewsTexts()
    {
        const DaliLogExport::TimeTexts times;
        for (qint64 delta : {qint64(0), qint64(1), qint64(-500), qint64(29001), qint64(105001), qint64(-123456789),
                             qint64(86400000000)}) {
            QString text;
            times.AppendDelta(text, delta);
            QCOMPARE(text, DaliItemModel::DeltaText(delta));
            text.clear();
            DaliLogExport::AppendMilliseconds(text, delta);
            QCOMPARE(text, QString::number(double(delta) / 1000.0, 'f', 3));
        }
        for (int settling : {0, 1, 999, 12345, 30000, int(0x80000000)}) {
            QString text;
            times.AppendSettling(text, quint32(settling));
            QCOMPARE(text, DaliItemModel::SettlingText(settling));
            for (bool priority : {false, true}) {
                for (bool quality : {false, true}) {
                    QString tip;
                    times.AppendToolTip(tip, "10:00:00.100", quint32(settling), 31000, priority, quality);
                    QCOMPARE(tip, DaliItemModel::TimestampToolTip("10:00:00.100", settling, 31000, priority, quality));
                }
            }
        }
    }

    // Deltas are worked out without overflow; one beyond what 64 bits of microseconds hold is that bound.
    void deltaMicrosecondsAreClamped_data()
    {
        const qint64 max = std::numeric_limits<qint64>::max();
        const qint64 min = std::numeric_limits<qint64>::min();
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<qint64>("delta");
        QTest::newRow("ordinary") << qint64(1000) << qint64(1040) << qint64(40000);
        QTest::newRow("earlier") << qint64(1040) << qint64(1000) << qint64(-40000);
        QTest::newRow("largest exact") << qint64(0) << max / 1000 << max / 1000 * 1000;
        QTest::newRow("one beyond") << qint64(0) << max / 1000 + 1 << max;
        QTest::newRow("one beyond, earlier") << max / 1000 + 1 << qint64(0) << -max;
        QTest::newRow("milliseconds overflow") << min << max << max;
        QTest::newRow("milliseconds overflow, earlier") << max << min << -max;
        QTest::newRow("far apart, small product") << qint64(-5000000000000000LL) << qint64(5000000000000000LL) << max;
    }

    void deltaMicrosecondsAreClamped()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(qint64, delta);
        QCOMPARE(DaliLogStore::DeltaMicroseconds(from, to), delta);
    }

    // The bound's text is the ordinary delta text, to the last digit, in the view as in the exports.
    void clampedDeltaTexts()
    {
        const qint64 max = std::numeric_limits<qint64>::max();
        const DaliLogExport::TimeTexts times;
        for (const qint64 delta : {max, -max, max / 1000 * 1000}) {
            QString text;
            times.AppendDelta(text, delta);
            QCOMPARE(DaliItemModel::DeltaText(delta), text);
        }
        QCOMPARE(DaliItemModel::DeltaText(max), QStringLiteral("+9223372036854775.807ms"));
        QCOMPARE(DaliItemModel::DeltaText(-max), QStringLiteral("-9223372036854775.807ms"));
    }

    // Stamps at the ends of what a QDateTime holds: their difference in milliseconds alone passes 64 bits.
    void farApartStampsGiveTheBound()
    {
        const qint64 max = std::numeric_limits<qint64>::max();
        const QDateTime first = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 2 * 2 + 1, Qt::UTC);
        const QDateTime last = QDateTime::fromMSecsSinceEpoch(max - 1, Qt::UTC);
        QVERIFY(first.isValid() && last.isValid());
        QCOMPARE(DaliLogStore::MsecsBetween(first, last), max);
        QCOMPARE(DaliLogStore::MsecsBetween(last, first), -max);
        QCOMPARE(DaliLogStore::DeltaMicroseconds(first, last), max);
        QCOMPARE(DaliLogStore::DeltaMicroseconds(last, first), -max);
        QCOMPARE(DaliLogStore::DeltaMicroseconds(At(0), At(40)), qint64(40000));
        QCOMPARE(DaliLogStore::DeltaMicroseconds(QDateTime(), At(40)), qint64(0));
    }

    // Logs whose stamps lie too far apart: the log view and every export show the clamped delta, with the
    // text of its sign. Both files were found by fuzzing and are damaged after their good records, which the
    // load keeps; the first holds one frame, stamped in the year 11800443, so a frame of today follows it.
    void farApartLogsShowTheSameDeltaEverywhere_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("frameOfToday");
        QTest::addColumn<QString>("delta");
        QTest::newRow("export") << QStringLiteral("dali_export_delta_overflow.dali") << true
                                << QStringLiteral("-9223372036854775.807ms");
        QTest::newRow("view") << QStringLiteral("dali_view_delta_overflow.dali") << false
                              << QStringLiteral("+9223372036854775.807ms");
    }

    void farApartLogsShowTheSameDeltaEverywhere()
    {
        QFETCH(QString, file);
        QFETCH(bool, frameOfToday);
        QFETCH(QString, delta);
        LogFixture log;
        DaliLogFile reader(&log.model);
        QSignalSpy errors(&reader, &DaliLogFile::ErrorOccured);
        QVERIFY(!reader.Load(QStringLiteral(TARVEX_FIXTURES_DIR "/bad-input/") + file, {}));
        QCOMPARE(errors.count(), 1);
        if (frameOfToday)
            log.model.AddEntry(Frame(0xFF05, DaliForward, 0));
        QCOMPARE(log.model.rowCount(), 2);
        log.model.SetTimeDisplayMode(DaliItemModel::DeltaTime);
        // The view shows deltas of frames on a line only; the first file's frames, of version 2, have none.
        if (log.Row(1)->HasLine()) {
            QCOMPARE(ViewText(log, 1, DaliEntryColumn::Timestamp), delta);
            QVERIFY(log.model.data(log.model.index(1, DaliEntryColumn::Timestamp), Qt::ToolTipRole)
                        .toString()
                        .contains("Delta time: " + delta));
        }

        ExportOptions options;
        options.SetTimestampFormat(ExportOptions::DeltaTime);
        QTemporaryDir dir;
        const QString text = Export(log.model, options, DaliLogFile::Text, dir.filePath("log.txt"));
        const QString html = Export(log.model, options, DaliLogFile::Html, dir.filePath("log.html"));
        const QString csv = Export(log.model, options, DaliLogFile::Csv, dir.filePath("log.csv"));
        const QStringList textRows = text.split("\r\n");
        QVERIFY2(textRows.size() > 2 && textRows.at(1).contains(' ' + delta + ' '), qPrintable(text));
        QVERIFY2(html.contains(">" + delta + "<span>Timestamp: "), qPrintable(html));
        QVERIFY2(html.contains("Delta time: " + delta), qPrintable(html));
        // CSV has the number alone: no sign for a positive delta, no unit.
        QString number = delta.chopped(2);
        if (number.startsWith('+'))
            number.remove(0, 1);
        const QStringList csvRows = csv.split("\r\n");
        QVERIFY2(csvRows.size() > 2 && csvRows.at(1).contains(';' + number + ';'), qPrintable(csv));
    }

    void rowFormatterRefusesTheBinaryFormat()
    {
        CollectingModel model;
        model.Add(new DaliStatusEntry(At(0), BusIdle));
        DaliLogFile file(&model);
        QString text;
        QTextStream stream(&text);
        QList<Definitions::DaliCommand*> used;
        QStringList icons;
        QVERIFY(!file.FormatExportRow(stream, model.RootEntry(), nullptr, DaliLogFile::Binary, used, icons));
        QVERIFY(!file.ExportText(stream, nullptr, DaliLogFile::HtmlWithImages, QString()));
        QVERIFY(text.contains("</html>"));
    }
};

QTEST_MAIN(TestExport)
#include "tst_export.moc"
