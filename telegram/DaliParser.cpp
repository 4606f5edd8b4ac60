/*
 * Reads XML definition files into the command tables, memory banks and icon mappings that the rest
 * of the program looks frames up in. LoadDefinitions takes the built-in files in name order and
 * then the user's own file; ReadFile and ReadDocument hand each section to its reader. The readers
 * put groups, patterns, parameters and values into owning lists, and the records refer to them by
 * plain pointers, so these live as long as the parser. A faulty element is reported and skipped
 * while loading goes on. Icon mappings are collected on the way and resolved once at the end.
 */
#include "telegram/DaliParser.h"

#include "telegram/AddressByte.h"
#include "telegram/BitPattern.h"
#include "telegram/IconProvider.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

using namespace Definitions;

namespace {

// Longest pattern texts accepted: a byte element holds one byte per character at most, an event's info
// element 16 bits, a custom command at most the 64 bits its values can hold.
const int maxBytePatternLength = 8;
const int maxInfoPatternLength = 16;
const int maxCustomPatternLength = 64;
// Numbers of the 16-bit tables live in 16-bit index cells, 0xFFFF meaning "none".
const qint64 maxCommandNumber = 0xFFFE;
// A range stands for the values of one frame byte; a longer one can only come from a broken file and
// would stall the start-up. The number ranges of icon mappings are held to it too.
const qint64 maxRangeSize = 256;
// A memory bank is addressed by one byte: locations 0 to 255.
const int memoryBankSize = 256;
// The byte ranges of one icon mapping multiply; more combinations than this are refused for the same reason.
const qint64 maxRangeMappings = 4096;

// A file's problems are reported by text up to this many; the rest only by their count.
const int summarizedErrors = 5;

// EnterCommand compares these texts as a whole and fills their cells through FillAllAddresses
// instead of expanding them bit by bit. They differ in the last character, the lowest bit of the
// address byte, which in DALI tells a command (1) from a direct arc power level (0).
const QLatin1String allAddressesCommand("YAAAAAA1");
const QLatin1String allAddressesDapc("YAAAAAA0");

// The value of a number text; fallback when it is none.
int IntAttribute(const QDomElement& element, const QString& name, int fallback)
{
    bool ok = false;
    // A missing attribute reads as an empty text, which fails the conversion, so missing and
    // malformed attributes both give the fallback. Callers that must tell them apart ask
    // hasAttribute first.
    const int value = element.attribute(name).toInt(&ok);
    return ok ? value : fallback;
}

// The number of an "i" text outside the range forms: the text itself when it is a number, else its
// leading digits ("12abc" is 12), else 0.
qint64 LeadingNumber(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (ok)
        return value;
    int digits = 0;
    // Eighteen digits fit a 64-bit number, so the second conversion cannot overflow. The test
    // against 128 is needed because isDigit also accepts the digits of other scripts. A text such
    // as "-5" is a complete number and comes back negative from the first conversion, which
    // ReadCommand then refuses.
    while (digits < text.size() && digits < 18 && text.at(digits).isDigit() && text.at(digits).unicode() < 128)
        ++digits;
    return digits > 0 ? text.left(digits).toLongLong() : 0;
}

// The text of the last description child: trimmed, with line feeds turned into "<br>".
QString DescriptionText(const QDomElement& element)
{
    QString text;
    for (QDomElement child = element.firstChildElement(QStringLiteral("description")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("description")))
        text = child.text();
    // Trimming comes before the replacement, so line feeds at the two ends vanish instead of
    // turning into breaks.
    text = text.trimmed();
    text.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return text;
}

// The values of a range attribute x of an icon mapping: [x], every number from xBegin to xEnd, or [-1].
QList<int> ReadRange(const QDomElement& element, const QString& name, bool* fits)
{
    QList<int> values;
    const QString single = element.attribute(name);
    if (IsDecimalText(single)) {
        const uint value = single.toUInt();
        // The length test backs up the value test: toUInt gives 0 for a text too large for it,
        // which would pass as a valid byte. It also means that "0007" is refused although its
        // value is 7.
        if (value > 255 || single.size() > 3)
            *fits = false;
        else
            values.append(int(value));
        return values;
    }
    const QString begin = element.attribute(name + QLatin1String("Begin"));
    const QString end = element.attribute(name + QLatin1String("End"));
    if (IsDecimalText(begin) && IsDecimalText(end)) {
        if (begin.size() > 3 || end.size() > 3 || begin.toUInt() > 255 || end.toUInt() > 255) {
            *fits = false;
            return values;
        }
        // A begin above the end, such as 5 to 3, gives an empty list without clearing fits. The
        // number of combinations in ParseIconMappings is then 0 and no range mapping is added.
        for (int value = int(begin.toUInt()); value <= int(end.toUInt()); ++value)
            values.append(value);
        return values;
    }
    // The single -1 marks a byte the mapping does not give. It keeps the list from being empty, so
    // the nested loops over all the bytes still run once for it.
    values.append(-1);
    return values;
}

// The position of a word in its list of words; fallback for any other word.
template <size_t N>
int WordIndex(const QString& word, const char* const (&words)[N], int fallback)
{
    for (size_t i = 0; i < N; ++i) {
        if (word == QLatin1String(words[i]))
            return int(i);
    }
    return fallback;
}

// WordIndex returns the position of a word, and that position is stored in the type and memory
// fields of a value definition. Inserting or moving a word therefore renumbers the ones behind it.
const char* const memoryValueTypes[] = {"number", "string", "code", "version", "reserved"};
const char* const memoryKinds[] = {"-", "ROM", "RAM", "NVM", "any"};

// The table index for the class text of a group. No group, no text, "all" and numbers outside 0 to
// 15 give 15, while a text that is no number gives 0: "16" leads to 15, "abc" to 0. The result
// lies in 0 to 15 in each case, so TableFor indexes with it unchecked.
int EDaliClass(const CommandGroup* group)
{
    const QString text = group ? group->classOrInstance : QString();
    if (text.isEmpty() || text == QLatin1String("all"))
        return 15;
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok)
        return 0;
    return (number >= 0 && number <= 15) ? number : 15;
}

} // namespace

DaliParser::DaliParser(QObject* parent)
    : QObject(parent), daliTable(new CommandTable), daliFwTable(new CommandTable)
{
    // These tables exist from the start, so a lookup before LoadDefinitions meets an empty table
    // rather than a null pointer. Device type tables are different: each is created when the first
    // command for its type is entered.
    for (auto& table : eDaliTables)
        table.reset(new CommandTable);
    for (auto& table : dali2Tables)
        table.reset(new CommandTable);
}

DaliParser::~DaliParser() = default;

