/*
 * Builds entries straight from a frame value, a frame type and a time, without the parser, and
 * checks what can be told from the bits alone. The frame type decides how the value is split: the
 * first byte gives the address icon and, for type 4, the second byte gives the instance. Most
 * tests are tables of values with the expected text or icon names. Two more look at the icon files
 * themselves and at a repeated command whose definition is set by hand.
 */
#include "telegram/DaliCommand.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/IconProvider.h"

#include <QDateTime>
#include <QPixmap>
#include <QtTest>

// Tooltips and icons of frames that need no definition.
class TestEntryToolTipFrames : public QObject
{
    Q_OBJECT

    static QDateTime Stamp() { return QDateTime(QDate(2024, 5, 17), QTime(14, 3, 9, 7)); }

    // Joins the icon names of columns 0 to 7 into one string, so that a table row can state them
    // together. Eight fields give seven bars, and a frame without icons reads "|||||||".
    static QString Icons(const DaliCommandEntry& entry)
    {
        QStringList names;
        for (int column = 0; column <= 7; ++column) {
            // A copy and not a const reference, because remove() changes the string in place.
            QString path = entry.ColumnIconPath(column);
            names << path.remove(QStringLiteral(":/Entries/"));
        }
        return names.join(QLatin1Char('|'));
    }

private slots:
    void frameToolTip_data()
    {
        QTest::addColumn<int>("frameType");
        QTest::addColumn<quint32>("value");
        QTest::addColumn<QString>("toolTip");
        // The digits are grouped by byte: 0xA305 is 10100011 00000101. The blanks after "Binary:"
        // depend on the length, with three for 8 bits, two for 16 and one for 24 or 32.
        QTest::newRow("DALI") << 0 << 0xA305u << "Dali command\nBinary:  10100011 00000101";
        QTest::newRow("eD") << 1 << 0x1FA501u << "eD command\nBinary: 00011111 10100101 00000001";
        QTest::newRow("DALI 2") << 4 << 0xC13005u << "Dali 2 command\nBinary: 11000001 00110000 00000101";
        QTest::newRow("backward") << 2 << 0x12u << "Backward frame\nBinary:   00010010";
        QTest::newRow("DSI") << 3 << 0x80u << "Unknown command\nBinary:   10000000";
        QTest::newRow("DALI FW") << 7 << 0x01020304u
                                 << "Unknown command\nBinary: 00000001 00000010 00000011 00000100";
        // The leading zero byte is printed too, so a frame of this type shows 24 bits whatever its
        // value is.
        QTest::newRow("invalid") << 5 << 0x00FF00u << "Unknown command\nBinary: 00000000 11111111 00000000";
    }

    void frameToolTip()
    {
        QFETCH(int, frameType);
        QFETCH(quint32, value);
        QFETCH(QString, toolTip);
        const DaliCommandEntry entry(value, frameType, Stamp());
        QCOMPARE(entry.ColumnToolTip(0), toolTip);
    }

    void rawFrameToolTip()
    {
        // Raw frames come as bytes with a bit count, highest bit first. Twelve bits of AB C0 are
        // 1010 1011 1100; the last four bits of the second byte are not part of the frame. The
        // groups of eight are counted from the right, so the short group stands in front: 1010
        // 10111100.
        const quint8 bytes[] = {0xAB, 0xC0};
        const DaliCommandEntry entry(bytes, 12, Stamp());
        QCOMPARE(entry.ColumnToolTip(0), QStringLiteral("Unknown command\nBinary: 1010 10111100"));
        QCOMPARE(entry.ColumnToolTip(3), QStringLiteral("Unrecognized command"));
        QCOMPARE(entry.ColumnToolTip(4), QString());
    }

