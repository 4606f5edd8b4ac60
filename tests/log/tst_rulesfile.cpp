/*
 * Checks how rule trees are written to files and read back: the round trip through the model,
 * files of versions 1 to 3, the repair of impossible shapes, and the refusal of damaged, cut or
 * newer files. Many input files are composed field by field, with RawRule and FileBytes feeding
 * WriteFile, so that a mistake shared by the program's own reader and writer would still show.
 * Exported and imported files lie in one temporary folder, while stored rules go to the
 * application data location, which is switched to test mode once and emptied before each test.
 */
#include "log/DaliRuleDataStream.h"
#include "tests/FileSizeLimit.h"
#include "log/DaliRuleItemModel.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using C = DaliRuleConditions;

// Lets the enum be stored in a QVariant, which is how the test table of refusedFiles holds its
// failure column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(DaliRuleItemModel::ImportFailure)

namespace {

// One rule record written field by field in the layout of the given version, independent of the
// program's own writer.
struct RawRule {
    // The fixed-width types are part of the layout, as the stream operator chosen by a field's
    // type decides how many bytes it takes.
    qint32 kind = DaliRule::Default;
    QString name;
    bool active = true;
    bool inverted = false;
    // The ten condition numbers in stored order. Index 1 is the address type and index 2 the
    // address, as olderVersionsLoad uses them.
    qint32 numbers[10] = {0, 0, -1, 0, -1, 0, -1, 0, -1, 0};
    QList<qint32> lines;
    QString text;
    bool regex = false;
    qint32 action = DaliRule::DoNothing;
    qint32 preset = 0;
    QByteArray customColors; // both colours as a stream holds them; written when preset is negative
    // Written as it stands and not checked against the records that follow, so a test can promise
    // more children than it delivers.
    qint32 childCount = 0;

    // Version 1 has neither lines nor the regex flag, version 2 adds the lines and version 3 the
    // flag. Fields set for a newer version are left out silently, so one RawRule can serve all
    // versions.
    void Write(QDataStream& s, int version) const
    {
        s << kind << name << active << inverted;
        for (qint32 n : numbers)
            s << n;
        if (version >= 2) {
            s << quint32(lines.size());
            for (qint32 line : lines)
                s << line;
        }
        s << text;
        if (version >= 3)
            s << regex;
        s << action << preset;
        // Raw bytes, because streaming a QByteArray would put its length in front, and the layout
        // has no such length.
        if (preset < 0)
            s.writeRawData(customColors.constData(), customColors.size());
        // The count closes the record and the children's records follow it, so callers write a
        // tree parent first, each child followed by its own subtree.
        s << childCount;
    }
};

// Puts the header, magic and version, before whatever the callback writes. The version is not
// checked against the records, which lets the tests build files of a version 4.
QByteArray FileBytes(int version, const std::function<void(QDataStream&)>& records, const QString& magic = "DaliRuleFile")
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s << magic << qint32(version);
    records(s);
    return bytes;
}

// Succeeds only if every byte was taken. The file is closed on return, so the data is on its way
// out of the buffer before a test reads the path again.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened gives the same empty array as an empty file, so callers compare the
// result with content that is not empty.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One QColor as Qt's stream writes it: the spec byte, then alpha, three components and a pad word.
QByteArray ColorBytes(qint8 spec, quint16 alpha, quint16 first, quint16 second, quint16 third, quint16 pad = 0)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    // One byte and five words of two bytes make 11 bytes in all. The spec is a plain number here,
    // so values that QColor has no name for can be written as well.
    s << spec << alpha << first << second << third << pad;
    return bytes;
}

QString Fixture(const char* name)
{
    // The folder comes from a macro that must expand to a string literal, since it is joined with
    // its neighbour at compile time.
    return QStringLiteral(TARVEX_FIXTURES_DIR "/bad-input/") + QLatin1String(name);
}