void DaliParser::LoadDefinitions()
{
    // The order counts. A later command with the same key replaces an earlier one, and the icon
    // mappings of a device type reach that type's own table only if its commands were read before.
    const QFileInfoList files =
        QDir(QStringLiteral(":/Definitions/"))
            .entryInfoList({QStringLiteral("*.xml"), QStringLiteral("*.bml")}, QDir::Files,
                           QDir::Name | QDir::IgnoreCase);
    if (!files.isEmpty()) {
        // Integer division, so the steps need not add up to 100: 30 files give steps of 3 and the
        // last file starts at 87. With more than 100 files the step is 0. The signals at the end
        // of the function bring the progress to 100 either way.
        const int step = 100 / files.size();
        int progress = 0;
        for (const QFileInfo& file : files) {
            const QString text = tr("Loading definition file %1...").arg(file.completeBaseName());
            emit LoadProgressChanged(progress, text);
            emit LoadProgressChanged(progress);
            progress += step;
            ReadFile(file.filePath());
        }
    }

    // Read after the built-in files, so that a command here replaces a built-in one with the same
    // key. Custom commands work the other way round: ReadCustomCommands keeps the first definition
    // of a length.
    const QStringList dataFolders = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
    if (!dataFolders.isEmpty()) {
        const QString custom = QDir(dataFolders.first()).filePath(QStringLiteral("CustomDefinitions.xml"));
        if (QFileInfo::exists(custom))
            ReadFile(custom);
    }

    // Waits for the last file because a mapping and the commands it belongs to may come from
    // different files, in either order.
    ResolveIconMappings();
    emit LoadProgressChanged(100, tr("Definitions loaded."));
    emit LoadProgressChanged(100);
}

// Emits LoadError for every problem at once and keeps the first few texts for the summary that
// ReadFile sends. It relies on currentFile and the two error members, which ReadFile sets up anew
// for each file.
void DaliParser::ReportError(const QString& error)
{
    if (firstFileErrors.size() < summarizedErrors)
        firstFileErrors.append(error);
    ++fileErrorCount;
    emit LoadError(currentFile, error);
}

void DaliParser::ReadFile(const QString& path)
{
    currentFile = path;
    firstFileErrors.clear();
    fileErrorCount = 0;
    QByteArray bytes;
    QFile file(path);
    // A file that cannot be opened leaves the bytes empty and goes on to ReadDocument, which
    // reports it as having no root tag.
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    ReadDocument(bytes);
    if (fileErrorCount == 0)
        return;
    QString summary = firstFileErrors.join(QLatin1Char('\n'));
    // With 7 problems the summary holds the first 5 texts and a line saying that 2 more exist;
    // with 5 or fewer that line is left out.
    if (fileErrorCount > firstFileErrors.size())
        summary += QLatin1Char('\n') + tr("... and %n more", nullptr, fileErrorCount - firstFileErrors.size());
    emit LoadErrorSummary(path, summary);
}

void DaliParser::ReadDocument(const QByteArray& bytes)
{
    QDomDocument document;
    QString xmlError;
    int errorLine = 0;
    int errorColumn = 0;
    // The bytes are decoded as UTF-8 before the XML parser sees them, so an encoding named in the
    // XML declaration has no effect and definition files must be UTF-8.
    if (!document.setContent(QString::fromUtf8(bytes), &xmlError, &errorLine, &errorColumn)) {
        // An empty file has no XML to be broken; anything else is told where the XML parser stopped.
        if (bytes.trimmed().isEmpty())
            ReportError(tr("Invalid file: root tag missing."));
        else
            ReportError(tr("Invalid file: the XML is broken at line %1, column %2: %3.")
                            .arg(QString::number(errorLine), QString::number(errorColumn), xmlError));
        return;
    }
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("OrbelleFile")) {
        ReportError(tr("Invalid file: root tag missing."));
        return;
    }
    // Compared as text, so "1" or "1.00" is refused as well. Nothing of the file has been entered
    // at this point, which makes a refusal here leave the tables as they were.
    if (root.attribute(QStringLiteral("version")) != QLatin1String("1.0")) {
        ReportError(tr("Incompatible version."));
        return;
    }

    for (QDomElement section = root.firstChildElement(); !section.isNull(); section = section.nextSiblingElement()) {
        const QString tag = section.tagName();
        if (tag == QLatin1String("DaliCommands")) {
            const QString type = section.attribute(QStringLiteral("type"));
            // A missing or unknown type counts as plain DALI and is not reported, in contrast to
            // the type of an icon mapping section below.
            const int standard = type == QLatin1String("103")   ? Standard::Dali103
                                 : type == QLatin1String("105") ? Standard::Dali105
                                                                : Standard::Dali;
            ReadDaliCommands(section, standard);
        } else if (tag == QLatin1String("EDaliCommands")) {
            // eDALI definitions are not read: the section ends its file.
            return;
        } else if (tag == QLatin1String("CustomCommands")) {
            ReadCustomCommands(section);
        } else if (tag == QLatin1String("DaliSequences") || tag == QLatin1String("EDaliSequences")) {
            // Sequences carry nothing the decoder uses.
        } else if (tag == QLatin1String("IconMappings")) {
            const QString type = section.attribute(QStringLiteral("type"));
            if (type == QLatin1String("dali")) {
                // Without a readable deviceType the argument is -1, which sends the mappings to
                // the general DALI table.
                ParseIconMappings(section, 0, IntAttribute(section, QStringLiteral("deviceType"), -1));
            } else if (type == QLatin1String("edali")) {
                const QString classText = section.attribute(QStringLiteral("class"));
                bool ok = false;
                int classNumber = classText.toInt(&ok);
                if (!ok)
                    classNumber = classText == QLatin1String("all") ? 15 : 0;
                // A number outside the range is reported here, whereas EDaliClass turns the same
                // number in a command group into 15. Words are treated alike in both places: "all"
                // is 15, others are 0.
                if (classNumber < 0 || classNumber > 15)
                    ReportError(tr("Class %1 of <IconMappings> does not fit a class number.").arg(classText));
                else
                    ParseIconMappings(section, 1, classNumber);
            } else if (type == QLatin1String("103")) {
                const QString nameSpace = section.attribute(QStringLiteral("namespace"));
                // "event" gives the icons of the event definitions
                ParseIconMappings(section, 2,
                                  nameSpace == QLatin1String("event")      ? 3
                                  : nameSpace == QLatin1String("feature")  ? 2
                                  : nameSpace == QLatin1String("instance") ? 1
                                                                           : 0);
            } else if (type == QLatin1String("105")) {
                ParseIconMappings(section, 3, 0);
            } else {
                ReportError(tr("Unexpected mapping type %1.").arg(type));
            }
        } else if (tag == QLatin1String("MemoryBanks")) {
            ParseMemoryBanks(section);
        } else {
            ReportError(tr("Unexpected tag: <%1>").arg(tag));
        }
    }
}

