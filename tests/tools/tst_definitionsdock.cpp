/*
 * Operates the dock with the command definitions as a user would, through child widgets found by
 * their object names, and checks which frames it composes and sends. Before each test, init()
 * builds a fresh dock over the built-in definitions and connects it to a RecordingLine, which
 * writes down the frames and hands out prepared statuses. Input goes from a list row, field or
 * menu into a raw hexadecimal value, and from there through GetSendEntry() or a send button to the
 * line. The tests follow the dock's parts: the list, then the command, DAPC and bits tabs. A
 * ModalWatcher must be in place before a click that may open a message box.
 */
#include "DefinitionsDockTestSupport.h"
#include "tests/ModalWatcher.h"
#include "tests/telegram/BuiltInDefinitions.h"

#include "bus/IDaliCommunication.h"
#include "bus/IManchesterSender.h"
#include "bus/ProviderConfiguration.h"
#include "bus/SelectMenuButton.h"
#include "telegram/ArcPower.h"
#include "telegram/DaliCommand.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/IconProvider.h"
#include "tools/DaliCommandDefinitionsDockWidget.h"
#include "tools/DaliDefinitionFilterModel.h"
#include "tools/DaliItemDelegate.h"
#include "tools/DefinitionListRows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace Definitions;

namespace {

// A line that writes down every send and answers with the statuses it is given (NoAnswer when none is
// left); bit patterns are accepted unless told otherwise.
class RecordingLine : public IDaliCommunication, public IManchesterSender
{
    Q_OBJECT
    Q_INTERFACES(IManchesterSender)

public:
    // One recorded call of Send(). Comparing whole lists of these checks the number and order of
    // the frames as well as their values.
    struct Sent
    {
        // The frame type as the dock passes it, for instance DaliForward, Dali2Forward or
        // DaliFwForward.
        int kind;
        quint32 frame;
        // 1 for a command that is to go out twice, otherwise 0. A doubled command is therefore one
        // call and one entry, not two.
        int flags;
        bool operator==(const Sent& other) const
        {
            return kind == other.kind && frame == other.frame && flags == other.flags;
        }
    };

    // Records the frame first and then takes the next status, so a frame that is answered with a
    // failure still appears in the list. With a DTR before the command, the first status belongs
    // to the DTR.
    SendResult Send(int kind, quint32 frame, int flags) override
    {
        sent.append({kind, frame, flags});
        SendResult result;
        // takeFirst() must not be called on an empty list, hence the fallback to NoAnswer, which
        // the dock treats as success.
        result.status = statuses.isEmpty() ? SendResult::NoAnswer : statuses.takeFirst();
        return result;
    }
    // Claims support for whatever frame type is asked about, so no test here is held back by a
    // missing capability of the line.
    bool IsFrameTypeSupported(int) override { return true; }
    bool IsConnected() override { return true; }
    // Q_INTERFACES above lets a qobject_cast reach this interface. The byte count is rounded up,
    // so 12 bits take (12 + 7) / 8 = 2 bytes and 17 bits take 3. QByteArray makes a deep copy, and
    // the record outlives the caller's buffer.
    bool SendManchester(const quint8* bytes, int bitCount) override
    {
        bits.append(QByteArray(reinterpret_cast<const char*>(bytes), (bitCount + 7) / 8));
        bitCounts.append(bitCount);
        return acceptBits;
    }