    void instanceToolTip_data()
    {
        QTest::addColumn<quint32>("value");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("nameToolTip");
        const char* const plain = "Unrecognized command";
        const char* const feature = "Unrecognized feature command";
        // The second byte holds the instance. Its top three bits choose the kind and its low five
        // bits the number: 0x05 is 000 00101, instance number 5, and 0x25 is 001 00101, a feature
        // on the same number. The rows from 0xF9 to 0xFF are single codes without a number.
        QTest::newRow("number") << 0x010500u << "Instance number 5" << plain;
        QTest::newRow("feature number") << 0x012500u << "Feature on instance number 5" << feature;
        QTest::newRow("feature type") << 0x016500u << "Feature on instance type 5" << feature;
        QTest::newRow("group") << 0x018500u << "Instance group 5" << plain;
        QTest::newRow("feature group") << 0x01A500u << "Feature on instance group 5" << feature;
        QTest::newRow("type") << 0x01C500u << "Instance type 5" << plain;
        QTest::newRow("feature broadcast") << 0x01F900u << "Feature broadcast" << feature;
        QTest::newRow("feature device") << 0x01FC00u << "Feature on device" << feature;
        QTest::newRow("feature instance broadcast") << 0x01FD00u << "Feature on instance broadcast" << feature;
        QTest::newRow("broadcast") << 0x01FF00u << "Instance broadcast" << plain;
        // 0xFE addresses the device itself, so there is no instance to describe and the tooltip is
        // empty.
        QTest::newRow("device") << 0x01FE00u << "" << plain;
        // 0x45 is 010 00101, and the kind 010 is reserved. The name tooltip gives this as the
        // reason why the command is not recognized.
        QTest::newRow("reserved") << 0x014500u << "Reserved instance byte" << "Unrecognized command: reserved instance byte";
        // The two tooltips are independent: the instance byte 0x00 is still described although the
        // address byte 0xE1 is reserved.
        QTest::newRow("reserved address") << 0xE10080u << "Instance number 0" << "Unrecognized command: reserved address byte";
        QTest::newRow("special C1") << 0xC13005u << "" << feature;
        // For this special command the second byte is data and not an instance, so it is shown as
        // a hexadecimal number with two digits.
        QTest::newRow("special") << 0xC50507u << "Data: 0x05" << plain;
        QTest::newRow("special wide") << 0xC5AB07u << "Data: 0xAB" << feature;
        QTest::newRow("reserved event") << 0xC08005u << "" << "Event of a reserved event scheme";
        // An event has the lowest bit of the first byte clear, and its second byte is split
        // differently. 0x8C is 1 00011 00: the top bit set means an instance number, and the next
        // five bits give 3. In the next row 0x0C is 0 00011 00, which makes the same 3 an instance
        // type.
        QTest::newRow("event number") << 0x028C05u << "Instance number 3" << plain;
        QTest::newRow("event type") << 0x020C05u << "Instance type 3" << plain;
        QTest::newRow("power notification") << 0xFEE123u << "" << plain;
    }

    void instanceToolTip()
    {
        QFETCH(quint32, value);
        QFETCH(QString, toolTip);
        QFETCH(QString, nameToolTip);
        const DaliCommandEntry entry(value, 4, Stamp());
        QCOMPARE(entry.ColumnToolTip(2), toolTip);
        QCOMPARE(entry.ColumnToolTip(3), nameToolTip);
        // only DALI 2 frames have an instance tooltip
        const DaliCommandEntry other(value, 1, Stamp());
        QCOMPARE(other.ColumnToolTip(2), QString());
    }