void DaliParser::ReadDaliCommands(const QDomElement& element, int standard)
{
    for (QDomElement group = element.firstChildElement(QStringLiteral("CommandGroup")); !group.isNull();
         group = group.nextSiblingElement(QStringLiteral("CommandGroup")))
        ReadGroup(group, standard);
    // Read after the groups wherever they stand in the section. ReadEvents takes no standard:
    // events go to the same DALI-103 table whichever type the section has.
    for (QDomElement events = element.firstChildElement(QStringLiteral("Events")); !events.isNull();
         events = events.nextSiblingElement(QStringLiteral("Events")))
        ReadEvents(events);
}

void DaliParser::ReadGroup(const QDomElement& element, int standard)
{
    auto group = std::make_unique<CommandGroup>();
    group->name = element.attribute(QStringLiteral("name"));
    group->shortName = element.attribute(QStringLiteral("shortName"));
    group->type = element.hasAttribute(QStringLiteral("type"))
                      ? CommandTypeFromText(element.attribute(QStringLiteral("type")))
                      : Unknown;
    group->address = element.attribute(QStringLiteral("address"));
    group->command = element.attribute(QStringLiteral("command"));
    // DALI-103 files write this as "instance", the others as "class". The field is shared, and its
    // meaning depends on the standard of the records that refer to the group.
    group->classOrInstance = element.attribute(standard == Standard::Dali103 ? QStringLiteral("instance")
                                                                             : QStringLiteral("class"));
    group->description = element.attribute(QStringLiteral("description"));
    // Three cases are kept apart: no attribute gives -1, meaning no device type, a readable number
    // gives itself, and an unreadable text gives 0, which is a device type of its own. Any
    // negative number acts like -1, because TableFor asks for 0 or more.
    group->deviceType = element.hasAttribute(QStringLiteral("deviceType"))
                            ? IntAttribute(element, QStringLiteral("deviceType"), 0)
                            : -1;
    group->instanceType = IntAttribute(element, QStringLiteral("instanceType"), 0);
    group->op2 = element.attribute(QStringLiteral("op2"));
    group->op3 = element.attribute(QStringLiteral("op3"));
    // TableFor narrows the device type to one byte when it creates a table, so 256 would end up
    // among the commands of type 0. Returning here drops the group with all its commands.
    if (group->deviceType > 255) {
        ReportError(tr("Device type %1 of <CommandGroup> %2 does not fit a device type.")
                        .arg(group->deviceType)
                        .arg(group->name));
        return;
    }
    // The plain pointer is taken before the move. Moving the owner into the list leaves the group
    // at its address, so the records may keep the pointer.
    CommandGroup* kept = group.get();
    groups.push_back(std::move(group));
    for (QDomElement dc = element.firstChildElement(QStringLiteral("dc")); !dc.isNull();
         dc = dc.nextSiblingElement(QStringLiteral("dc")))
        ReadCommand(dc, kept, standard);
}