// Lists the direct children in order, so one comparison checks their number, names and sequence.
QStringList Names(const DaliRule* parent)
{
    QStringList names;
    for (const DaliRule* child : parent->children)
        names.append(child->name);
    return names;
}

} // namespace

class TestRulesFile : public QObject
{
    Q_OBJECT

private:
    // One folder for all tests, removed together with this object. Tests therefore use file names
    // of their own, and refusedFiles overwrites its file for each row.
    QTemporaryDir m_dir;

    QString Path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        // The two names form part of the application data path, and test mode moves that path away
        // from the user's own files. All three must be set before a test asks for the path, or
        // init would delete the user's folder.
        QCoreApplication::setOrganizationName("Zelvikon");
        QCoreApplication::setApplicationName("Tarvex");
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
    }

    // Qt Test calls this before each test function and each data row, so no stored rules are left
    // over from the one before.
    void init()
    {
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    // Builds box, all and leaf nested in one another plus a second top rule, with values that
    // differ from the defaults, so a field lost or swapped on the way shows up in the comparisons.
    void saveAndLoadKeepEverything()
    {
        DaliRuleItemModel model;
        DaliRule* box = model.AddRule();
        box->kind = DaliRule::Container;
        box->name = "box";
        box->action = DaliRule::MarkEntry;
        box->markColor = EntryColor(3);
        DaliRule* all = model.AddRule(box);
        all->kind = DaliRule::And;
        all->name = "all";
        all->inverted = true;
        all->action = DaliRule::Filter;
        DaliRule* leaf = model.AddRule(all);
        leaf->name = "leaf";
        leaf->active = false;
        leaf->markColor = EntryColor(QColor(1, 2, 3));
        // Gives the dark colour a value of its own, so that mixing up the two stored colours would
        // be noticed.
        leaf->markColor.darkColor = QColor(9, 8, 7);
        C& c = leaf->conditions;
        c.mode = 1;
        c.standards = C::Standard::Dali103 | C::Standard::EDali;
        c.addressType = C::AddressType::Group;
        c.address = 4;
        c.commandType = C::CommandType::Command;
        c.command = 0x10;
        c.eDaliClassType = C::EDaliClassType::Class;
        c.eDaliClass = 7;
        c.instanceType = C::InstanceAddressType::InstanceType;
        c.instance = 2;
        c.featureType = C::InstanceFeatureType::NoFeature;
        // Out of order and with a repeat on purpose: the list must come back as 3, 1, 3, neither
        // sorted nor reduced.
        c.lines = {3, 1, 3};
        c.SetText("^RECALL");
        c.SetUseRegularExpression(true);
        model.AddRule()->name = "second";
        model.setActive(false);

        QVERIFY(model.SaveRules());
        QVERIFY(QFile::exists(DaliRuleItemModel::RulesFilePath()));

        DaliRuleItemModel loaded;
        QSignalSpy reset(&loaded, &QAbstractItemModel::modelReset);
        QVERIFY(loaded.LoadRules());
        // Loading replaces the whole tree under a single model reset, so views are told once and
        // not per rule.
        QCOMPARE(reset.count(), 1);
        DaliRule* root = loaded.RootRule();
        // The model's switch is stored as the active flag of the root rule.
        QVERIFY(!root->active);
        QCOMPARE(root->name, QStringLiteral("Root"));
        QCOMPARE(Names(root), (QStringList{"box", "second"}));
        DaliRule* lbox = root->children.first();
        QCOMPARE(lbox->parent, root);
        QCOMPARE(lbox->kind, int(DaliRule::Container));
        QCOMPARE(lbox->action, int(DaliRule::MarkEntry));
        QCOMPARE(lbox->markColor, EntryColor(3));
        DaliRule* lall = lbox->children.first();
        QCOMPARE(lall->kind, int(DaliRule::And));
        QVERIFY(lall->inverted);
        QCOMPARE(lall->action, int(DaliRule::Filter));
        DaliRule* lleaf = lall->children.first();
        QCOMPARE(lleaf->parent, lall);
        QVERIFY(!lleaf->active);
        QCOMPARE(lleaf->markColor.color, QColor(1, 2, 3));
        QCOMPARE(lleaf->markColor.darkColor, QColor(9, 8, 7));
        QCOMPARE(lleaf->markColor.preset, -1);
        const C& l = lleaf->conditions;
        // The mode was set to 1 before saving and comes back as 0: of the conditions set above it
        // is the one that is not restored.
        QCOMPARE(l.mode, 0);
        QCOMPARE(l.standards, c.standards);
        QCOMPARE(l.addressType, c.addressType);
        QCOMPARE(l.address, 4);
        QCOMPARE(l.commandType, c.commandType);
        QCOMPARE(l.command, 0x10);
        QCOMPARE(l.eDaliClassType, c.eDaliClassType);
        QCOMPARE(l.eDaliClass, 7);
        QCOMPARE(l.instanceType, c.instanceType);
        QCOMPARE(l.instance, 2);
        QCOMPARE(l.featureType, c.featureType);
        QCOMPARE(l.lines, (QList<int>{3, 1, 3}));
        QCOMPARE(l.text, QStringLiteral("^RECALL"));
        QVERIFY(l.isRegularExpression);
        QCOMPARE(l.regularExpression.pattern(), QStringLiteral("^RECALL"));
        // The find rule is kept apart from the loaded tree, with neither parent nor children.
        QVERIFY(!loaded.FindRule()->parent);
        QVERIFY(loaded.FindRule()->children.isEmpty());

        // Saving writes version 3.
        QDataStream header(ReadFile(DaliRuleItemModel::RulesFilePath()));
        QString magic;
        qint32 version = 0;
        header >> magic >> version;
        QCOMPARE(magic, QStringLiteral("DaliRuleFile"));
        QCOMPARE(version, 3);
    }

    void olderVersionsLoad_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("version 1") << 1;
        QTest::newRow("version 2") << 2;
        QTest::newRow("version 3") << 3;
    }

    void olderVersionsLoad()
    {
        QFETCH(int, version);
        RawRule top;
        top.kind = DaliRule::Container;
        top.name = "top";
        top.active = false;
        top.childCount = 1;
        RawRule leaf;
        leaf.name = "leaf";
        leaf.inverted = true;
        leaf.numbers[1] = C::AddressType::ShortAddress;
        leaf.numbers[2] = 12;
        // Lines and the regex flag are set for every version, but Write leaves them out where the
        // version has no place for them.
        leaf.lines = {2, 5};
        leaf.text = "dapc";
        leaf.regex = true;
        leaf.action = DaliRule::MarkEntry;
        leaf.preset = 4;
        const QString path = Path(QStringLiteral("v%1.rules").arg(version));
        QVERIFY(WriteFile(path, FileBytes(version, [&](QDataStream& s) {
            top.Write(s, version);
            leaf.Write(s, version);
        })));

        DaliRuleItemModel model;
        QVERIFY(model.ImportRules(path, nullptr));
        const DaliRule* root = model.RootRule();
        // With a null target the one top record becomes the root. Its switch is taken over, while
        // its name "top" gives way to "Root".
        QVERIFY(!root->active);
        QCOMPARE(root->name, QStringLiteral("Root"));
        QCOMPARE(root->children.size(), 1);
        const DaliRule* read = root->children.first();
        QCOMPARE(read->name, QStringLiteral("leaf"));
        QVERIFY(read->inverted);
        QCOMPARE(read->conditions.addressType, int(C::AddressType::ShortAddress));
        QCOMPARE(read->conditions.address, 12);
        QCOMPARE(read->conditions.text, QStringLiteral("dapc"));
        // Version 1 stores no lines and yields an empty list, and versions 1 and 2 yield plain
        // text, as the flag comes with version 3.
        QCOMPARE(read->conditions.lines, version >= 2 ? (QList<int>{2, 5}) : QList<int>());
        QCOMPARE(read->conditions.isRegularExpression, version >= 3);
        QCOMPARE(read->action, int(DaliRule::MarkEntry));
        QCOMPARE(read->markColor, EntryColor(4));
    }

    void storedShapesAreRepaired()
    {
        // A simple rule with children loads as a container; an ALL rule drops a container child.
        RawRule simpleTop;
        simpleTop.name = "simple";
        simpleTop.childCount = 1;
        RawRule all;
        all.kind = DaliRule::And;
        all.name = "all";
        all.childCount = 2;
        RawRule box;
        box.kind = DaliRule::Container;
        box.name = "box";
        RawRule leaf;
        leaf.name = "leaf";
        const QString path = Path("shapes.rules");
        QVERIFY(WriteFile(path, FileBytes(3, [&](QDataStream& s) {
            // The counts 1 and 2 make this simple, then all below it, then box and leaf below all.
            simpleTop.Write(s, 3);
            all.Write(s, 3);
            box.Write(s, 3);
            leaf.Write(s, 3);
        })));

        DaliRuleItemModel model;
        QVERIFY(model.ImportRules(path, model.RootRule()));
        const DaliRule* top = model.RootRule()->children.first();
        QCOMPARE(top->kind, int(DaliRule::Container));
        QCOMPARE(Names(top), QStringList{"all"});
        // The refused box still has to be read to its end, because the record of leaf starts right
        // after it.
        QCOMPARE(Names(top->children.first()), QStringList{"leaf"});
    }

    void importTargets()
    {
        DaliRuleItemModel source;
        DaliRule* box = source.AddRule();
        box->kind = DaliRule::Container;
        box->name = "box";
        source.AddRule(box)->name = "inner";
        const QString boxFile = Path("box.rules");
        // Exporting a rule writes the rule itself with its subtree, so box comes back as the
        // imported child and not just its content.
        QVERIFY(source.ExportRules(boxFile, box));

        DaliRuleItemModel model;
        DaliRule* all = model.AddRule();
        all->kind = DaliRule::And;
        DaliRule* container = model.AddRule();
        container->kind = DaliRule::Container;
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        // The file is sound, but its top rule is a container and an And rule takes none, so the
        // target stays empty.
        QVERIFY(!model.ImportRules(boxFile, all));
        QVERIFY(all->children.isEmpty());
        QVERIFY(model.ImportRules(boxFile, container));
        QCOMPARE(Names(container), QStringList{"box"});
        QCOMPARE(container->children.first()->parent, container);
        QVERIFY(model.ImportRules(boxFile, model.RootRule()));
        QCOMPARE(model.RootRule()->children.size(), 3);
        // Three imports, three resets: the refused insertion counts as well, unlike a file that
        // cannot be read, which in refusedFiles causes none.
        QCOMPARE(reset.count(), 3);

        // Load (replace all) with a simple rule at the top: it becomes the root, its switch the rules switch.
        DaliRule simple;
        simple.name = "simple";
        simple.active = false;
        simple.conditions.SetText("x");
        const QString simpleFile = Path("simple.rules");
        // The exported rule lives on the stack and belongs to no model; ExportRules needs just the
        // node.
        QVERIFY(model.ExportRules(simpleFile, &simple));
        DaliRule* oldRoot = model.RootRule();
        QVERIFY(model.ImportRules(simpleFile, nullptr));
        // Comparing the addresses is meaningful because the old root still exists; the address of
        // a freed node could have been used again.
        QVERIFY(model.RootRule() != oldRoot);
        QCOMPARE(model.RootRule()->kind, int(DaliRule::Container));
        QCOMPARE(model.RootRule()->name, QStringLiteral("Root"));
        QVERIFY(!model.RootRule()->active);
        // The simple rule had no children, so the new root, made a container, is empty.
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(oldRoot->children.size(), 3); // the old tree stays alive for pointers into it
    }

    void refusedFiles_data()
    {
        using F = DaliRuleItemModel::ImportFailure;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<F>("failure");
        RawRule rule;
        rule.name = "rule";
        const auto one = [&](QDataStream& s) { rule.Write(s, 3); };
        // A complete version 3 file with one rule, from which the cut variants below are taken.
        const QByteArray good = FileBytes(3, one);
        QTest::newRow("version 4") << FileBytes(4, one) << F::TooNew;
        QTest::newRow("other magic") << FileBytes(3, one, "DaliLogFile") << F::NotARulesFile;
        QTest::newRow("empty file") << QByteArray() << F::Empty;
        // The magic takes 28 bytes, a length of 4 and 12 characters of 2 bytes each, so the
        // version is missing entirely.
        QTest::newRow("magic only") << good.left(28) << F::Cut;
        // With the 4 bytes of the version the header ends at 32, and the first record is missing.
        QTest::newRow("header only") << good.left(32) << F::Cut;
        // The length promises 24 bytes of text but 6 are left, so the magic cannot be recognised
        // and the file counts as foreign, not as cut.
        QTest::newRow("cut in the magic") << good.left(10) << F::NotARulesFile;
        QTest::newRow("cut in the record") << good.left(good.size() - 1) << F::Cut;
        RawRule parent;
        parent.kind = DaliRule::Container;
        parent.childCount = 2;
        // The child count promises more than the bytes left: taken for damage, as a count can be.
        QTest::newRow("cut before the second child") << FileBytes(3, [&](QDataStream& s) {
            parent.Write(s, 3);
            rule.Write(s, 3);
        }) << F::Damaged;
        RawRule huge = parent;
        // A reader that trusted this count would reserve room or loop for over two thousand
        // million children, while one record follows.
        huge.childCount = 0x7FFFFFFF;
        QTest::newRow("child count beyond the file") << FileBytes(3, [&](QDataStream& s) {
            huge.Write(s, 3);
            rule.Write(s, 3);
        }) << F::Damaged;
        RawRule negative = parent;
        negative.childCount = -1;
        QTest::newRow("negative child count")
            << FileBytes(3, [&](QDataStream& s) { negative.Write(s, 3); }) << F::Damaged;
        QTest::newRow("line count beyond the file") << FileBytes(3, [&](QDataStream& s) {
            // Written by hand because RawRule takes the line count from its list and could not
            // state a false one.
            s << qint32(0) << QString("x") << true << false;
            for (int i = 0; i < 10; ++i)
                s << qint32(0);
            // Announces nearly 2 to the power of 32 lines and delivers one. Read as a signed
            // number the count would be -16, so a plain upper limit would miss it.
            s << quint32(0xFFFFFFF0u) << qint32(1);
        }) << F::Damaged;
        QTest::newRow("odd string length")
            << FileBytes(3, [&](QDataStream& s) { s << qint32(0) << quint32(3); }) << F::Damaged;
        // Nested deeper than any tree a person builds.
        QTest::newRow("deep nesting") << FileBytes(3, [&](QDataStream& s) {
            // Each link promises one child and the next record delivers it, so the counts are all
            // true and the depth alone is the reason for refusal.
            RawRule link;
            link.kind = DaliRule::Container;
            link.childCount = 1;
            for (int i = 0; i < 100000; ++i)
                link.Write(s, 3);
            rule.Write(s, 3);
        }) << F::Damaged;
        // A colour spec that Qt does not know, in the light or the dark colour, and a colour cut short.
        RawRule custom = rule;
        // A negative preset makes Write put the colour bytes after it.
        custom.preset = -1;
        const QByteArray white = ColorBytes(QColor::Rgb, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
        // The specs of QColor run from 0 to 5, so these are the first value above them, the
        // largest a signed byte can hold, and one below them.
        for (const qint8 spec : {qint8(6), qint8(0x7F), qint8(-1)}) {
            custom.customColors = ColorBytes(spec, 0xFFFF, 1, 2, 3) + white;
            QTest::addRow("colour spec %d", spec) << FileBytes(3, [&](QDataStream& s) { custom.Write(s, 3); })
                                                  << F::Damaged;
        }
        // Here the light colour is good, so the check has to be made for the second colour too.
        custom.customColors = white + ColorBytes(-1, 0xFFFF, 1, 2, 3);
        QTest::newRow("dark colour spec -1") << FileBytes(3, [&](QDataStream& s) { custom.Write(s, 3); }) << F::Damaged;
        // The dark colour has 5 of its 11 bytes. The child count adds 4 more, which still leaves
        // the file too short, so this is a cut and not damage.
        custom.customColors = white + white.left(5);
        QTest::newRow("dark colour cut") << FileBytes(3, [&](QDataStream& s) { custom.Write(s, 3); }) << F::Cut;
        const auto fixture = [](const char* name) {
            QFile file(Fixture(name));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing fixture");
        };
        QTest::newRow("fixture with a bad colour spec") << fixture("rules_qcolor_spec.rules") << F::Damaged;
        QTest::newRow("fixture that is no rules file") << fixture("rules_not_a_rules_file.rules") << F::NotARulesFile;
    }

    void refusedFiles()
    {
        using F = DaliRuleItemModel::ImportFailure;
        QFETCH(QByteArray, bytes);
        QFETCH(F, failure);
        const QString path = Path("refused.rules");
        QVERIFY(WriteFile(path, bytes));
        DaliRuleItemModel model;
        DaliRule* existing = model.AddRule();
        existing->name = "existing";
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        F why = F::None;
        // Tried twice, replacing all rules and inserting below the root: both ways must give the
        // same reason and leave the existing rule alone.
        QVERIFY(!model.ImportRules(path, nullptr, &why));
        QCOMPARE(why, failure);
        // Cleared again so that the second call has to set the reason itself.
        why = F::None;
        QVERIFY(!model.ImportRules(path, model.RootRule(), &why));
        QCOMPARE(why, failure);
        QCOMPARE(Names(model.RootRule()), QStringList{"existing"});
        // No reset at all means that the file is read and judged before the model is touched.
        QCOMPARE(reset.count(), 0);
        const QString text = DaliRuleItemModel::ImportFailureText(why, path);
        QVERIFY2(text.contains(QDir::toNativeSeparators(path)), qPrintable(text));
    }

    // Each reason has its own sentence; the refused insertion is worded by the rule editor.
    void failureTexts()
    {
        using F = DaliRuleItemModel::ImportFailure;
        // The set drops repeats, so a size of 6 proves that the six sentences differ.
        QSet<QString> texts;
        for (F failure : {F::CannotOpen, F::Empty, F::NotARulesFile, F::TooNew, F::Cut, F::Damaged})
            texts.insert(DaliRuleItemModel::ImportFailureText(failure, "x.rules"));
        QCOMPARE(texts.size(), 6);
        QVERIFY(!texts.contains(QString()));
        QVERIFY(DaliRuleItemModel::ImportFailureText(F::None, "x.rules").isEmpty());
        QVERIFY(DaliRuleItemModel::ImportFailureText(F::NotInsertable, "x.rules").isEmpty());
    }

    // The colour reader takes exactly the bytes Qt writes for a QColor, whatever its spec.
    void customColoursOfEverySpecComeBack_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::newRow("invalid") << QColor();
        // The 16-bit values 1, 2 and 0xFFFE would be lost if the channels were cut to 8 bits.
        QTest::newRow("rgb") << QColor::fromRgba64(1, 2, 0xFFFE, 0x8000);
        QTest::newRow("hsv") << QColor::fromHsvF(0.3, 0.6, 0.9, 0.5);
        // Hue -1 is how QColor marks a grey without a hue, so it has to survive as that and not as
        // an angle.
        QTest::newRow("hsv achromatic") << QColor::fromHsv(-1, 0, 128);
        QTest::newRow("cmyk") << QColor::fromCmykF(0.1, 0.2, 0.3, 0.4, 0.75);
        QTest::newRow("hsl") << QColor::fromHslF(0.7, 0.25, 0.5, 1.0);
        // 1.5 and -0.25 lie outside the range 0 to 1, which makes QColor choose its extended RGB
        // spec.
        QTest::newRow("extended rgb") << QColor::fromRgbF(1.5f, -0.25f, 0.5f, 1.0f);
    }

    void customColoursOfEverySpecComeBack()
    {
        QFETCH(QColor, color);
        QByteArray written;
        {
            QDataStream s(&written, QIODevice::WriteOnly);
            s << color;
        }
        // Confirms the size and the leading spec byte that ColorBytes and the refused files rely
        // on.
        QCOMPARE(written.size(), 11);
        QCOMPARE(qint8(written.at(0)), qint8(color.spec()));

        DaliRuleItemModel model;
        DaliRule* rule = model.AddRule();
        // A colour given as a QColor has preset -1, so both colours are stored in full; an invalid
        // QColor takes the same way.
        rule->markColor = EntryColor(color);
        rule->markColor.darkColor = color;
        const QString path = Path("colour.rules");
        QVERIFY(model.ExportRules(path));
        DaliRuleItemModel loaded;
        QVERIFY(loaded.ImportRules(path, nullptr));
        QCOMPARE(loaded.RootRule()->children.size(), 1);
        const EntryColor& read = loaded.RootRule()->children.first()->markColor;
        QCOMPARE(read.preset, -1);
        QCOMPARE(read.color.spec(), color.spec());
        QCOMPARE(read.darkColor.spec(), color.spec());
        QByteArray reread;
        {
            QDataStream s(&reread, QIODevice::WriteOnly);
            s << read.color;
        }
        // Comparing bytes covers the spec, alpha, all components and the pad word at once.
        QCOMPARE(reread, written);
        QCOMPARE(read.darkColor, color);
    }

    // ReadHeader answers 0 for a usable header, 1 for a newer version, 2 for another magic and 3
    // for a header that breaks off.
    void readHeaderResults()
    {
        const auto header = [](const QByteArray& bytes) {
            DaliRuleDataStream stream(bytes);
            return stream.ReadHeader();
        };
        const QByteArray v2 = FileBytes(2, [](QDataStream&) {});
        QCOMPARE(header(v2), 0);
        QCOMPARE(header(FileBytes(4, [](QDataStream&) {})), 1);
        QCOMPARE(header(FileBytes(3, [](QDataStream&) {}, "Other")), 2);
        // Two bytes short leaves half of the version number, so the magic is still recognised.
        QCOMPARE(header(v2.left(v2.size() - 2)), 3);
        DaliRuleDataStream stream(v2);
        // The version is known once the header has been read, so the call must come first.
        stream.ReadHeader();
        QCOMPARE(stream.RuleVersion(), 2);
    }

    void missingAndUnwritableFiles()
    {
        DaliRuleItemModel model;
        model.AddRule()->name = "kept";
        // An empty path counts as success and leaves the tree as it is, while the missing file
        // after it is reported as a failure.
        QVERIFY(model.ImportRules(QString(), nullptr)); // nothing to read
        DaliRuleItemModel::ImportFailure why = DaliRuleItemModel::ImportFailure::None;
        QVERIFY(!model.ImportRules(Path("no-such.rules"), nullptr, &why));
        QCOMPARE(why, DaliRuleItemModel::ImportFailure::CannotOpen);
        QCOMPARE(Names(model.RootRule()), QStringList{"kept"});

        QVERIFY(!model.ExportRules(Path("no-such-folder/x.rules")));
        QVERIFY(!model.ExportRules(m_dir.path())); // a folder is no file

        // No stored rules at all: nothing happens.
        QVERIFY(model.LoadRules());
        QCOMPARE(Names(model.RootRule()), QStringList{"kept"});
        QVERIFY(!model.StoredRulesUnreadable());
    }

    void unreadableStoredRulesSurviveSaving()
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(QDir().mkpath(folder));
        const QString path = DaliRuleItemModel::RulesFilePath();
        RawRule rule;
        // The record has the version 3 layout, so the version number in the header is the one
        // reason to refuse the file.
        const QByteArray newer = FileBytes(4, [&](QDataStream& s) { rule.Write(s, 3); });
        QVERIFY(WriteFile(path, newer));

        DaliRuleItemModel model;
        QVERIFY(!model.LoadRules());
        QVERIFY(model.StoredRulesUnreadable());
        QCOMPARE(model.rowCount(), 0);

        // Saving on exit with the empty tree keeps the file as it was.
        QVERIFY(model.SaveRules());
        QCOMPARE(ReadFile(path), newer);

        // Once the user has made rules, they are saved and the unreadable file is kept beside them.
        model.AddRule()->name = "new";
        QVERIFY(model.SaveRules());
        QCOMPARE(ReadFile(path + ".unreadable"), newer);
        DaliRuleItemModel reloaded;
        QVERIFY(reloaded.LoadRules());
        QCOMPARE(Names(reloaded.RootRule()), QStringList{"new"});
        // Saving has put the unreadable file aside, so the model no longer holds back later saves
        // on its account.
        QVERIFY(!model.StoredRulesUnreadable());
    }

    void storedRulesWithABadColourAreUnreadable()
    {
        QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
        const QString path = DaliRuleItemModel::RulesFilePath();
        // QFile::copy does not overwrite an existing file, so the target is cleared first; its
        // folder is made anew because init removes it.
        QFile::remove(path);
        QVERIFY(QFile::copy(Fixture("rules_qcolor_spec.rules"), path));
        DaliRuleItemModel model;
        QVERIFY(!model.LoadRules());
        QVERIFY(model.StoredRulesUnreadable());
        QCOMPARE(model.rowCount(), 0);
    }

    void failedWriteKeepsThePreviousFile()
    {
        const QString path = Path("keep.rules");
        DaliRuleItemModel model;
        model.AddRule()->name = "first";
        QVERIFY(model.ExportRules(path));
        const QByteArray before = ReadFile(path);
        // Without write permission on the folder no file can be created or renamed in it, so an
        // export that writes beside the target must fail.
        QVERIFY(QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // Makes the new content differ from the old, so that a partly replaced file would be
        // noticed.
        model.AddRule()->name = "second";
        const bool written = model.ExportRules(path);
        // Restored before any check can leave the function; otherwise later tests could not write
        // here and the folder could not be removed.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (written)
            QSKIP("the folder stays writable here (running with root rights)");
        QCOMPARE(ReadFile(path), before);
    }

    // A write that fails part-way (a full disk) leaves the previous file as it was, with nothing beside it.
    void writeFailingPartWayKeepsThePreviousFile()
    {
        const QString path = Path("full.rules");
        DaliRuleItemModel model;
        model.AddRule()->name = "first";
        QVERIFY(model.ExportRules(path));
        const QByteArray before = ReadFile(path);
        // 500 names of 40 characters take 80000 bits per hundred rules or 40000 bytes in all, far
        // beyond the limit of 4096 bytes set below, so the write breaks off in the middle.
        for (int i = 0; i < 500; ++i)
            model.AddRule()->name = QString(40, QLatin1Char('r'));
        bool written = true;
        {
            // The limit lives in its own block, so it is gone before the files are read and
            // compared.
            FileSizeLimit limit(4096);
            QVERIFY(limit.IsActive());
            written = model.ExportRules(path);
        }
        QVERIFY(!written);
        QCOMPARE(ReadFile(path), before);
        // The pattern also matches names that merely begin with the target's name, so a temporary
        // file left beside it would be found.
        QCOMPARE(QDir(m_dir.path()).entryList({"full.rules*"}, QDir::Files), QStringList{"full.rules"});
    }
};

QTEST_MAIN(TestRulesFile)
#include "tst_rulesfile.moc"