    // Icon paths of columns 0 to 7 ("|" separated, without the resource folder).
    void iconPaths_data()
    {
        QTest::addColumn<int>("frameType");
        QTest::addColumn<quint32>("value");
        QTest::addColumn<QString>("icons");
        // Here the first byte alone picks the address icon: 0x19 is a short address, 0x8B a group,
        // 0xFF the broadcast and 0xFD the broadcast to unaddressed devices. The reserved 0xA0
        // leaves the column empty but keeps the frame icon.
        QTest::newRow("DALI short") << 0 << 0x1905u << "Forward|AddressSingle||||||";
        QTest::newRow("DALI group") << 0 << 0x8B00u << "Forward|AddressGroup||||||";
        QTest::newRow("DALI broadcast") << 0 << 0xFF05u << "Forward|AddressBroadcast||||||";
        QTest::newRow("DALI special") << 0 << 0xA300u << "Forward|AddressSpecial||||||";
        QTest::newRow("DALI unaddressed") << 0 << 0xFD00u << "Forward|AddressBroadcastUnaddressed||||||";
        QTest::newRow("DALI reserved") << 0 << 0xA000u << "Forward|||||||";
        QTest::newRow("eD") << 1 << 0x230F00u << "ForwardEDali|AddressSingle||||||";
        QTest::newRow("eD control type") << 1 << 0x130F00u << "ForwardEDali|AddressBroadcastControlType||||||";
        // DSI frames carry no address and show the broadcast icon. The value itself sets the name
        // icon: 0 is off and 1 is on.
        QTest::newRow("DSI off") << 3 << 0x00u << "ForwardDsi|AddressBroadcast||LightOff||||";
        QTest::newRow("DSI on") << 3 << 0x01u << "ForwardDsi|AddressBroadcast||LightOn||||";
        QTest::newRow("backward") << 2 << 0xFFu << "Backward|||||||";
        QTest::newRow("invalid") << 5 << 0x1234u << "|||||||";
        QTest::newRow("DALI FW") << 7 << 0x01020304u << "Forward105|AddressSingle||||||";
        QTest::newRow("instance") << 4 << 0x010500u << "Forward103|AddressSingle|AddressInstance|||||";
        // A feature command differs in two columns: column 2 has the feature form of the instance
        // icon, and column 3 has AddressFeature although the command is unknown.
        QTest::newRow("feature number") << 4 << 0x012500u
                                        << "Forward103|AddressSingle|AddressInstanceFeature|AddressFeature||||";
        QTest::newRow("feature type") << 4 << 0x016500u
                                      << "Forward103|AddressSingle|AddressInstanceTypeFeature|AddressFeature||||";
        QTest::newRow("instance group") << 4 << 0x018500u << "Forward103|AddressSingle|AddressInstanceGroup|||||";
        QTest::newRow("feature group") << 4 << 0x01A500u
                                       << "Forward103|AddressSingle|AddressInstanceGroupFeature|AddressFeature||||";
        QTest::newRow("instance type") << 4 << 0x01C500u << "Forward103|AddressSingle|AddressInstanceType|||||";
        QTest::newRow("feature broadcast") << 4 << 0x01F900u
                                           << "Forward103|AddressSingle|AddressFeatureBroadcast|AddressFeature||||";
        QTest::newRow("feature device") << 4 << 0x01FC00u
                                        << "Forward103|AddressSingle|AddressInstanceDeviceFeature|AddressFeature||||";
        QTest::newRow("feature instance broadcast")
            << 4 << 0x01FD00u << "Forward103|AddressSingle|AddressInstanceBroadcastFeature|AddressFeature||||";
        QTest::newRow("instance broadcast") << 4 << 0x01FF00u
                                            << "Forward103|AddressSingle|AddressInstanceBroadcast|||||";
        QTest::newRow("device") << 4 << 0x01FE00u << "Forward103|AddressSingle||||||";
        QTest::newRow("DALI 2 group") << 4 << 0xBFFE00u << "Forward103|AddressGroup||||||";
        QTest::newRow("DALI 2 special") << 4 << 0xC13005u << "Forward103|AddressSpecial||AddressFeature||||";
        // In the event rows the top bits of the first byte and the top bit of the second choose
        // both address icons. 0x02 0x8C starts with 0, a short address with an instance number.
        // 0x80 0x0C starts with 10 and has the second bit clear, a group with an instance type;
        // 0x82 0x80 has it set, an instance type with an instance number. 0xC2 0x0C starts with
        // 11, an instance group with an instance type.
        QTest::newRow("event short") << 4 << 0x028C05u << "Event103|AddressSingle|AddressInstance|||||";
        QTest::newRow("event group") << 4 << 0x800C05u << "Event103|AddressGroup|AddressInstanceType|||||";
        QTest::newRow("event instance type") << 4 << 0x828005u
                                             << "Event103|AddressInstanceType|AddressInstance|||||";
        QTest::newRow("event instance group") << 4 << 0xC20C05u
                                              << "Event103|AddressInstanceGroup|AddressInstanceType|||||";
        QTest::newRow("power notification") << 4 << 0xFEE123u << "Event103|||PowerCycle||||";
        QTest::newRow("device event range") << 4 << 0xE08123u << "Event103|||||||";
        QTest::newRow("reserved event") << 4 << 0xC08005u << "Event103|||||||";
        // The reserved instance byte 0x40 also removes the address icon, while the device row with
        // 0xFE keeps it.
        QTest::newRow("reserved instance") << 4 << 0x0B4000u << "Forward103|||||||";
        // Both power notifications have the PowerCycle icon, but only this one also shows an
        // address icon; 0xFEE123 leaves column 1 empty.
        QTest::newRow("power notification short address") << 4 << 0xFEF0E3u << "Event103|AddressSingle||PowerCycle||||";
    }