// Turns one definition into one record, or into one per number when it covers a range. Whatever
// the definition leaves open comes from its group. All checks run before the first record is
// entered, so a refused definition leaves no part of its range in the tables.
void DaliParser::ReadCommand(const QDomElement& dc, CommandGroup* group, int standard)
{
    // Used for the byte patterns, where an empty attribute counts as missing and the group's text
    // applies. The instance, type and i attributes below test for presence instead, so an empty
    // one there does override the inherited value.
    const auto attributeOr = [&dc](const QString& name, const QString& fallback) {
        const QString value = dc.attribute(name);
        return value.isEmpty() ? fallback : value;
    };
    const QString name = dc.attribute(QStringLiteral("name")).simplified();
    const QString name2 = dc.attribute(QStringLiteral("name2")).simplified();
    const QString formatName = dc.attribute(QStringLiteral("formatName")).simplified();
    const QString formatName2 = dc.attribute(QStringLiteral("formatName2")).simplified();
    const QString a = attributeOr(QStringLiteral("a"), group->address);
    const QString c = attributeOr(QStringLiteral("c"), group->command);
    const QString op2 = attributeOr(QStringLiteral("op2"), group->op2);
    const QString op3 = attributeOr(QStringLiteral("op3"), group->op3);
    const QString i = dc.hasAttribute(QStringLiteral("i")) ? dc.attribute(QStringLiteral("i")) : c;
    const int type = dc.hasAttribute(QStringLiteral("type"))
                         ? CommandTypeFromText(dc.attribute(QStringLiteral("type")))
                         : group->type;
    const QString instance = dc.hasAttribute(QStringLiteral("instance")) ? dc.attribute(QStringLiteral("instance"))
                                                                         : group->classOrInstance;
    int instanceType = IntAttribute(dc, QStringLiteral("instanceType"), 0);
    // An explicit 0 cannot be told from a missing attribute and takes the group's instance type
    // too.
    if (instanceType == 0)
        instanceType = group->instanceType;

    // Reserved numbers get no record and no index cell. Leaving before the pattern checks also
    // keeps them from being reported.
    if (name.startsWith(QLatin1String("Reserved"), Qt::CaseInsensitive))
        return;

    const QString shownName = name.isEmpty() ? formatName : name;
    for (const QString& pattern : {a, c, op2, op3}) {
        if (pattern.size() > maxBytePatternLength) {
            ReportError(tr("Pattern '%1' of <dc> %2 is longer than %3 characters.")
                            .arg(pattern, shownName)
                            .arg(maxBytePatternLength));
            return;
        }
    }

    // Range variables param1, param2, ... with their counts.
    QList<int> variableCounts;
    // Counting stops at the first gap: with param1 and param3 present, only param1 is seen. Of the
    // counts, the first one alone sets the size of a range below.
    for (int n = 1; dc.hasAttribute(QStringLiteral("param%1").arg(n)); ++n)
        variableCounts.append(IntAttribute(dc, QStringLiteral("param%1Count").arg(n), 0));
    const bool hasVariables = !variableCounts.isEmpty();

    qint64 base = 0;
    qint64 last = 0;
    // A plus sign separates the first number from the variable. With c as "16+param1" and
    // param1Count as 16, base is 16 and last is 16 + 16 - 1 = 31. When the plus sign is in i
    // instead, VariableMaximum gives the distance from base to last. Without variables the
    // definition stands for one number.
    if (hasVariables && c.contains(QLatin1Char('+'))) {
        base = LeadingNumber(c.section(QLatin1Char('+'), 0, 0));
        last = base + variableCounts.first() - 1;
    } else if (hasVariables && i.contains(QLatin1Char('+'))) {
        base = LeadingNumber(i.section(QLatin1Char('+'), 0, 0));
        last = base + VariableMaximum(c, i.section(QLatin1Char('+'), 1));
    } else {
        base = last = LeadingNumber(i);
    }
    // last is tested only when it is not below base. A count of 0 gives last = base - 1, an empty
    // range: it passes both checks and the loop at the end enters nothing. The message names
    // whichever of the two numbers is out of range.
    if (base < 0 || base > maxCommandNumber || (last >= base && last > maxCommandNumber)) {
        ReportError(tr("Number %1 of <dc> %2 does not fit the command index.")
                        .arg(base < 0 || base > maxCommandNumber ? base : last)
                        .arg(shownName));
        return;
    }
    if (last - base + 1 > maxRangeSize) {
        ReportError(tr("Range of <dc> %1 holds %2 numbers, more than %3.")
                        .arg(shownName)
                        .arg(last - base + 1)
                        .arg(maxRangeSize));
        return;
    }

    // Byte elements: the first of each name.
    struct ElementSpec
    {
        const char* tag;
        QString defaultPattern;
        BytePattern* pattern = nullptr;
    };
    // The assignments after the loop read this array by position, so an entry and its index must
    // change together. The default patterns are the definition's own attributes, not the values
    // inherited from the group. The dtr and bwf elements have none, so ReadBytePattern ends at "0"
    // when they give no pattern themselves.
    ElementSpec elements[] = {
        {"commandbyte", dc.attribute(QStringLiteral("c"))}, {"addressbyte", dc.attribute(QStringLiteral("a"))},
        {"op2byte", dc.attribute(QStringLiteral("op2"))},   {"op3byte", dc.attribute(QStringLiteral("op3"))},
        {"dtr", QString()},                                 {"dtr1", QString()},
        {"dtr2", QString()},                                {"bwf", QString()},
    };
    for (ElementSpec& spec : elements) {
        const QDomElement element = dc.firstChildElement(QLatin1String(spec.tag));
        if (element.isNull())
            continue;
        // Patterns accepted in earlier rounds already sit in their owning lists, so the early
        // return below loses no memory.
        spec.pattern = ReadBytePattern(element, spec.defaultPattern, 8, maxBytePatternLength);
        if (!spec.pattern) {
            ReportError(tr("Pattern of <%1> in <dc> %2 is longer than %3 characters.")
                            .arg(QLatin1String(spec.tag), shownName)
                            .arg(maxBytePatternLength));
            return;
        }
    }
    BytePattern* commandPattern = elements[0].pattern;
    BytePattern* addressPattern = elements[1].pattern;
    BytePattern* op2Pattern = elements[2].pattern;
    BytePattern* op3Pattern = elements[3].pattern;
    BytePattern* dtrPattern = elements[4].pattern;
    BytePattern* dtr1Pattern = elements[5].pattern;
    BytePattern* dtr2Pattern = elements[6].pattern;
    BytePattern* answerPattern = elements[7].pattern;

    QString params = dc.attribute(QStringLiteral("params"));
    if (params.isEmpty()) {
        // Only a definition with exactly one of these elements gets a default: with several the choice
        // would be a guess.
        const int present = int(dtr2Pattern != nullptr) + int(dtr1Pattern != nullptr) + int(dtrPattern != nullptr) +
                            int(op3Pattern != nullptr) + int(op2Pattern != nullptr) +
                            int(addressPattern != nullptr) + int(commandPattern != nullptr);
        if (present == 1) {
            // The branch without a test at the end is reached only for op3: exactly one pointer is
            // set, and the others have been ruled out by then.
            if (dtr2Pattern)
                params = QStringLiteral("DTR2");
            else if (dtr1Pattern)
                params = QStringLiteral("DTR1");
            else if (dtrPattern)
                params = QStringLiteral("DTR0");
            else if (addressPattern)
                params = addressPattern->DisplayName();
            else if (commandPattern)
                params = commandPattern->DisplayName();
            else if (op2Pattern)
                params = op2Pattern->DisplayName();
            else
                params = op3Pattern->DisplayName();
        }
    }
    const QString description = DescriptionText(dc);

    // For a DALI-103 range each record carries its own number as command text. Elsewhere the
    // records of a range share the text c and differ in their number, so base is handed along for
    // EnterCommand to work out the position of each within the range.
    for (qint64 n = base; n <= last; ++n) {
        const QString commandText = (standard == Standard::Dali103 && hasVariables) ? QString::number(n) : c;
        const DaliCommand record(name, name2, formatName, formatName2, a, commandText, int(n), instance,
                                 instanceType, description, group, type, int(base), standard, answerPattern,
                                 dtrPattern, dtr1Pattern, dtr2Pattern, commandPattern, addressPattern, op2Pattern,
                                 op3Pattern, params, op2, op3);
        EnterCommand(record, int(base));
    }
}

// Stores a copy of the record in the table of its standard. DALI-105 and DALI-103 records are
// found by their key alone; for the others the index is filled too, which leads from a command
// byte and an address byte to the command number.
void DaliParser::EnterCommand(const DaliCommand& record, int base)
{
    if (record.standard == Standard::Dali105) {
        daliFwTable->commands.insert(record.Key(), record);
        return;
    }
    if (record.standard == Standard::Dali103) {
        CommandTable& table = *dali2Tables[record.Namespace()];
        // The DTR setters point at the stored copy, not at the record passed in. Inserting other
        // keys into a QMap does not move its entries, and inserting the same key again assigns in
        // place, so the pointer holds while the entry stays and the map is not detached from a
        // shared copy.
        const DaliCommand* entered = &table.commands.insert(record.Key(), record).value();
        // Address and instance are compared as texts, so the definition has to write them in
        // decimal for the setter to be recognised. Address 193 serves three setters told apart by
        // instance; 199 and 201 need no instance.
        if (record.address == QLatin1String("193")) {
            if (record.instance == QLatin1String("48"))
                dtrSetters[Dali2Dtr0] = entered;
            else if (record.instance == QLatin1String("49"))
                dtrSetters[Dali2Dtr1] = entered;
            else if (record.instance == QLatin1String("50"))
                dtrSetters[Dali2Dtr2] = entered;
        } else if (record.address == QLatin1String("199")) {
            dtrSetters[Dali2Dtr1Dtr0] = entered;
        } else if (record.address == QLatin1String("201")) {
            dtrSetters[Dali2Dtr2Dtr1] = entered;
        }
        return;
    }

    // Creates the table of a device type on its first command. That is also what later lets
    // ParseIconMappings find a table for this type.
    CommandTable& table = *TableFor(&record, true);
    const quint16 key = quint16(record.number);
    if (record.address == allAddressesCommand) {
        table.commands.insert(key, record);
        // The index needs the real command byte, while the key is the command number. A decimal
        // text is the byte itself. Otherwise the position within the range is put in for X: with
        // base 16 and number 19 the value handed to ApplyVariable is 3.
        const quint8 commandByte = IsDecimalText(record.command)
                                       ? quint8(record.command.toUInt())
                                       : ApplyVariable(record.command, QStringLiteral("X"), quint32(record.number - base));
        FillAllAddresses(table, key, commandByte, false);
    } else if (record.address == allAddressesDapc) {
        (record.standard == Standard::EDali ? eDaliDapc : daliDapc) = record;
        // With a direct arc power level the second byte is the level, so all 256 values lead to
        // the same key.
        for (int commandByte = 0; commandByte < 256; ++commandByte)
            FillAllAddresses(table, key, quint8(commandByte), true);
    } else {
        const DaliCommand* entered = &table.commands.insert(key, record).value();
        // The device type is not looked at here, only the standard, and these numbers are the
        // command numbers of the definition, not bytes of the frame.
        if (record.standard == Standard::Dali) {
            if (record.number == 257)
                dtrSetters[DaliDtr0] = entered;
            else if (record.number == 273)
                dtrSetters[DaliDtr1] = entered;
            else if (record.number == 274)
                dtrSetters[DaliDtr2] = entered;
        }
        // Cells are overwritten without a check, so where two definitions cover the same pair of
        // bytes, the one entered last is found.
        FillPatterns(table, record.address, record.command, key);
    }
}