    QList<Sent> sent;
    // Used up from the front, one per Send(). A test fills it before the click.
    QList<int> statuses;
    QList<QByteArray> bits;
    QList<int> bitCounts;
    // Set to false, it makes SendManchester() report a failure; the pattern is recorded all the
    // same.
    bool acceptBits = true;
};

// A line that cannot send bit patterns.
class FrameOnlyLine : public IDaliCommunication
{
public:
    // The class does not implement IManchesterSender, which is the one thing that sets it apart
    // for the bits tab.
    SendResult Send(int, quint32, int) override { return {}; }
    bool IsFrameTypeSupported(int) override { return true; }
    bool IsConnected() override { return true; }
};

// Qt Test finds this function through the namespace of its argument and calls it when a comparison
// fails. The frame is printed in hexadecimal, like the raw fields. The array comes from
// QTest::toString() and is released by the caller.
char* toString(const RecordingLine::Sent& sent)
{
    return QTest::toString(QStringLiteral("kind %1 frame %2 flags %3")
                               .arg(sent.kind)
                               .arg(sent.frame, 0, 16)
                               .arg(sent.flags));
}

// Finds a child at whatever depth by type and object name. A misspelt or renamed widget ends the
// whole program with its name in the message, instead of a null pointer being used later in some
// test.
template <typename T>
T* Find(const QWidget* dock, const char* name)
{
    T* widget = dock->findChild<T*>(QLatin1String(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

// QImage compares unequal when the formats differ, even with the same pixels, so this function and
// LitPicture() convert to the same format.
QImage Picture(const QLabel* label)
{
    return label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Builds the expected lamp picture: the dark lamp, and over it the bright one with an opacity from
// 0 to 1 for the light output. It has to be painted in the same steps as in the dock, since the
// comparison is pixel by pixel.
QImage LitPicture(double opacity)
{
    const QPixmap& off = IconProvider::Instance().Pixmap(QStringLiteral(":/Entries/LightOff"));
    QPixmap picture(off.size());
    // A new pixmap has undefined contents, which would shine through the transparent parts of the
    // icon.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, off);
    if (opacity > 0) {
        painter.setOpacity(opacity);
        painter.drawPixmap(0, 0, IconProvider::Instance().Pixmap(QStringLiteral(":/Entries/LightOn")));
    }
    // Painting has to be finished before the pixmap is read.
    painter.end();
    return picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A name alone is ambiguous: "DTR0" exists for standard 0 and for standard 2. The standards are 0
// DALI, 1 eDALI, 2 DALI-2 and 3 DALI-FW, and a device type of -1 asks for a command outside the
// device type tables.
const DaliCommand* Named(const QString& name, int standard, int deviceType = -1)
{
    for (const DaliCommand* definition : ListedDefinitions(BuiltIn())) {
        const int type = definition->group ? definition->group->deviceType : -1;
        if (definition->DisplayName(false) == name && definition->standard == standard && type == deviceType)
            return definition;
    }
    // qFatal() does not come back, so callers need no null check; the return after it merely
    // completes the function.
    qFatal("no definition %s", qPrintable(name));
    return nullptr;
}

} // namespace

// Lets lists of Sent be used as test data columns. The macro specialises a template of the global
// namespace and so has to stand outside the unnamed one.
Q_DECLARE_METATYPE(RecordingLine::Sent)

class TestDefinitionsDock : public QObject
{
    Q_OBJECT

    std::unique_ptr<DaliCommandDefinitionsDockWidget> dock;
    // The dock keeps a plain pointer to this line, so the line must live longer than the dock. As
    // it is declared second it would be destroyed first, which is why cleanup() resets the two
    // explicitly.
    std::unique_ptr<RecordingLine> line;

    // The dock is replaced for each test, so a pointer obtained here must not be kept beyond the
    // test that asked for it.
    template <typename T>
    T* W(const char* name) const
    {
        return Find<T>(dock.get(), name);
    }
    // The hexadecimal text of the command tab, against which the composed frames are compared.
    QString Raw() const { return W<QLineEdit>("sendCommandRawEdit")->text(); }
    QString DapcRaw() const { return W<QLineEdit>("sendDapcRawEdit")->text(); }
    // The leading colons are needed: inside the class the plain name finds this member, which
    // takes one argument, and hides the function of the test support.
    void ClickStandard(int standard) { ::ClickStandard(dock.get(), standard); }
    // The row of a definition in the filtered list; -1 when it does not show.
    int RowOf(const DaliCommand* definition) const
    {
        // Rows are counted in the filtered model, so a result is good only until the filter text
        // changes.
        DaliDefinitionFilterModel* filter = dock->FilterModel();
        for (int row = 0; row < filter->rowCount(); ++row)
            if (filter->DefinitionAt(filter->index(row, 0)) == definition)
                return row;
        return -1;
    }
    // A failing QVERIFY leaves just this helper, not the test that called it; the failure is
    // recorded and the test runs on. The callers filter for the name beforehand, so that the row
    // is listed.
    void DoubleClick(const DaliCommand* definition) { QVERIFY(DoubleClickDefinition(dock.get(), definition)); }
    // Keeps the order of the rows, so comparing the result with an expected list checks the
    // sorting too.
    QList<const DaliCommand*> ShownDefinitions() const
    {
        QList<const DaliCommand*> shown;
        DaliDefinitionFilterModel* filter = dock->FilterModel();
        for (int row = 0; row < filter->rowCount(); ++row)
            shown.append(filter->DefinitionAt(filter->index(row, 0)));
        return shown;
    }

private slots:
    // Runs before each test function and again before each data row, so no input carries over from
    // one row to the next. If the wait at its end fails, Qt Test skips the test itself.
    void init()
    {
        dock = std::make_unique<DaliCommandDefinitionsDockWidget>();
        dock->resize(420, 700);
        dock->Initialize(&BuiltIn());
        line = std::make_unique<RecordingLine>();
        dock->SetCommunication(line.get());
        // Several tests look at focus, hidden widgets or the scroll position, which mean something
        // only in a window that is really shown.
        dock->show();
        QVERIFY(QTest::qWaitForWindowExposed(dock.get()));
    }
    void cleanup()
    {
        // The dock goes first because it still holds the pointer to the line.
        dock.reset();
        line.reset();
    }

    // ---- list ------------------------------------------------------------------------------------------

    void listsTheDefinitionsInTableOrder()
    {
        QStandardItemModel* model = dock->DefinitionModel();
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Known commands"));
        QCOMPARE(model->headerData(0, Qt::Vertical).toString(), QStringLiteral("DAPC"));
        // Row 0 is DAPC. It has a text instead of a number as its label and is left out of the
        // ordering loop below.
        QCOMPARE(DaliDefinitionFilterModel::DefinitionOf(model->index(0, 0)), &BuiltIn().DapcCommand(false));

        // DALI, device types in ascending order, eDALI, DALI-2 device, instance, feature, DALI-FW; no events.
        const auto rank = [](const DaliCommand* d) {
            // Gives each part of the list its own range of ranks, so that the order reduces to
            // "never smaller than the row before". Device type 6 ranks 1006, and a device type
            // fits into a byte, so that range ends below 2000.
            switch (d->standard) {
            case Standard::Dali:
                // Commands without a group and commands whose group has no device type are both
                // plain DALI and come first.
                return d->group && d->group->deviceType >= 0 ? 1000 + d->group->deviceType : 0;
            case Standard::EDali:
                return 2000;
            case Standard::Dali103:
                return 3000 + d->Namespace();
            default:
                return 4000;
            }
        };
        int last = -1;
        int events = 0;
        for (int row = 1; row < model->rowCount(); ++row) {
            const DaliCommand* definition = DaliDefinitionFilterModel::DefinitionOf(model->index(row, 0));
            QVERIFY(definition);
            // Adds 1 for an event and 0 otherwise; the sum must stay 0.
            events += definition->type == Event;
            QVERIFY2(rank(definition) >= last, qPrintable(definition->DisplayName()));
            last = rank(definition);
            QCOMPARE(model->index(row, 0).data().toString(), definition->DisplayName(false));
        }
        QCOMPARE(events, 0);
        // Counts DAPC as the leading 1 and then adds the sizes of the tables. Together with the
        // order check this shows that no row is missing or listed twice.
        int listed = 1 + BuiltIn().DaliTable().commands.size() + BuiltIn().DaliFwTable().commands.size();
        for (quint8 type : BuiltIn().DeviceTypes())
            listed += BuiltIn().DeviceTypeTable(type)->commands.size();
        // Of the DALI-2 tables, 0 to 2 are listed. Table 3 holds the events and is left out.
        for (int space = 0; space < 3; ++space)
            listed += BuiltIn().Dali2Table(space).commands.size();
        QCOMPARE(model->rowCount(), listed);
        // If the table of events were empty, finding none in the list would prove nothing.
        QVERIFY(!BuiltIn().Dali2Table(3).commands.isEmpty());
    }

    void labelsRowsByTheirCode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("standard");
        QTest::addColumn<int>("deviceType");
        // A variant, because the label is a number for a plain DALI command and a text with a
        // prefix or a colon for others.
        QTest::addColumn<QVariant>("label");
        QTest::newRow("DALI as a number") << "QUERY STATUS" << 0 << -1 << QVariant(144);
        QTest::newRow("special command") << "DTR0" << 0 << -1 << QVariant(257);
        // Device type commands show the type before the number, since different types use the same
        // numbers for different commands.
        QTest::newRow("device type") << "SELECT DIMMING CURVE" << 0 << 6 << QVariant("DT6:227");
        QTest::newRow("DALI-2 device") << "QUERY DEVICE STATUS" << 2 << -1 << QVariant("D48");
        QTest::newRow("DALI-2 instance") << "QUERY EVENT PRIORITY" << 2 << -1 << QVariant("I132");
        // A command that belongs to one instance type names that type as well: type 1, command 0.
        QTest::newRow("DALI-2 instance type") << "SET SHORT TIMER" << 2 << -1 << QVariant("I1:0");
        QTest::newRow("DALI-2 special") << "INITIALISE" << 2 << -1 << QVariant("1");
        QTest::newRow("DALI-2 special 0") << "TERMINATE" << 2 << -1 << QVariant("0:0");
        QTest::newRow("DALI-2 two-byte special") << "DTR1:DTR0" << 2 << -1 << QVariant("199");
        QTest::newRow("DALI-FW") << "ENABLE FW RESTART" << 3 << -1 << QVariant("FW2");
    }
    void labelsRowsByTheirCode()
    {
        QFETCH(QString, name);
        QFETCH(int, standard);
        QFETCH(int, deviceType);
        QFETCH(QVariant, label);
        // The label is checked twice: as the function computes it and as the model hands it to the
        // vertical header of the table.
        const DaliCommand* definition = Named(name, standard, deviceType);
        QCOMPARE(DefinitionRowLabel(*definition), label);
        // RowOf() gives a row of the filtered list, but it is used in the unfiltered model. That
        // works because the dock is fresh and its filter empty, so the two row numbers agree.
        const int row = RowOf(definition);
        QCOMPARE(dock->DefinitionModel()->headerData(row, Qt::Vertical), label);
    }

    void filtersByNameAndNumber()
    {
        auto* filter = W<QLineEdit>("filterDefinitionsEdit");
        const QList<const DaliCommand*> all = ListedDefinitions(BuiltIn());

        filter->setText(QStringLiteral("5"));
        // The expected list is worked out independently of the filter model: a 5 anywhere in
        // either form of the name, or the number or the command being exactly 5. Command 25 does
        // not match by its number, since the numbers are compared whole and not digit by digit.
        QList<const DaliCommand*> expected;
        for (const DaliCommand* d : all) {
            bool ok = false;
            // The command is kept as text and need not be numeric; ok tells the two cases apart.
            const int command = d->command.toInt(&ok);
            if (d->DisplayName(false).contains(QLatin1Char('5')) || d->DisplayName(true).contains(QLatin1Char('5')) ||
                d->number == 5 || (ok && command == 5))
                expected.append(d);
        }
        QCOMPARE(ShownDefinitions(), expected);
        // This one has no 5 in its name, so it proves that the number is searched too.
        QVERIFY(expected.contains(Named(QStringLiteral("RECALL MAX LEVEL"), 0))); // number 5
        QVERIFY(expected.contains(Named(QStringLiteral("QUERY FW UPDATE FEATURES"), 3)));

        // The same rows must come up for lower and upper case.
        filter->setText(QStringLiteral("dapc"));
        const QList<const DaliCommand*> lower = ShownDefinitions();
        filter->setText(QStringLiteral("DAPC"));
        QCOMPARE(ShownDefinitions(), lower);
        QVERIFY(lower.contains(&BuiltIn().DapcCommand(false)));
        QVERIFY(lower.contains(Named(QStringLiteral("ENABLE DAPC SEQUENCE"), 0)));

        // The alternative (edition 1) name finds the command too.
        filter->setText(QStringLiteral("store the dtr as max"));
        QCOMPARE(ShownDefinitions(), QList<const DaliCommand*>{Named(QStringLiteral("SET MAX LEVEL"), 0)});
        // Rows of the icon's height and a margin, and never lower than the header's text.
        QHeaderView* rows = W<QTableView>("definitionListView")->verticalHeader();
        QCOMPARE(rows->minimumSectionSize(),
                 std::max(rows->fontMetrics().height(), IconProvider::Instance().IconSize().height()) + 4);
        QCOMPARE(W<QTableView>("definitionListView")->rowHeight(0), rows->minimumSectionSize());

        // The button has to empty the field and bring the full list back, not just one of the two.
        W<QToolButton>("clearDefinitionsFilterButton")->click();
        QCOMPARE(filter->text(), QString());
        QCOMPARE(ShownDefinitions(), all);
    }

    // The description area is there only while it describes a definition.
    void showsTheSelectedDefinition()
    {
        const DaliCommand* definition = Named(QStringLiteral("SET SCENE 3"), 0);
        auto* view = W<QTableView>("definitionListView");
        auto* area = W<QScrollArea>("scrollArea");
        // Nothing is selected in a new dock, so the area starts hidden.
        QVERIFY(area->isHidden());
        view->setCurrentIndex(dock->FilterModel()->index(RowOf(definition), 0));
        QVERIFY(!area->isHidden());
        QCOMPARE(W<QLabel>("definitionTextLabel")->text(),
                 QStringLiteral("%1<br>%2<br>%3")
                     .arg(definition->NameWithParameters(true), definition->BitPattern(), definition->description));
        // The comparison above builds its expectation with the same methods as the dock might.
        // This literal beginning pins the markup itself, with the name in bold and the parameter
        // in italics.
        QVERIFY(W<QLabel>("definitionTextLabel")->text().startsWith(QStringLiteral("<b>SET SCENE 3</b> (<i>")));
        // An invalid index takes the current row away, which must clear the text and hide the area
        // again.
        view->setCurrentIndex(QModelIndex());
        QCOMPARE(W<QLabel>("definitionTextLabel")->text(), QString());
        QVERIFY(area->isHidden());
    }

    // Every definition the list holds is found by its name and composes its own frame.
    void everyDefinitionIsFoundAndComposed()
    {
        auto* filter = W<QLineEdit>("filterDefinitionsEdit");
        auto* twice = W<QCheckBox>("sendCommandDoubleCheckBox");
        const DaliCommand* dapc = &BuiltIn().DapcCommand(false);
        // Runs through the complete list in one dock, so each definition is also taken over after
        // a different one. State left over from the previous command would show up as a wrong
        // frame.
        for (const DaliCommand* definition : ListedDefinitions(BuiltIn())) {
            const QString name = definition->DisplayName(false);
            filter->setText(name);
            QVERIFY2(RowOf(definition) >= 0, qPrintable(name));
            DoubleClick(definition);
            QCOMPARE(dock->selectedSendStandard(), definition->standard);
            auto* tabs = W<QTabWidget>("sendTabWidget");
            // DAPC has a tab of its own; a double click on another definition must lead back to
            // the command tab.
            QCOMPARE(tabs->currentWidget(), W<QWidget>(definition == dapc ? "sendDapcTab" : "sendCommandTab"));
            // Both types stand for commands that are to be sent twice, and the check box has to
            // follow them in either direction.
            const int type = definition->ResolvedType();
            QCOMPARE(twice->isChecked(), type == Twice || type == DoubleQuery);

            bool sentTwice = false;
            // After DAPC the other tab is in front, and GetSendEntry() composes from the tab that
            // is current. Without the switch the entry would not match the raw text of the command
            // tab.
            tabs->setCurrentWidget(W<QWidget>("sendCommandTab"));
            DaliCommandEntry entry = dock->GetSendEntry(&sentTwice);
            QCOMPARE(sentTwice, twice->isChecked());
            QCOMPARE(entry.frameValue, quint32(Raw().toUInt(nullptr, 16)));
            // The command tab does not hold a DAPC frame, so there is nothing to decode in this
            // case.
            if (definition == dapc)
                continue;
            if (definition->group && definition->group->deviceType >= 0) {
                // Decoded with the device type that ENABLE DEVICE TYPE selects on the bus: an addressed
                // command with the definition's number.
                QCOMPARE(entry.frameValue & 0xFF, quint32(definition->number));
                // The upper byte of the 16-bit frame is the address and the lower byte the
                // command. Command 227 to short address 0 is 0x01E3: 0xE3 = 227, and 0x01 is
                // address 0 with the selector bit.
                QCOMPARE(AddressByte::GetType(quint8(entry.frameValue >> 8), true), AddressByte::ShortAddress);
                // Bit 8 is the selector bit of the address byte. Without it the lower byte would
                // be a DAPC level and not a command.
                QVERIFY(entry.frameValue & 0x100);
                continue;
            }
            BuiltIn().Decode(&entry);
            // Compares pointers, so decoding has to arrive at this very definition and not at a
            // namesake from another table.
            QVERIFY2(entry.definition == definition, qPrintable(name + QLatin1Char(' ') + Raw()));
        }
    }

    void looksUpTelegrams()
    {
        auto* filter = W<QLineEdit>("filterDefinitionsEdit");
        auto* view = W<QTableView>("definitionListView");
        // Short address 0 with the selector bit, then 0x90 = 144, which is QUERY STATUS. Decode()
        // fills in the definition that the look-up needs.
        DaliCommandEntry status(quint32(0x0190), int(DaliForward), QDateTime::currentDateTime());
        BuiltIn().Decode(&status);

        // A filter that hides the definition is cleared; the row is selected at the top.
        filter->setText(QStringLiteral("RECALL"));
        dock->LookUpDefinition(&status);
        QCOMPARE(filter->text(), QString());
        const int row = RowOf(status.definition);
        QCOMPARE(view->selectionModel()->selectedRows().value(0).row(), row);
        // rowAt(0) is the row at the upper edge of the view, so this checks the scrolling and not
        // just the selection.
        QCOMPARE(view->rowAt(0), row);

        // A definition that the list does not hold (an event) keeps the filter and the selection.
        filter->setText(QStringLiteral("QUERY"));
        const QModelIndexList selected = view->selectionModel()->selectedRows();
        DaliCommandEntry event(quint32(0x8A0400), int(Dali2Forward), QDateTime::currentDateTime());
        // The definition is set by hand, because what matters is only that it comes from the event
        // table and is not in the list.
        event.definition = &BuiltIn().Dali2Table(3).commands.first();
        dock->LookUpDefinition(&event);
        QCOMPARE(filter->text(), QStringLiteral("QUERY"));
        // The text field and the model are checked separately: a look-up that cleared just one of
        // them would leave the list out of step with the field.
        QCOMPARE(dock->FilterModel()->FilterText(), QStringLiteral("QUERY"));
        QCOMPARE(view->selectionModel()->selectedRows(), selected);

        // A closed dock opens.
        dock->close();
        QVERIFY(dock->isHidden());
        dock->LookUpDefinition(&status);
        QVERIFY(!dock->isHidden());

        // The sync button looks the composed frame up.
        Type(W<QLineEdit>("sendCommandRawEdit"), QStringLiteral("0105"));
        W<QToolButton>("syncSendCommandButton")->click();
        QCOMPARE(dock->FilterModel()->DefinitionAt(view->selectionModel()->selectedRows().value(0)),
                 Named(QStringLiteral("RECALL MAX LEVEL"), 0));
    }

    void paintsTheStandardIcon()
    {
        QCOMPARE(StandardIconName(3), QStringLiteral(":/Entries/Dali105"));
        // A number that is no known standard gives an empty name.
        QCOMPARE(StandardIconName(7), QString());
        auto* view = W<QTableView>("definitionListView");
        auto* delegate = qobject_cast<DaliItemDelegate*>(view->itemDelegateForColumn(0));
        QVERIFY(delegate);
        const QModelIndex index = dock->FilterModel()->index(1, 0);
        QStyleOptionViewItem option;
        option.initFrom(view);
        // The plain delegate measures the same cell without an icon. The difference in width must
        // be the 16 pixels of the icon, scaled like the pixmaps.
        QStyledItemDelegate plain;
        QCOMPARE(delegate->sizeHint(option, index).width(),
                 plain.sizeHint(option, index).width() + 16 * IconProvider::Instance().PixmapScaleFactor());
        // grab() renders the view and thereby runs the delegate's painting, which sizeHint() alone
        // does not reach. The picture itself is tested only for being there.
        QVERIFY(!view->grab().isNull());
    }

    // ---- command tab -----------------------------------------------------------------------------------------

    // The command field refuses, as it is typed, what the frame cannot carry: more than the command byte,
    // or for a DALI special command anything but the number of a special (256 to 287).
    void commandFieldRefusesWhatTheFrameCannotHold_data()
    {
        QTest::addColumn<int>("standard");
        QTest::addColumn<int>("addressKind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("raw");
        // Typing goes digit by digit, and a digit that would make the number too large is refused.
        // 999 stops at 99 = 0x63 because 999 exceeds 255.
        QTest::newRow("DALI 999") << 0 << 0 << "999" << "99" << "0163";
        QTest::newRow("DALI 256") << 0 << 0 << "256" << "25" << "0119";
        QTest::newRow("DALI 255") << 0 << 0 << "255" << "255" << "01FF";
        // The limit works on the value as well as on the length: 123 = 0x7B is accepted, a fourth
        // digit is not. The address byte 81 is group 0.
        QTest::newRow("DALI fourth digit") << 0 << 1 << "1234" << "123" << "817B";
        QTest::newRow("DALI no sign or letters") << 0 << 0 << "-1a2" << "12" << "010C";
        QTest::newRow("DALI special 257") << 0 << 3 << "257" << "257" << "A300";
        // 28 stays because it can still grow into a special number such as 280; the last 8 would
        // make 288, one past the end.
        QTest::newRow("DALI special 288") << 0 << 3 << "288" << "28" << "";
        // No number from 256 to 287 begins with 9, so not even the first digit gets in.
        QTest::newRow("DALI special 999") << 0 << 3 << "999" << "" << "";
        QTest::newRow("DALI 2 999") << 2 << 0 << "999" << "99" << "01FE63";
        QTest::newRow("DALI FW 300") << 3 << 2 << "300" << "30" << "FF1E0100";
    }
    void commandFieldRefusesWhatTheFrameCannotHold()
    {
        QFETCH(int, standard);
        QFETCH(int, addressKind);
        QFETCH(QString, typed);
        QFETCH(QString, command);
        QFETCH(QString, raw);
        auto* field = W<QLineEdit>("sendCommandCommandEdit");
        ClickStandard(standard);
        // The address kind must be chosen before typing, because it decides whether the field
        // takes a byte or the number of a special command.
        Choose(W<SelectMenuButton>("sendCommandAddressButton"), addressKind);
        Type(field, typed);
        QCOMPARE(field->text(), command);
        if (raw.isEmpty())
            return; // a start of a special's number, completed or not
        QVERIFY(field->hasAcceptableInput());
        Choose(W<SelectMenuButton>("sendCommandAddressButton"), addressKind); // rebuilds the raw value
        QCOMPARE(Raw(), raw);
    }

    // A number that the new address kind cannot take is replaced by the one the raw value is built from.
    void commandOfAnotherAddressKindIsShownAsSent()
    {
        auto* field = W<QLineEdit>("sendCommandCommandEdit");
        // Address byte A3 is special command 257. Specials count up from A1 = 256 in steps of two,
        // because the lowest bit stays set.
        Type(W<QLineEdit>("sendCommandRawEdit"), QStringLiteral("A300"));
        QCOMPARE(field->text(), QStringLiteral("257"));
        Choose(W<SelectMenuButton>("sendCommandAddressButton"), AddressByte::ShortAddress);
        // 257 does not fit into a byte and becomes the nearest number that does, 255 = 0xFF. The
        // address box still holds (0xA3 >> 1) & 0x3F = 17, which as a short address gives 17 * 2 +
        // 1 = 0x23.
        QCOMPARE(field->text(), QStringLiteral("255"));
        QCOMPARE(Raw(), QStringLiteral("23FF")); // short address 17, from the special's number
        Type(field, QStringLiteral("5"));
        Choose(W<SelectMenuButton>("sendCommandAddressButton"), AddressByte::Special);
        // In the other direction 5 lies below the specials and becomes the lowest of them, 256,
        // with address byte A1.
        QCOMPARE(field->text(), QStringLiteral("256"));
        QCOMPARE(Raw(), QStringLiteral("A100"));
        QVERIFY(field->hasAcceptableInput());
    }

    // A raw field rebuilt while it has the focus (the address kind picked from its menu, which takes no
    // focus) goes on taking what is typed, from its first digit.
    void rawFieldTakesTypingAfterARebuild()
    {
        // A widget can have the keyboard focus only in the active window, so the test waits for
        // activation before it looks at hasFocus().
        QApplication::setActiveWindow(dock.get());
        QVERIFY(QTest::qWaitForWindowActive(dock.get()));
        auto* command = W<QLineEdit>("sendCommandCommandEdit");
        auto* raw = W<QLineEdit>("sendCommandRawEdit");
        QTest::mouseClick(command, Qt::LeftButton);
        QTest::keyClicks(command, QStringLiteral("999"));
        QTest::mouseClick(raw, Qt::LeftButton);
        Choose(W<SelectMenuButton>("sendCommandAddressButton"), AddressByte::Group);
        // The field took 99 of the typed 999, and 99 = 0x63 follows the address byte of group 0.
        QCOMPARE(Raw(), QStringLiteral("8163"));
        QVERIFY(raw->hasFocus());
        // The four digits replace the whole value only if the cursor is back at the front after
        // the rebuild. 07 is short address 3 with the selector bit, and 0x90 is 144.
        QTest::keyClicks(raw, QStringLiteral("0790"));
        QCOMPARE(Raw(), QStringLiteral("0790"));
        QCOMPARE(command->text(), QStringLiteral("144"));
        QCOMPARE(int(dock->CommandAddressMode()), int(AddressByte::ShortAddress));
        QCOMPARE(W<QSpinBox>("sendCommandAddressUpDown")->value(), 3);

        W<QTabWidget>("sendTabWidget")->setCurrentWidget(W<QWidget>("sendDapcTab"));
        auto* dapcRaw = W<QLineEdit>("sendDapcRawEdit");
        QTest::mouseClick(dapcRaw, Qt::LeftButton);
        Choose(W<SelectMenuButton>("sendDapcAddressButton"), AddressByte::Broadcast);
        QCOMPARE(DapcRaw(), QStringLiteral("FEFE"));
        QVERIFY(dapcRaw->hasFocus());
        // In a DAPC frame the selector bit is clear, so short address 5 is 0x0A here and would be
        // 0x0B in a command.
        QTest::keyClicks(dapcRaw, QStringLiteral("0A80"));
        QCOMPARE(DapcRaw(), QStringLiteral("0A80"));
        QCOMPARE(W<QSpinBox>("sendDapcRawLevelUpDown")->value(), 128);
        QCOMPARE(W<QSpinBox>("sendDapcAddressUpDown")->value(), 5);
    }

    void startsWithAShortAddressedDaliCommand()
    {
        QCOMPARE(Raw(), QStringLiteral("0100"));
        QCOMPARE(dock->selectedSendStandard(), 0);
        QCOMPARE(int(dock->CommandAddressMode()), int(AddressByte::ShortAddress));
        QCOMPARE(int(dock->CommandInstanceMode()), int(InstanceByte::Device));
        // The field starts empty although the raw value has a 00 in its place: an empty command
        // counts as 0.
        QCOMPARE(W<QLineEdit>("sendCommandCommandEdit")->text(), QString());
        QCOMPARE(W<QLineEdit>("sendCommandDtrEdit")->text(), QStringLiteral("00"));
        QVERIFY(!W<QCheckBox>("sendCommandDoubleCheckBox")->isChecked());
        QVERIFY(!W<QCheckBox>("sendCommandDtrCheckBox")->isChecked());
        QVERIFY(!W<SelectMenuButton>("sendCommandInstanceButton")->isEnabled());
        QVERIFY(!W<QSpinBox>("sendCommandClassUpDown")->isEnabled());
        QCOMPARE(W<QSpinBox>("sendCommandAddressUpDown")->maximum(), 63);
        QVERIFY(W<QPushButton>("sendCommandStandardEDButton")->isHidden());
        QCOMPARE(W<QTabWidget>("sendTabWidget")->currentWidget(), W<QWidget>("sendCommandTab"));

        Choose(W<SelectMenuButton>("sendCommandAddressButton"), AddressByte::Broadcast);
        QCOMPARE(Raw(), QStringLiteral("FF00"));
        // A broadcast has no address number, so the box is switched off instead of showing a
        // number without effect.
        QVERIFY(!W<QSpinBox>("sendCommandAddressUpDown")->isEnabled());
        Choose(W<SelectMenuButton>("sendCommandAddressButton"), AddressByte::ShortAddress);
        W<QLineEdit>("sendCommandCommandEdit")->setText(QStringLiteral("25"));
        Enter(W<QSpinBox>("sendCommandAddressUpDown"), 5);
        // Short address 5 is 5 * 2 + 1 = 0x0B, and 25 is 0x19.
        QCOMPARE(Raw(), QStringLiteral("0B19"));
    }

    // The raw value follows the command, address, class and instance controls, and typing it back sets
    // them again.
    void rawValueFollowsTheControls_data()
    {
        QTest::addColumn<int>("standard");
        QTest::addColumn<int>("addressKind");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("instanceKind");
        QTest::addColumn<int>("classValue");
        QTest::addColumn<QString>("raw");
        // Used for the rows whose frames carry no instance number. Outside standard 2 the test
        // does not even touch the instance menu.
        const int none = InstanceByte::Device;
        // The address byte is n * 2 + 1 for a short address and 0x81 + n * 2 for a group, so group
        // 3 gives 87. Broadcast is FF and broadcast to unaddressed devices FD.
        QTest::newRow("DALI short address") << 0 << 0 << 5 << 25 << none << 0 << "0B19";
        QTest::newRow("DALI group") << 0 << 1 << 3 << 5 << none << 0 << "8705";
        QTest::newRow("DALI broadcast") << 0 << 2 << 0 << 0 << none << 0 << "FF00";
        QTest::newRow("DALI broadcast unaddressed") << 0 << 4 << 0 << 144 << none << 0 << "FD90";
        QTest::newRow("DALI highest short address") << 0 << 0 << 63 << 160 << none << 0 << "7FA0";
        // An eDALI frame puts the class in front: class 3, then short address 5 as 0B, then
        // command 17 = 0x11.
        QTest::newRow("eD class") << 1 << 0 << 5 << 17 << none << 3 << "030B11";
        // A DALI-2 frame has the instance byte in the middle. FE there addresses the device as a
        // whole.
        QTest::newRow("DALI 2 device") << 2 << 0 << 2 << 48 << none << 0 << "05FE30";
        QTest::newRow("DALI 2 instance group") << 2 << 0 << 1 << 16 << int(InstanceByte::InstanceGroup) << 3
                                               << "038310";
        // The instance byte is the bare number for an instance, 0x80 + n for an instance group and
        // 0xC0 + n for an instance type. Group 9 gives 0x81 + 18 = 0x93 in front.
        QTest::newRow("DALI 2 instance number on a group") << 2 << 1 << 9 << 128 << 0 << 7 << "930780";
        QTest::newRow("DALI 2 instance type") << 2 << 0 << 0 << 128 << int(InstanceByte::InstanceType) << 3
                                              << "01C380";
        // Features have their own bases: 0x20 for a number, 0xA0 for a group and 0x60 for a type.
        // Number 5 gives 0x25.
        QTest::newRow("DALI 2 feature on instance number")
            << 2 << 0 << 0 << 142 << int(InstanceByte::FeatureOnInstanceNumber) << 5 << "01258E";
        QTest::newRow("DALI 2 feature on instance group")
            << 2 << 0 << 0 << 142 << int(InstanceByte::FeatureOnInstanceGroup) << 2 << "01A28E";
        QTest::newRow("DALI 2 feature on instance type")
            << 2 << 0 << 0 << 142 << int(InstanceByte::FeatureOnInstanceType) << 4 << "01648E";
        QTest::newRow("DALI 2 instance broadcast") << 2 << 2 << 0 << 128 << int(InstanceByte::InstanceBroadcast) << 0
                                                   << "FFFF80";
        QTest::newRow("DALI 2 feature broadcast") << 2 << 0 << 3 << 0 << int(InstanceByte::FeatureBroadcast) << 0
                                                  << "07F900";
        QTest::newRow("DALI 2 feature on device") << 2 << 4 << 0 << 5 << int(InstanceByte::FeatureOnDevice) << 0
                                                  << "FDFC05";
        QTest::newRow("DALI 2 feature on instance broadcast")
            << 2 << 0 << 6 << 1 << int(InstanceByte::FeatureOnInstanceBroadcast) << 0 << "0DFD01";
    }
    void rawValueFollowsTheControls()
    {
        QFETCH(int, standard);
        QFETCH(int, addressKind);
        QFETCH(int, address);
        QFETCH(int, command);
        QFETCH(int, instanceKind);
        QFETCH(int, classValue);
        QFETCH(QString, raw);
        auto* addressBox = W<QSpinBox>("sendCommandAddressUpDown");
        auto* classBox = W<QSpinBox>("sendCommandClassUpDown");
        auto* commandField = W<QLineEdit>("sendCommandCommandEdit");

        // The standard comes first because it decides which of the other controls are enabled.
        ClickStandard(standard);
        QCOMPARE(dock->selectedSendStandard(), standard);
        QCOMPARE(W<SelectMenuButton>("sendCommandInstanceButton")->isEnabled(), standard == 2);
        commandField->setText(QString::number(command));
        if (standard == 2)
            Choose(W<SelectMenuButton>("sendCommandInstanceButton"), instanceKind);
        // Checked after the instance kind was chosen, as the kind decides whether a number belongs
        // to it. For the broadcast kinds the box is left alone.
        if (classBox->isEnabled())
            Enter(classBox, classValue);
        Choose(W<SelectMenuButton>("sendCommandAddressButton"), addressKind);
        if (addressBox->isEnabled())
            Enter(addressBox, address);
        QCOMPARE(Raw(), raw);
        // "H" in an input mask stands for a required hexadecimal digit, so the mask must ask for
        // as many digits as the standard's frame has: 4, 6 or 8.
        QCOMPARE(W<QLineEdit>("sendCommandRawEdit")->inputMask().left(raw.size()), QString(raw.size(), 'H'));

        // Other controls, then the raw value typed back.
        Choose(W<SelectMenuButton>("sendCommandAddressButton"), AddressByte::Group);
        // The controls are moved away from the expected values first. Otherwise the comparisons
        // below would pass even if typing the raw value changed nothing.
        Enter(addressBox, 15);
        commandField->setText(QStringLiteral("99"));
        if (standard == 2)
            Choose(W<SelectMenuButton>("sendCommandInstanceButton"), InstanceByte::InstanceNumber);
        Type(W<QLineEdit>("sendCommandRawEdit"), raw);
        QCOMPARE(Raw(), raw);
        QCOMPARE(int(dock->CommandAddressMode()), addressKind);
        QCOMPARE(W<SelectMenuButton>("sendCommandAddressButton")->CurrentValue(), addressKind);
        QCOMPARE(addressBox->value(), address);
        QCOMPARE(commandField->text(), QString::number(command));
        if (standard == 2) {
            QCOMPARE(int(dock->CommandInstanceMode()), instanceKind);
            QCOMPARE(W<SelectMenuButton>("sendCommandInstanceButton")->CurrentValue(), instanceKind);
        }
        // The class box means something only for eDALI and for instance kinds with a number;
        // otherwise its value is not part of the frame.
        if (standard == 1 || (standard == 2 && HasInstanceNumber(instanceKind)))
            QCOMPARE(classBox->value(), classValue);
    }

    // Typed raw values of every standard set the controls, specials and top-bit values included.
    void typedRawValueSetsTheControls_data()
    {
        QTest::addColumn<int>("standard");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("addressKind");
        QTest::addColumn<int>("address");
        QTest::addColumn<bool>("addressEnabled");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("classValue"); // -1: not compared
        QTest::newRow("DALI broadcast") << 0 << "FF05" << 2 << 0 << false << "5" << -1;
        // For a DALI special the address box shows (byte >> 1) & 0x3F, thus 17 for A3 and 32 for
        // C1, and is disabled. The command field shows the number of the special instead.
        QTest::newRow("DALI special DTR0 names its command") << 0 << "A355" << 3 << 17 << false << "257" << -1;
        QTest::newRow("DALI special ENABLE DEVICE TYPE") << 0 << "C106" << 3 << 32 << false << "272" << -1;
        // DALI-2 keeps the complete address byte in the box, not the shifted one. The second byte
        // goes to the class box, and the command field shows 0 whatever the third byte is.
        QTest::newRow("DALI 2 special keeps its address byte") << 2 << "C13110" << 3 << 0xC1 << false << "0" << 0x31;
        QTest::newRow("DALI 2 two-byte special") << 2 << "C71234" << 3 << 0xC7 << false << "0" << 0x12;
        QTest::newRow("DALI FW short address") << 3 << "01FB0200" << 0 << 0 << true << "251" << -1;
        // A value above 0x7FFFFFFF does not fit into a signed 32-bit number, so this row catches a
        // conversion by way of int. The second byte, FB = 251, is the command.
        QTest::newRow("DALI FW top bit set") << 3 << "FFFB0A00" << 2 << 0 << false << "251" << -1;
        QTest::newRow("DALI FW special") << 3 << "CB000102" << 3 << 37 << false << "0" << -1;
        // Class 15, group 2 as 0x81 + 4 = 0x85, command 17.
        QTest::newRow("eD class") << 1 << "0F8511" << 1 << 2 << true << "17" << 15;
    }
    void typedRawValueSetsTheControls()
    {
        QFETCH(int, standard);
        QFETCH(QString, raw);
        QFETCH(int, addressKind);
        QFETCH(int, address);
        QFETCH(bool, addressEnabled);
        QFETCH(QString, command);
        QFETCH(int, classValue);
        ClickStandard(standard);
        Type(W<QLineEdit>("sendCommandRawEdit"), raw);
        QCOMPARE(Raw(), raw);
        QCOMPARE(int(dock->CommandAddressMode()), addressKind);
        QCOMPARE(W<QSpinBox>("sendCommandAddressUpDown")->value(), address);
        QCOMPARE(W<QSpinBox>("sendCommandAddressUpDown")->isEnabled(), addressEnabled);
        QCOMPARE(W<QLineEdit>("sendCommandCommandEdit")->text(), command);
        if (classValue >= 0)
            QCOMPARE(W<QSpinBox>("sendCommandClassUpDown")->value(), classValue);
        // Starts as true, so the check below proves that GetSendEntry() writes the flag and does
        // not just leave it alone.
        bool twice = true;
        const DaliCommandEntry entry = dock->GetSendEntry(&twice);
        QCOMPARE(entry.frameValue, quint32(raw.toUInt(nullptr, 16)));
        QCOMPARE(entry.frameType, FrameKindOfStandard(standard));
        QVERIFY(!twice);
        // The entry is composed but not decoded; a caller who wants the definition has to run
        // Decode() on it.
        QVERIFY(!entry.definition);
    }

    // A DALI 2 special read from its raw value is rebuilt with its own address byte, not as a short address.
    void dali2SpecialRebuildsWithItsAddress()
    {
        W<QLineEdit>("filterDefinitionsEdit")->setText(QStringLiteral("DTR0"));
        DoubleClick(Named(QStringLiteral("DTR0"), 2));
        QCOMPARE(Raw(), QStringLiteral("C13000"));
        Type(W<QLineEdit>("sendCommandRawEdit"), QStringLiteral("C13110"));
        auto* classBox = W<QSpinBox>("sendCommandClassUpDown");
        QVERIFY(classBox->isEnabled());
        // Changing the second byte rebuilds the frame. C1 stays, but the typed 10 is lost: the
        // command field stands at 0 for such a frame, and the last byte is built from it.
        Enter(classBox, 0x32);
        QCOMPARE(Raw(), QStringLiteral("C13200"));
    }

    // An instance kind left from an instance command does not change the opcode of a DALI 2 special.
    void dali2SpecialIgnoresTheInstanceKind()
    {
        W<QLineEdit>("filterDefinitionsEdit")->setText(QStringLiteral("QUERY INSTANCE TYPE"));
        DoubleClick(Named(QStringLiteral("QUERY INSTANCE TYPE"), 2));
        Choose(W<SelectMenuButton>("sendCommandInstanceButton"), InstanceByte::InstanceGroup);
        Enter(W<QSpinBox>("sendCommandClassUpDown"), 3);
        // Short address 0, instance group 3 as 0x83, then command 0x80. This leaves an instance
        // kind behind that the next definition must not use.
        QCOMPARE(Raw(), QStringLiteral("018380"));
        W<QLineEdit>("filterDefinitionsEdit")->setText(QStringLiteral("DTR0"));
        DoubleClick(Named(QStringLiteral("DTR0"), 2));
        // The kind is still selected, so the correct frame below comes from ignoring it and not
        // from resetting it. Applied to DTR0, it would spoil the 30 in the second byte.
        QCOMPARE(int(dock->CommandInstanceMode()), int(InstanceByte::InstanceGroup));
        QCOMPARE(Raw(), QStringLiteral("C13000"));
        W<QLineEdit>("filterDefinitionsEdit")->setText(QStringLiteral("TERMINATE"));
        DoubleClick(Named(QStringLiteral("TERMINATE"), 2));
        // TERMINATE has 0 in both bytes after the address, where a stray group bit would be plain
        // to see.
        QCOMPARE(Raw(), QStringLiteral("C10000"));
    }

    void takesDaliFwDefinitions()
    {
        W<QLineEdit>("filterDefinitionsEdit")->setText(QStringLiteral("FW"));
        DoubleClick(Named(QStringLiteral("ENABLE FW RESTART"), 3));
        // FB = 251 is the command and 02 the second operand, which is also the number in the row
        // label FW2.
        QCOMPARE(Raw(), QStringLiteral("01FB0200"));
        QCOMPARE(W<QLineEdit>("sendCommandCommandEdit")->text(), QStringLiteral("251"));
        QVERIFY(W<QCheckBox>("sendCommandDoubleCheckBox")->isChecked());
        // Without numeric op2 and op3 the previous raw value's bytes stay.
        W<QLineEdit>("filterDefinitionsEdit")->setText(QStringLiteral("BEGIN BLOCK"));
        DoubleClick(Named(QStringLiteral("BEGIN BLOCK"), 3));
        // The 02 in the third byte is left over from the restart command before it; BEGIN BLOCK
        // brings no number of its own for that place.
        QCOMPARE(Raw(), QStringLiteral("CB000200"));
        QVERIFY(!W<QCheckBox>("sendCommandDoubleCheckBox")->isChecked());
        // The top bit of a 32-bit value survives sending and the look-up.
        Type(W<QLineEdit>("sendCommandRawEdit"), QStringLiteral("FFFB0A00"));
        W<QToolButton>("sendCommandButton")->click();
        // The frame goes out once, since taking BEGIN BLOCK cleared the check box that the restart
        // command had set.
        QCOMPARE(line->sent, (QList<RecordingLine::Sent>{{DaliFwForward, 0xFFFB0A00u, 0}}));
        W<QToolButton>("syncSendCommandButton")->click();
        auto* view = W<QTableView>("definitionListView");
        QCOMPARE(dock->FilterModel()->DefinitionAt(view->selectionModel()->selectedRows().value(0)),
                 Named(QStringLiteral("QUERY BLOCK 0 ACCEPTED"), 3));
    }

    void takesDaliDefinitionsAcrossStandards()
    {
        auto* filter = W<QLineEdit>("filterDefinitionsEdit");
        // An address chosen by the user should outlast a change of definition, so the test starts
        // from group 4 and not from the default.
        Choose(W<SelectMenuButton>("sendCommandAddressButton"), AddressByte::Group);
        Enter(W<QSpinBox>("sendCommandAddressUpDown"), 4);
        filter->setText(QStringLiteral("QUERY INSTANCE TYPE"));
        DoubleClick(Named(QStringLiteral("QUERY INSTANCE TYPE"), 2));
        // An instance command from Device: instance number 0; the group stays.
        QCOMPARE(int(dock->CommandInstanceMode()), int(InstanceByte::InstanceNumber));
        // 0x81 + 4 * 2 = 0x89 is the group, 00 instance number 0 and 80 the command.
        QCOMPARE(Raw(), QStringLiteral("890080"));
        filter->setText(QStringLiteral("DTR1:DTR0"));
        DoubleClick(Named(QStringLiteral("DTR1:DTR0"), 2));
        QCOMPARE(int(dock->CommandAddressMode()), int(AddressByte::Special));
        QCOMPARE(Raw(), QStringLiteral("C70000"));
        filter->setText(QStringLiteral("QUERY DEVICE STATUS"));
        DoubleClick(Named(QStringLiteral("QUERY DEVICE STATUS"), 2));
        // The special before it replaced the group, so an ordinary command goes back to a short
        // address. A special address kind left over would give a wrong frame here.
        QCOMPARE(int(dock->CommandAddressMode()), int(AddressByte::ShortAddress));
        QCOMPARE(int(dock->CommandInstanceMode()), int(InstanceByte::Device));
        filter->setText(QStringLiteral("DTR0"));
        DoubleClick(Named(QStringLiteral("DTR0"), 0));
        // The same name as in DALI-2, but with the DALI definition the frame is 16 bits long and
        // A3 itself is the command.
        QCOMPARE(Raw(), QStringLiteral("A300"));
        QCOMPARE(W<QLineEdit>("sendCommandCommandEdit")->text(), QStringLiteral("257"));

        filter->setText(QStringLiteral("DAPC"));
        DoubleClick(&BuiltIn().DapcCommand(false));
        QCOMPARE(W<QTabWidget>("sendTabWidget")->currentWidget(), W<QWidget>("sendDapcTab"));
    }

    void sendsTheCommandAfterItsDtr_data()
    {
        using Sent = RecordingLine::Sent;
        QTest::addColumn<int>("standard");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("twice");
        QTest::addColumn<QString>("dtr"); // empty: box unchecked
        QTest::addColumn<QList<Sent>>("sent");
        QTest::newRow("DALI once") << 0 << "0390" << false << "" << QList<Sent>{{DaliForward, 0x0390, 0}};
        // Only the command carries the flag for sending twice. The DTR is loaded once beforehand
        // with the DALI special A3.
        QTest::newRow("DALI twice, DTR once") << 0 << "032A" << true << "C8"
                                               << QList<Sent>{{DaliForward, 0xA3C8, 0}, {DaliForward, 0x032A, 1}};
        // DALI-2 loads its DTR0 with a 24-bit frame of its own, C1 30 and the value.
        QTest::newRow("DALI 2 DTR") << 2 << "0100E1" << false << "10"
                                    << QList<Sent>{{Dali2Forward, 0xC13010, 0}, {Dali2Forward, 0x0100E1, 0}};
        // Before a DALI-FW command the DTR goes out as a 16-bit DALI frame, so two frame types
        // follow one another here.
        QTest::newRow("DALI FW DTR") << 3 << "01FB0500" << false << "07"
                                     << QList<Sent>{{DaliForward, 0xA307, 0}, {DaliFwForward, 0x01FB0500, 0}};
    }
    void sendsTheCommandAfterItsDtr()
    {
        QFETCH(int, standard);
        QFETCH(QString, raw);
        QFETCH(bool, twice);
        QFETCH(QString, dtr);
        QFETCH(QList<RecordingLine::Sent>, sent);
        ClickStandard(standard);
        Type(W<QLineEdit>("sendCommandRawEdit"), raw);
        W<QCheckBox>("sendCommandDoubleCheckBox")->setChecked(twice);
        W<QCheckBox>("sendCommandDtrCheckBox")->setChecked(!dtr.isEmpty());
        if (!dtr.isEmpty())
            Type(W<QLineEdit>("sendCommandDtrEdit"), dtr);
        // Watches for a message box that should not appear; after a successful send its list must
        // be empty.
        ModalWatcher watcher;
        W<QToolButton>("sendCommandButton")->click();
        QCOMPARE(line->sent, sent);
        QCOMPARE(watcher.titles, QStringList());
    }

    void reportsFailedSends_data()
    {
        using Sent = RecordingLine::Sent;
        // "-" stands for an unchecked DTR box. An empty text means that the box is checked but
        // nothing was entered, which is the invalid case.
        QTest::addColumn<QString>("dtr");
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QList<Sent>>("sent");
        QTest::addColumn<QString>("message");
        QTest::newRow("invalid DTR sends nothing")
            << "" << QList<int>{} << QList<Sent>{}
            << "The DTR is invalid. Enter a two-digit hexadecimal value or uncheck the DTR check box.";
        // The command would act on whatever DTR0 the device holds.
        QTest::newRow("failed DTR keeps the command back")
            << "2A" << QList<int>{SendResult::SendFailed} << QList<Sent>{{DaliForward, 0xA32A, 0}}
            << "The DTR could not be sent correctly. The command was not sent.";
        QTest::newRow("unsent DTR keeps the command back")
            << "2A" << QList<int>{SendResult::NotSent} << QList<Sent>{{DaliForward, 0xA32A, 0}}
            << "The DTR could not be sent correctly. The command was not sent.";
        // Without a DTR the one prepared status goes to the command itself. In the rows above it
        // went to the DTR, and the command never reached the line.
        QTest::newRow("failed command") << "-" << QList<int>{SendResult::SendFailed}
                                        << QList<Sent>{{DaliForward, 0x032A, 1}}
                                        << "The command could not be sent correctly.";
        // Trash means that something came back that was no proper answer. The command did go out,
        // so no message appears.
        QTest::newRow("answers and trash are success")
            << "-" << QList<int>{SendResult::Trash} << QList<Sent>{{DaliForward, 0x032A, 1}} << "";
    }
    void reportsFailedSends()
    {
        QFETCH(QString, dtr);
        QFETCH(QList<int>, statuses);
        QFETCH(QList<RecordingLine::Sent>, sent);
        QFETCH(QString, message);
        Type(W<QLineEdit>("sendCommandRawEdit"), QStringLiteral("032A"));
        W<QCheckBox>("sendCommandDoubleCheckBox")->setChecked(true);
        W<QCheckBox>("sendCommandDtrCheckBox")->setChecked(dtr != QLatin1String("-"));
        W<QLineEdit>("sendCommandDtrEdit")->setText(dtr);
        line->statuses = statuses;
        ModalWatcher watcher;
        W<QToolButton>("sendCommandButton")->click();
        QCOMPARE(line->sent, sent);
        // The statuses give at most one message: once the DTR has failed there is no second one
        // about the command.
        QCOMPARE(watcher.texts, message.isEmpty() ? QStringList() : QStringList{message});
        if (!message.isEmpty())
            QCOMPARE(watcher.titles, QStringList{QStringLiteral("Sending command failed")});
    }

    void sendsNothingWithoutANumberOrALine()
    {
        ModalWatcher watcher;
        // An empty field is not an error. The three buttons do nothing and stay silent, in
        // contrast to an empty DTR with its box checked.
        W<QLineEdit>("sendCommandRawEdit")->clear();
        W<QToolButton>("sendCommandButton")->click();
        W<QLineEdit>("sendDapcRawEdit")->clear();
        W<QToolButton>("sendDapcButton")->click();
        W<QToolButton>("sendBitsButton")->click();
        QVERIFY(line->sent.isEmpty() && line->bits.isEmpty());

        // A null line is allowed and means that nothing is connected. Sending is then skipped
        // without a message.
        dock->SetCommunication(nullptr);
        Type(W<QLineEdit>("sendCommandRawEdit"), QStringLiteral("0390"));
        W<QToolButton>("sendCommandButton")->click();
        QVERIFY(line->sent.isEmpty());
        QCOMPARE(watcher.titles, QStringList());

        // A forwarding provider with no provider behind it sends nothing, which is reported.
        ProviderConfiguration configuration{QList<ProviderFactory>{}};
        // This line exists but cannot pass anything on. Unlike with a null line, the user has to
        // learn that the command went nowhere.
        dock->SetCommunication(configuration.GetForwardProvider());
        W<QToolButton>("sendCommandButton")->click();
        Type(W<QLineEdit>("sendBitsRawEdit"), QStringLiteral("5"));
        W<QToolButton>("sendBitsButton")->click();
        QCOMPARE(watcher.texts, (QStringList{QStringLiteral("The command could not be sent correctly."),
                                             QStringLiteral("The bit pattern could not be sent correctly.")}));
        // The configuration ends with this function, but the dock lives on until cleanup(). Taking
        // the line away keeps the dock from holding a pointer to a destroyed provider.
        dock->SetCommunication(nullptr);
    }

    void composesTheCurrentCommandForScripts()
    {
        Type(W<QLineEdit>("sendCommandRawEdit"), QStringLiteral("0B19"));
        W<QCheckBox>("sendCommandDoubleCheckBox")->setChecked(true);
        bool twice = false;
        DaliCommandEntry entry = dock->GetSendEntry(&twice);
        QCOMPARE(entry.frameValue, 0x0B19u);
        QCOMPARE(entry.frameType, int(DaliForward));
        QVERIFY(twice);
        W<QTabWidget>("sendTabWidget")->setCurrentWidget(W<QWidget>("sendDapcTab"));
        const DaliCommandEntry dapc = dock->GetSendEntry(&twice);
        // GetSendEntry() follows the current tab: short address 0 without the selector bit, level
        // 254 = 0xFE. The flag was true from the call before, so it must have been reset.
        QCOMPARE(dapc.frameValue, 0x00FEu);
        QCOMPARE(dapc.frameType, int(DaliForward));
        QVERIFY(!twice);
        W<QTabWidget>("sendTabWidget")->setCurrentWidget(W<QWidget>("sendCommandTab"));
        W<QLineEdit>("sendCommandRawEdit")->clear();
        // The pointer for the flag may be null. Without a raw value the entry has frame 0 and type
        // 0, by which a caller can tell that there is nothing to send.
        const DaliCommandEntry none = dock->GetSendEntry(nullptr);
        QCOMPARE(none.frameValue, 0u);
        QCOMPARE(none.frameType, 0);
    }

    // ---- DAPC tab --------------------------------------------------------------------------------------------

    void startsAtFullLevel()
    {
        QCOMPARE(DapcRaw(), QStringLiteral("00FE"));
        QCOMPARE(W<QSpinBox>("sendDapcRawLevelUpDown")->value(), 254);
        QCOMPARE(W<QSlider>("sendDapcLevelSlider")->value(), 254);
        QCOMPARE(W<QDoubleSpinBox>("sendDapcPercentLevelUpDown")->value(), 100.0);
        // Opacity 1.0 paints the bright lamp completely over the dark one.
        QCOMPARE(Picture(W<QLabel>("sendDapcIconLabel")), LitPicture(1.0));
        // Short address, group, broadcast and broadcast to unaddressed devices, the four kinds
        // that the next table goes through.
        QCOMPARE(W<SelectMenuButton>("sendDapcAddressButton")->menu()->actions().size(), 4);
    }

    void levelAndAddressGiveTheDapcFrame_data()
    {
        QTest::addColumn<int>("addressKind");
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("input"); // slider, raw or percent
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("level");
        // The address bytes are those of a command less the selector bit: group 3 is 86 instead of
        // 87, broadcast FE instead of FF.
        QTest::newRow("group 3 off") << 1 << 3 << "raw" << 0.0 << "8600" << 0;
        QTest::newRow("broadcast MASK") << 2 << 0 << "raw" << 255.0 << "FEFF" << 255;
        QTest::newRow("broadcast unaddressed") << 4 << 0 << "slider" << 128.0 << "FC80" << 128;
        QTest::newRow("short address 63 by slider") << 0 << 63 << "slider" << 1.0 << "7E01" << 1;
        QTest::newRow("0 percent is off") << 0 << 0 << "percent" << 0.0 << "0000" << 0;
        // Below the lowest step of the curve: level 1, not a wrapped-around byte.
        QTest::newRow("0.05 percent") << 0 << 0 << "percent" << 0.05 << "0001" << 1;
        QTest::newRow("0.01 percent") << 0 << 0 << "percent" << 0.01 << "0001" << 1;
        QTest::newRow("0.1 percent") << 0 << 0 << "percent" << 0.1 << "0001" << 1;
        // The curve is logarithmic: level 228 is about 49.2 percent and 229 about 50.5, so 50
        // percent ends at 228 = 0xE4, the last level that does not exceed it.
        QTest::newRow("50 percent") << 0 << 0 << "percent" << 50.0 << "00E4" << 228;
        QTest::newRow("100 percent") << 0 << 0 << "percent" << 100.0 << "00FE" << 254;
    }
    void levelAndAddressGiveTheDapcFrame()
    {
        QFETCH(int, addressKind);
        QFETCH(int, address);
        QFETCH(QString, input);
        QFETCH(double, value);
        QFETCH(QString, raw);
        QFETCH(int, level);
        Choose(W<SelectMenuButton>("sendDapcAddressButton"), addressKind);
        auto* addressBox = W<QSpinBox>("sendDapcAddressUpDown");
        QCOMPARE(addressBox->isEnabled(), addressKind <= 1);
        // 64 short addresses and 16 groups. For the broadcasts the box is disabled, and its range
        // is that of a whole byte.
        QCOMPARE(addressBox->maximum(), addressKind == 0 ? 63 : addressKind == 1 ? 15 : 255);
        if (addressBox->isEnabled())
            Enter(addressBox, address);
        if (input == QLatin1String("slider")) {
            W<QSlider>("sendDapcLevelSlider")->setValue(int(value));
        } else if (input == QLatin1String("raw")) {
            Enter(W<QSpinBox>("sendDapcRawLevelUpDown"), int(value));
        } else {
            auto* percent = W<QDoubleSpinBox>("sendDapcPercentLevelUpDown");
            percent->setValue(value);
            // Enter finishes the editing as a user would; setValue() alone does not emit
            // editingFinished().
            QTest::keyClick(percent, Qt::Key_Enter);
        }
        QCOMPARE(DapcRaw(), raw);
        QCOMPARE(int(dock->DapcLevel()), level);
        // 255 is MASK and no brightness. Slider and percentage are disabled for it, and the slider
        // rests at 254, while the raw level still shows 255.
        const bool mask = level == 255;
        QCOMPARE(W<QSlider>("sendDapcLevelSlider")->isEnabled(), !mask);
        QCOMPARE(W<QDoubleSpinBox>("sendDapcPercentLevelUpDown")->isEnabled(), !mask);
        QCOMPARE(W<QSlider>("sendDapcLevelSlider")->value(), mask ? 254 : level);
        QCOMPARE(W<QSpinBox>("sendDapcRawLevelUpDown")->value(), level);
        auto* picture = W<QLabel>("sendDapcIconLabel");
        if (mask) {
            QCOMPARE(Picture(picture), IconProvider::Instance()
                                           .Pixmap(QStringLiteral(":/Entries/DapcMask"))
                                           .toImage()
                                           .convertToFormat(QImage::Format_ARGB32_Premultiplied));
            QCOMPARE(picture->toolTip(), QStringLiteral("Direct Arc Power with MASK (0xFF) will stop a running fade, "
                                                        "but will not alter the actual level."));
        } else {
            // Level 0 means off and is no point of the logarithmic curve, so its opacity is given
            // directly.
            QCOMPARE(Picture(picture), LitPicture(level == 0 ? 0.0 : PercentFromArcPowerLevel(quint8(level)) / 100.0));
            QCOMPARE(picture->toolTip(), QString());
        }
    }

    void typedDapcValueSetsAddressAndLevel_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("addressKind");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("level");
        QTest::addColumn<quint32>("sent");
        QTest::newRow("broadcast MASK") << "FEFF" << 2 << 0 << 255 << 0xFEFFu;
        // 0B is short address 5 with the selector bit set, which would make it a command. The bit
        // is cleared on sending, so 0A80 goes out.
        QTest::newRow("short address 5") << "0B80" << 0 << 5 << 128 << 0x0A80u;
        QTest::newRow("group 15") << "9E10" << 1 << 15 << 16 << 0x9E10u;
        // The selector bit would make it RECALL MAX LEVEL; what the controls show is sent.
        QTest::newRow("selector bit set") << "FF05" << 2 << 0 << 5 << 0xFE05u;
    }
    void typedDapcValueSetsAddressAndLevel()
    {
        QFETCH(QString, raw);
        QFETCH(int, addressKind);
        QFETCH(int, address);
        QFETCH(int, level);
        QFETCH(quint32, sent);
        Type(W<QLineEdit>("sendDapcRawEdit"), raw);
        // Typing leaves the text as entered, even with the selector bit set. It is corrected only
        // by the send button, as the last line of the test shows.
        QCOMPARE(DapcRaw(), raw);
        QCOMPARE(int(dock->DapcAddressMode()), addressKind);
        QCOMPARE(W<SelectMenuButton>("sendDapcAddressButton")->CurrentValue(), addressKind);
        QCOMPARE(W<QSpinBox>("sendDapcAddressUpDown")->value(), address);
        QCOMPARE(int(dock->DapcLevel()), level);
        QCOMPARE(W<QSpinBox>("sendDapcRawLevelUpDown")->value(), level);

        W<QTabWidget>("sendTabWidget")->setCurrentWidget(W<QWidget>("sendDapcTab"));
        QCOMPARE(dock->GetSendEntry().frameValue, sent);
        W<QToolButton>("sendDapcButton")->click();
        QCOMPARE(line->sent, (QList<RecordingLine::Sent>{{DaliForward, sent, 0}}));
        QCOMPARE(DapcRaw(), RawValueText(sent, 4));
    }

    void reportsAFailedDapc()
    {
        // The default value is sent and fails. The text of the message differs from that of the
        // command tab, the title does not.
        line->statuses = {SendResult::NotSent};
        ModalWatcher watcher;
        W<QToolButton>("sendDapcButton")->click();
        QCOMPARE(line->sent, (QList<RecordingLine::Sent>{{DaliForward, 0x00FE, 0}}));
        QCOMPARE(watcher.titles, QStringList{QStringLiteral("Sending command failed")});
        QCOMPARE(watcher.texts, QStringList{QStringLiteral("The DAP command could not be sent correctly.")});
    }

    // ---- bits tab --------------------------------------------------------------------------------------------

    void sendsBitPatterns_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("bitCount");
        QTest::addColumn<QByteArray>("bytes");
        // The pattern is sent from its highest bit and filled up with zeros on the right: 0101
        // becomes 0101 0000 = 0x50.
        QTest::newRow("5 in 4 bits") << "5" << 4 << QByteArray::fromHex("50");
        // The bit count decides, not the digits typed: of 1 1111 only the lowest four bits remain.
        QTest::newRow("higher bits are dropped") << "1F" << 4 << QByteArray::fromHex("F0");
        QTest::newRow("12 bits") << "A5C" << 12 << QByteArray::fromHex("A5C0");
        // Forty bits do not fit into a 32-bit number, so this row would lose its upper byte in
        // one.
        QTest::newRow("40 bits") << "FFFFFFFFFF" << 40 << QByteArray::fromHex("FFFFFFFFFF");
        // With 17 bits no digit lies on a byte boundary: 0x1ABCD shifted left by 7 is 0xD5E680,
        // three bytes with seven filler bits.
        QTest::newRow("17 bits") << "1ABCD" << 17 << QByteArray::fromHex("D5E680");
    }
    void sendsBitPatterns()
    {
        QFETCH(QString, raw);
        QFETCH(int, bitCount);
        QFETCH(QByteArray, bytes);
        // The count starts at 4 and the tests set it themselves; the row with 5 in 4 bits relies
        // on no other default.
        QCOMPARE(W<QSpinBox>("sendBitsBitCountUpDown")->value(), 4);
        Type(W<QLineEdit>("sendBitsRawEdit"), raw);
        W<QSpinBox>("sendBitsBitCountUpDown")->setValue(bitCount);
        W<QToolButton>("sendBitsButton")->click();
        QCOMPARE(line->bits, QList<QByteArray>{bytes});
        QCOMPARE(line->bitCounts, QList<int>{bitCount});
    }

    void reportsRefusedBitPatterns()
    {
        Type(W<QLineEdit>("sendBitsRawEdit"), QStringLiteral("5"));
        // The line takes the pattern and then reports a failure, which is the case that must lead
        // to a message.
        line->acceptBits = false;
        ModalWatcher watcher;
        W<QToolButton>("sendBitsButton")->click();
        QCOMPARE(watcher.titles, QStringList{QStringLiteral("Sending bits failed")});
        QCOMPARE(watcher.texts, QStringList{QStringLiteral("The bit pattern could not be sent correctly.")});

        // A line without bit patterns sends nothing and says nothing.
        FrameOnlyLine frames;
        dock->SetCommunication(&frames);
        W<QToolButton>("sendBitsButton")->click();
        // Still the one message from before: a line without bit patterns is treated like no line
        // at all, not like one that failed.
        QCOMPARE(watcher.titles.size(), 1);
        // The line is a local object and goes out of scope before cleanup() destroys the dock.
        dock->SetCommunication(nullptr);
    }
};

// Both RecordingLine and the test class have Q_OBJECT in this source file, so the moc output is
// included at its end.
QTEST_MAIN(TestDefinitionsDock)
#include "tst_definitionsdock.moc"