    void iconPaths()
    {
        QFETCH(int, frameType);
        QFETCH(quint32, value);
        QFETCH(QString, icons);
        const DaliCommandEntry entry(value, frameType, Stamp());
        QCOMPARE(Icons(entry), icons);
        // every named icon exists with its double-size variant, and the pixmap matches the path
        for (int column = 0; column <= 3; ++column) {
            const QString path = entry.ColumnIconPath(column);
            const QPixmap& pixmap = entry.ColumnPixmap(column);
            if (path.isEmpty()) {
                // Path and pixmap must be empty together. The one exception is the name column of
                // a backward frame, which has a pixmap without a path; backwardNameIcon() checks
                // that case.
                if (!(frameType == 2 && column == 3))
                    QVERIFY2(pixmap.isNull(), qPrintable(QString::number(column)));
                continue;
            }
            // A path that names no resource loads as a null pixmap, so a misspelled name fails
            // here and prints its path.
            QVERIFY2(!QPixmap(path).isNull(), qPrintable(path));
            QVERIFY2(!QPixmap(path + QStringLiteral("@2x")).isNull(), qPrintable(path));
            QCOMPARE(pixmap.cacheKey(), IconProvider::Instance().Pixmap(path).cacheKey());
        }
        // These entries are not decoded and have no definition, so none of them is a query with an
        // answer state.
        QVERIFY(entry.ColumnPixmap(4).isNull());
    }

    // Every icon that the command entries and query sequences name, at both sizes.
    void everyEntryIconExists()
    {
        // The list is kept by hand. It also holds names that the rows above do not reach, such as
        // DaliError and the quality icons, so a new icon needs an entry here to be checked.
        const char* const names[] = {
            "Backward", "BackwardLater", "Forward", "Double", "ForwardEDali", "DoubleEDali", "Forward103",
            "Double103", "Event103", "Forward105", "Double105", "ForwardDsi", "AddressSingle", "AddressGroup",
            "AddressBroadcast", "AddressBroadcastUnaddressed", "AddressSpecial", "AddressBroadcastControlType",
            "AddressInstance", "AddressInstanceGroup", "AddressInstanceType", "AddressInstanceFeature",
            "AddressInstanceGroupFeature", "AddressInstanceTypeFeature", "AddressInstanceBroadcast",
            "AddressInstanceDeviceFeature", "AddressFeatureBroadcast", "AddressInstanceBroadcastFeature",
            "AddressFeature", "LightOn", "LightOff", "PowerCycle", "DaliNo", "DaliYes", "DaliError",
            "QualityGreen", "QualityOrange", "QualityRed"};
        for (const char* name : names) {
            const QString path = QStringLiteral(":/Entries/") + QLatin1String(name);
            const QPixmap small(path);
            const QPixmap large(path + QStringLiteral("@2x"));
            // A missing file gives a null pixmap of size 0 by 0, so the size check covers
            // existence as well. The name is passed as the message to show which icon failed.
            QVERIFY2(small.size() == QSize(16, 16), name);
            QVERIFY2(large.size() == QSize(32, 32), name);
        }
    }

    // The repeated eD command, with a hand-made definition since the built-in files define no eD commands.
    void eDaliReceivedTwice()
    {
        // The entry keeps a pointer to this object, so it is declared first and outlives the
        // entry.
        Definitions::DaliCommand twice;
        twice.name = QStringLiteral("STORE");
        twice.type = Definitions::Twice;
        DaliCommandEntry entry(0x230F20u, 1, Stamp());
        entry.definition = &twice;
        // The definition type alone is not enough: without a child the frame still has the single
        // icon.
        QCOMPARE(entry.ColumnIconPath(0), QStringLiteral(":/Entries/ForwardEDali"));
        // The parent pointer of the child is not set here, and the double icon appears all the
        // same. It depends on the children of the entry and the definition type.
        auto* repeat = new DaliCommandEntry(entry);
        entry.children.append(repeat);
        QCOMPARE(entry.ColumnIconPath(0), QStringLiteral(":/Entries/DoubleEDali"));
        QCOMPARE(entry.ColumnToolTip(0),
                 QStringLiteral("eD command (received twice)\nBinary: 00100011 00001111 00100000"));
        // only "twice" commands and double queries are repeats
        twice.type = Definitions::Normal;
        QCOMPARE(entry.ColumnIconPath(0), QStringLiteral(":/Entries/ForwardEDali"));
    }

    void backwardNameIcon()
    {
        const DaliCommandEntry entry(0x12, 2, Stamp());
        QVERIFY(entry.ColumnIconPath(3).isEmpty());
        // The icon has no resource path to compare, so the test can only require that a pixmap
        // exists. Column 1 stays empty because a backward frame carries no address.
        QVERIFY(!entry.ColumnPixmap(3).isNull());
        QVERIFY(entry.ColumnPixmap(1).isNull());
    }
};

// Loading pixmaps needs the GUI application object that this macro creates.
QTEST_MAIN(TestEntryToolTipFrames)
#include "tst_entrytooltipframes.moc"