// Points one command byte at a command for every address form: 64 short addresses, 16 groups and
// the two broadcasts, 82 cells in all. A direct arc power definition calls this 256 times and so
// sets 20992 cells. The flag dapc is passed to AddressByte, so the two kinds of frame use
// different address bytes.
void DaliParser::FillAllAddresses(CommandTable& table, quint16 key, quint8 commandByte, bool dapc)
{
    for (int address = 0; address < 64; ++address)
        table.index.SetCell(commandByte, AddressByte(AddressByte::ShortAddress, quint8(address), dapc).value, key);
    for (int group = 0; group < 16; ++group)
        table.index.SetCell(commandByte, AddressByte(AddressByte::Group, quint8(group), dapc).value, key);
    table.index.SetCell(commandByte, AddressByte(AddressByte::Broadcast, 0, dapc).value, key);
    table.index.SetCell(commandByte, AddressByte(AddressByte::BroadcastUnaddressed, 0, dapc).value, key);
}

// Fills each pairing of the two expanded patterns: 2 address bytes and 16 command bytes set 32
// cells. If either pattern expands to nothing, no cell changes.
void DaliParser::FillPatterns(CommandTable& table, const QString& address, const QString& command, quint16 key)
{
    const QList<quint8> addressBytes = ExpandPattern(address);
    const QList<quint8> commandBytes = ExpandPattern(command);
    for (quint8 addressByte : addressBytes) {
        for (quint8 commandByte : commandBytes)
            table.index.SetCell(commandByte, addressByte, key);
    }
}

void DaliParser::ReadEvents(const QDomElement& element)
{
    // Events have no group element in the file, so one is made up for each section to give their
    // records a name and a type. It stays in the list even if every event of the section is
    // refused.
    auto group = std::make_unique<CommandGroup>();
    group->name = group->shortName = QStringLiteral("Events");
    group->type = Event;
    CommandGroup* kept = group.get();
    groups.push_back(std::move(group));

    CommandTable* table = dali2Tables[3].get();
    for (QDomElement event = element.firstChildElement(QStringLiteral("event")); !event.isNull();
         event = event.nextSiblingElement(QStringLiteral("event"))) {
        const QString name = event.attribute(QStringLiteral("name"));
        const int instanceType = IntAttribute(event, QStringLiteral("instanceType"), 0);
        // The limit also guards namedEventTypes further down, which is indexed by the instance
        // type.
        if (instanceType < 0 || instanceType > 255) {
            ReportError(tr("Instance type %1 of <event> %2 does not fit an event key.").arg(instanceType).arg(name));
            continue;
        }
        // eventInfo names the event for one value of the 10-bit event information of its instance type
        int eventInfo = -1;
        // A missing attribute leaves -1, and the event then stands for its instance type as a
        // whole. An attribute that is present but unreadable becomes -1 too and is refused by the
        // range test. An event for a single value also needs an instance type other than 0.
        if (event.hasAttribute(QStringLiteral("eventInfo"))) {
            eventInfo = IntAttribute(event, QStringLiteral("eventInfo"), -1);
            if (eventInfo < 0 || eventInfo > 0x3FF || instanceType == 0) {
                ReportError(tr("Event information %1 of <event> %2 does not fit an event of an instance type.")
                                .arg(event.attribute(QStringLiteral("eventInfo")), name));
                continue;
            }
        }
        BytePattern* info = nullptr;
        const QDomElement infoElement = event.firstChildElement(QStringLiteral("info"));
        if (!infoElement.isNull()) {
            info = ReadBytePattern(infoElement, QString(), 16, maxInfoPatternLength);
            if (!info) {
                ReportError(tr("Pattern of <info> in <event> %1 is longer than %2 characters.")
                                .arg(name)
                                .arg(maxInfoPatternLength));
                continue;
            }
        }
        DaliCommand record(name, DescriptionText(event), kept, info, instanceType);
        // The map stores a copy, so this field and the table must be set before the insert;
        // changes to the record afterwards would not reach the tables.
        record.eventInfo = eventInfo;
        // Marks the instance types that have at least one event for a single value.
        if (eventInfo >= 0)
            namedEventTypes.set(size_t(instanceType));
        record.table = table;
        table->commands.insert(record.Key(), record);
    }
}

void DaliParser::ReadCustomCommands(const QDomElement& element)
{
    for (QDomElement command = element.firstChildElement(QStringLiteral("CustomCommand")); !command.isNull();
         command = command.nextSiblingElement(QStringLiteral("CustomCommand"))) {
        const QString name = command.attribute(QStringLiteral("name"));
        const QDomElement definition = command.firstChildElement(QStringLiteral("definition"));
        if (definition.isNull()) {
            ReportError(tr("Custom command with name %1, but no <definition> element.").arg(name));
            continue;
        }
        BytePattern* pattern = ReadBytePattern(definition, QString(), 64, maxCustomPatternLength);
        if (!pattern) {
            ReportError(tr("Pattern of <definition> in custom command %1 is longer than %2 characters.")
                            .arg(name)
                            .arg(maxCustomPatternLength));
            continue;
        }
        // The length of the pattern text is the key, so there is one custom command for each
        // length and the first one read keeps its place. The pattern of a refused duplicate stays
        // in customPatterns, which owns it, and no command refers to it.
        const int length = pattern->pattern.size();
        if (customCommands.contains(length)) {
            ReportError(tr("Custom command %1 is defined with length %2, but another custom command with that "
                           "length is already defined.")
                            .arg(name)
                            .arg(length));
            continue;
        }
        CustomCommand custom;
        custom.name = name;
        custom.definition = pattern;
        customCommands.insert(length, custom);
    }
}

// Builds the pattern of one element and returns a plain pointer to it; one of the pattern lists
// keeps ownership. valueBits sets how many bits the parameter values keep and helps to choose the
// list: 16 for event information, 64 for custom commands, 8 for the byte elements. Null means the
// pattern text was too long, and the caller has to report that.
BytePattern* DaliParser::ReadBytePattern(const QDomElement& element, const QString& defaultPattern, int valueBits,
                                         int maxLength)
{
    QList<Parameter*> elementParameters;
    for (QDomElement param = element.firstChildElement(QStringLiteral("param")); !param.isNull();
         param = param.nextSiblingElement(QStringLiteral("param")))
        elementParameters.append(ReadParameter(param, valueBits));

    QString pattern = element.attribute(QStringLiteral("v"));
    if (pattern.isEmpty())
        pattern = element.attribute(QStringLiteral("pattern"));
    // The sources are tried in order: v, pattern, the var of a sole parameter, the default of the
    // caller, and at last "0". With two or more parameters none of their var texts is taken, since
    // one alone would not describe the whole byte.
    if (pattern.isEmpty()) {
        if (elementParameters.size() == 1)
            pattern = elementParameters.first()->var;
        if (pattern.isEmpty())
            pattern = defaultPattern;
        if (pattern.isEmpty())
            pattern = QStringLiteral("0");
    }
    // Applies to the default and to a parameter's var too, as the text is complete by now. The
    // parameters read above remain owned by the parser when this returns null.
    if (pattern.size() > maxLength)
        return nullptr;

    auto bytePattern = std::make_unique<BytePattern>();
    bytePattern->pattern = pattern;
    bytePattern->name = element.attribute(QStringLiteral("name"));
    bytePattern->parameters = elementParameters;
    BytePattern* kept = bytePattern.get();
    // The tag decides among the 8-bit lists. The prefix "dtr" covers dtr, dtr1 and dtr2; command,
    // address, op2 and op3 elements share commandPatterns.
    auto& list = valueBits == 16 ? eventInfoPatterns
                 : valueBits == 64
                     ? customPatterns
                     : (element.tagName() == QLatin1String("bwf")
                            ? answerPatterns
                            : (element.tagName().startsWith(QLatin1String("dtr")) ? dtrPatterns : commandPatterns));
    list.push_back(std::move(bytePattern));
    return kept;
}

Parameter* DaliParser::ReadParameter(const QDomElement& element, int valueBits)
{
    // Shifting a 64-bit number by 64 is undefined in C++, so the full width has its own case. For
    // 8 bits the mask is 256 - 1 = 0xFF.
    const quint64 mask = valueBits >= 64 ? ~quint64(0) : ((quint64(1) << valueBits) - 1);
    auto parameter = std::make_unique<Parameter>();
    parameter->name = element.attribute(QStringLiteral("name"));
    parameter->var = element.attribute(QStringLiteral("var"));

    // Adds one named value and tells whether it was usable. The word "no" stands for a missing
    // answer; it is stored as 0 with noAnswer set, so that flag must be checked before the value
    // is compared. Numbers are cut to the mask: 300 in an 8-bit element is stored as 44.
    const auto addValue = [&](const QString& valueText, const QString& valueName) {
        const bool noAnswer = valueText == QLatin1String("no");
        if ((!noAnswer && !IsDecimalText(valueText)) || valueName.isEmpty())
            return false;
        auto value = std::make_unique<ParameterValue>();
        value->value = noAnswer ? 0 : (valueText.toULongLong() & mask);
        value->name = valueName;
        value->noAnswer = noAnswer;
        // The parameter keeps a plain pointer, which has to be taken before the move hands the
        // value to its owning list.
        parameter->values.append(value.get());
        parameterValues.push_back(std::move(value));
        return true;
    };
    // The two notations treat a bad value differently. The numbered attributes end at the first
    // one that is missing or unusable, since that is how the end of the list is found; among child
    // elements a bad one is skipped and the rest are still read. When value1 is present, the child
    // elements are ignored.
    if (element.hasAttribute(QStringLiteral("value1"))) {
        for (int n = 1; n <= 255; ++n) {
            if (!addValue(element.attribute(QStringLiteral("value%1").arg(n)),
                          element.attribute(QStringLiteral("valueName%1").arg(n))))
                break;
        }
    } else {
        for (QDomElement value = element.firstChildElement(QStringLiteral("value")); !value.isNull();
             value = value.nextSiblingElement(QStringLiteral("value")))
            addValue(value.attribute(QStringLiteral("value")), value.attribute(QStringLiteral("name")));
    }
    Parameter* kept = parameter.get();
    parameters.push_back(std::move(parameter));
    return kept;
}

// Without create, an unknown device type gives the general DALI table, so the caller gets a usable
// table but cannot tell which one. DeviceTypeTable answers null in that case.
CommandTable& DaliParser::DeviceTypeTableFor(quint8 deviceType, bool create)
{
    auto found = deviceTypeTables.find(deviceType);
    if (found == deviceTypeTables.end()) {
        if (!create)
            return *daliTable;
        found = deviceTypeTables.emplace(deviceType, std::make_unique<CommandTable>()).first;
    }
    return *found->second;
}

CommandTable* DaliParser::TableFor(const DaliCommand* definition, bool create)
{
    // The cast is allowed because this overload is called on a parser that is not const.
    if (!create)
        return const_cast<CommandTable*>(static_cast<const DaliParser*>(this)->TableFor(definition));
    if (definition && definition->standard == Standard::Dali105)
        return daliFwTable.get();
    if (definition && definition->standard == Standard::Dali103)
        return dali2Tables[definition->Namespace()].get();
    if (definition && definition->standard == Standard::EDali)
        return eDaliTables[EDaliClass(definition->group)].get();
    // While loading, the table follows from the group alone, since the command is not in it yet.
    // The const overload also looks whether the number is there. The narrowing to one byte relies
    // on ReadGroup having refused device types above 255.
    if (definition && definition->group && definition->group->deviceType >= 0)
        return &DeviceTypeTableFor(quint8(definition->group->deviceType), true);
    return daliTable.get();
}

const CommandTable* DaliParser::TableFor(const DaliCommand* definition) const
{
    if (!definition)
        return daliTable.get();
    if (definition->standard == Standard::Dali105)
        return daliFwTable.get();
    if (definition->standard == Standard::Dali103)
        return dali2Tables[definition->Namespace()].get();
    if (definition->standard == Standard::EDali)
        return eDaliTables[EDaliClass(definition->group)].get();
    if (definition->group && definition->group->deviceType >= 0 && definition->group->deviceType <= 255) {
        const auto found = deviceTypeTables.find(quint8(definition->group->deviceType));
        // A device type table answers only for the numbers it holds. A definition whose number is
        // missing there is looked up in the general table, as is one whose device type has no
        // table.
        if (found != deviceTypeTables.end() && found->second->commands.contains(quint32(definition->number)))
            return found->second.get();
    }
    return daliTable.get();
}

const QMap<quint32, DaliCommand>* DaliParser::DeviceTypeCommands(quint8 deviceType) const
{
    const auto found = deviceTypeTables.find(deviceType);
    // Null tells that no command was defined for this type. The pointer leads into the parser's
    // own table and is not the caller's to delete.
    return found != deviceTypeTables.end() ? &found->second->commands : nullptr;
}

const DaliCommand* DaliParser::DtrSetter(int index) const
{
    // Null for an index out of range and also for a setter that no definition file has supplied,
    // so callers need the check even with a valid index.
    return (index >= 0 && index < DtrSetterCount) ? dtrSetters[size_t(index)] : nullptr;
}

const DaliCommand& DaliParser::DapcCommand(bool eDali) const
{
    // A reference to the member itself: if no file defined the command, this is the record as it
    // was constructed, not a null.
    return eDali ? eDaliDapc : daliDapc;
}

QList<quint8> DaliParser::DeviceTypes() const
{
    QList<quint8> types;
    for (const auto& table : deviceTypeTables)
        types.append(table.first);
    return types;
}

const CommandTable* DaliParser::DeviceTypeTable(quint8 deviceType) const
{
    const auto found = deviceTypeTables.find(deviceType);
    return found != deviceTypeTables.end() ? found->second.get() : nullptr;
}

// Several banks may share a number, as ParseMemoryBanks does not look for duplicates; all of them
// come back, in the order they were read.
QList<const MemoryBank*> DaliParser::MemoryBanks(int number) const
{
    QList<const MemoryBank*> banks;
    for (const auto& bank : memoryBanks) {
        if (bank->number == number)
            banks.append(bank.get());
    }
    return banks;
}

void DaliParser::ParseMemoryBanks(const QDomElement& element)
{
    for (QDomElement bankElement = element.firstChildElement(QStringLiteral("MemoryBank")); !bankElement.isNull();
         bankElement = bankElement.nextSiblingElement(QStringLiteral("MemoryBank"))) {
        auto bank = std::make_unique<MemoryBank>();
        bank->number = IntAttribute(bankElement, QStringLiteral("number"), 0);
        bank->type = bankElement.attribute(QStringLiteral("type")) == QLatin1String("dali2") ? MemoryBank::Dali2
                                                                                           : MemoryBank::Dali;
        bank->name = bankElement.hasAttribute(QStringLiteral("name"))
                         ? bankElement.attribute(QStringLiteral("name"))
                         : tr("Custom Memory Bank %1").arg(bank->number);
        for (QDomElement valueElement = bankElement.firstChildElement(QStringLiteral("Value"));
             !valueElement.isNull(); valueElement = valueElement.nextSiblingElement(QStringLiteral("Value"))) {
            auto value = std::make_unique<MemoryBankValueDefinition>();
            bool ok = false;
            // Locations are hexadecimal and lengths decimal: at "1A" is location 26. An unreadable
            // location becomes 0, whereas an unreadable length turns into 0 and is refused by the
            // check below.
            value->at = valueElement.attribute(QStringLiteral("at")).toInt(&ok, 16);
            if (!ok)
                value->at = 0;
            value->length = valueElement.attribute(QStringLiteral("length"), QStringLiteral("1")).toInt();
            // The sum is formed in 64 bits so that two large numbers cannot wrap around into the
            // valid range. Location FE with length 2 ends at 254 + 2 = 256 and fits; with length 3
            // it is refused. A refused value is left out, and its bank is kept with the others.
            if (value->at < 0 || value->length < 1 || qint64(value->at) + value->length > memoryBankSize) {
                ReportError(tr("Value at %1 with length %2 of <MemoryBank> %3 does not fit the %4 locations of a "
                               "memory bank.")
                                .arg(valueElement.attribute(QStringLiteral("at")),
                                     valueElement.attribute(QStringLiteral("length"), QStringLiteral("1")),
                                     bankElement.attribute(QStringLiteral("number")))
                                .arg(memoryBankSize));
                continue;
            }
            value->type = WordIndex(valueElement.attribute(QStringLiteral("type")), memoryValueTypes,
                                    MemoryBankValueDefinition::Number);
            value->description = valueElement.attribute(QStringLiteral("description"));
            value->defaultValue = valueElement.attribute(QStringLiteral("default"));
            value->memory = WordIndex(valueElement.attribute(QStringLiteral("memory")), memoryKinds,
                                      MemoryBankValueDefinition::Rom);
            // The bank refers to the value while memoryBankValues owns it, so a bank does not
            // delete its values.
            bank->values.append(value.get());
            memoryBankValues.push_back(std::move(value));
        }
        memoryBanks.push_back(std::move(bank));
    }
}

QString DaliParser::IconPath(const QString& iconName)
{
    return QStringLiteral(":/Entries/%1").arg(iconName);
}

// Enters the mappings of one section into the table chosen by kind: 0 for DALI with a device type,
// 1 for eDALI with a class, 2 for DALI-103 with a namespace index, 3 for DALI-105, where the
// argument is not used. A mapping goes by number, by number range, or else by name and, for the
// last two kinds, by byte values as well.
void DaliParser::ParseIconMappings(const QDomElement& element, int kind, int argument)
{
    CommandTable* table = nullptr;
    switch (kind) {
    case 0:
        // A device type without commands so far has no table, so its mappings go into the general
        // one. There they replace earlier mappings with the same number.
        table = (argument >= 0 && argument <= 255) ? &DeviceTypeTableFor(quint8(argument), false) : daliTable.get();
        break;
    case 1:
        table = eDaliTables[size_t(argument & 0x0F)].get();
        break;
    case 2:
        table = dali2Tables[size_t(qBound(0, argument, 3))].get();
        break;
    default:
        table = daliFwTable.get();
        break;
    }

    const bool haveGui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    for (QDomElement map = element.firstChildElement(QStringLiteral("map")); !map.isNull();
         map = map.nextSiblingElement(QStringLiteral("map"))) {
        IconMapping mapping;
        mapping.path = IconPath(map.attribute(QStringLiteral("icon")));
        // Pixmaps need a GUI application; without one (command-line tools) only the paths are kept.
        if (haveGui)
            mapping.icon = IconProvider::Instance().Pixmap(mapping.path);

        const QString i = map.attribute(QStringLiteral("i"));
        const QString iBegin = map.attribute(QStringLiteral("iBegin"));
        // The number wins over a range, and either one keeps the mapping from being entered by
        // name or bytes.
        if (IsDecimalText(i)) {
            // Five digits are enough for 65535, and the length test catches texts so long that
            // toUInt would give 0 for them.
            if (i.size() > 5 || i.toUInt() > 0xFFFF) {
                ReportError(tr("Number %1 of <map> does not fit the command numbers.").arg(i));
                continue;
            }
            mapping.begin = mapping.end = int(i.toUInt());
            table->iconsByNumber.insert(quint16(mapping.begin), mapping);
        } else if (IsDecimalText(iBegin)) {
            const QString iEnd = map.attribute(QStringLiteral("iEnd"));
            if (!IsDecimalText(iEnd)) {
                ReportError(tr("<map> tag contains iBegin, but missing iEnd."));
                continue;
            }
            if (iBegin.size() > 5 || iEnd.size() > 5 || iBegin.toUInt() > 0xFFFF || iEnd.toUInt() > 0xFFFF) {
                ReportError(tr("Numbers %1 to %2 of <map> do not fit the command numbers.").arg(iBegin, iEnd));
                continue;
            }
            mapping.begin = int(iBegin.toUInt());
            mapping.end = int(iEnd.toUInt());
            // An end below the begin gives a count of 0 or less, which passes; the loop then
            // inserts nothing and no error is reported.
            if (mapping.end - mapping.begin + 1 > maxRangeSize) {
                ReportError(tr("Range %1 to %2 of <map> holds %3 numbers, more than %4.")
                                .arg(iBegin, iEnd)
                                .arg(mapping.end - mapping.begin + 1)
                                .arg(maxRangeSize));
                continue;
            }
            // Each number gets its own copy, and every copy carries the begin and end of the whole
            // range. Later mappings replace earlier ones number by number.
            for (int number = mapping.begin; number <= mapping.end; ++number)
                table->iconsByNumber.insert(quint16(number), mapping);
        } else {
            if (kind == 2 || kind == 3) {
                bool fits = true;
                const QList<int> as = ReadRange(map, QStringLiteral("a"), &fits);
                const QList<int> cs = ReadRange(map, QStringLiteral("c"), &fits);
                const QList<int> thirds = ReadRange(map, kind == 2 ? QStringLiteral("n") : QStringLiteral("op2"), &fits);
                // DALI-103 mappings have no fourth byte; the single -1 lets the innermost loop run
                // once for them.
                const QList<int> op3s = kind == 3 ? ReadRange(map, QStringLiteral("op3"), &fits) : QList<int>{-1};
                if (!fits) {
                    ReportError(tr("A byte value of <map> %1 does not fit a byte.")
                                    .arg(map.attribute(QStringLiteral("icon"))));
                    continue;
                }
                // The first factor is widened before multiplying, since four full ranges give 256
                // to the fourth power, more than 32 bits hold. Sixteen values of a with 256 of c
                // make 4096 and are accepted; two values of a third byte double that to 8192,
                // which is refused.
                const qint64 combinations = qint64(as.size()) * cs.size() * thirds.size() * op3s.size();
                if (combinations > maxRangeMappings) {
                    ReportError(tr("The byte ranges of <map> %1 give %2 mappings, more than %3.")
                                    .arg(map.attribute(QStringLiteral("icon")))
                                    .arg(combinations)
                                    .arg(maxRangeMappings));
                    continue;
                }
                for (int a : as) {
                    for (int c : cs) {
                        for (int third : thirds) {
                            for (int op3 : op3s) {
                                // A fresh copy for each combination. It is taken before the name
                                // is set below, so the range mappings carry no name from the file.
                                IconMapping range = mapping;
                                range.a = a;
                                range.c = c;
                                (kind == 2 ? range.n : range.op2) = third;
                                range.op3 = op3;
                                table->rangeMappings.append(range);
                            }
                        }
                    }
                }
            }
            // Reached by byte mappings too, so one element can be found both by its bytes and by
            // its name.
            mapping.name = map.attribute(QStringLiteral("name"));
            table->iconsByName.insert(mapping.name, mapping);
        }
    }
}

void DaliParser::ResolveIconMappings()
{
    // The direct arc power record is not among the table's commands, so it is handed in separately
    // to get its icon as well; the same goes for eDALI below.
    daliTable->ResolveIconMappings({&daliDapc});
    for (auto& table : deviceTypeTables)
        table.second->ResolveIconMappings();
    for (auto& table : eDaliTables)
        table->ResolveIconMappings({&eDaliDapc});
    for (auto& table : dali2Tables)
        table->ResolveIconMappings();
    daliFwTable->ResolveIconMappings();
}

// DALI and eDALI icons are found by command number, the other standards by matching byte ranges.
// For DALI the general table is asked whatever device type the definition belongs to;
// DeviceTypeCommandIcon is the call that considers the type. The reference leads into the stored
// mapping or to the shared null pixmap.
const QPixmap& DaliParser::CommandIcon(const DaliCommand* definition) const
{
    if (!definition)
        return IconProvider::NullPixmap();
    switch (definition->standard) {
    case Standard::Dali:
        return DaliCommandIcon(definition->number);
    case Standard::EDali:
        return EDaliCommandIcon(definition->number, EDaliClass(definition->group));
    default: {
        const IconMapping* mapping = TableFor(definition)->RangeMappingFor(definition);
        return mapping ? mapping->icon : IconProvider::NullPixmap();
    }
    }
}

namespace {

// Returns a pointer so that a caller can tell a missing mapping from one with an empty pixmap and
// try another table.
const QPixmap* NumberIcon(const CommandTable& table, int number)
{
    const auto found = table.iconsByNumber.constFind(quint16(number));
    return found != table.iconsByNumber.constEnd() ? &found.value().icon : nullptr;
}

} // namespace

const QPixmap& DaliParser::DaliCommandIcon(int number) const
{
    const QPixmap* icon = NumberIcon(*daliTable, number);
    return icon ? *icon : IconProvider::NullPixmap();
}

const QPixmap& DaliParser::EDaliCommandIcon(int number, int classNumber) const
{
    // The mask keeps the index within the 16 class tables whatever number is passed in.
    const QPixmap* icon = NumberIcon(*eDaliTables[size_t(classNumber & 0x0F)], number);
    return icon ? *icon : IconProvider::NullPixmap();
}

// Asks the table of the device type first and then the general one. The second step also serves
// types without a table, whose mappings were entered in the general table while loading.
const QPixmap& DaliParser::DeviceTypeCommandIcon(int number, int deviceType) const
{
    if (deviceType >= 0 && deviceType <= 255) {
        if (const CommandTable* table = DeviceTypeTable(quint8(deviceType))) {
            if (const QPixmap* icon = NumberIcon(*table, number))
                return *icon;
        }
    }
    return DaliCommandIcon(number);
}
