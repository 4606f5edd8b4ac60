/*
 * Checks the colours and icons of log entries in independent slots: first colour values with their
 * presets, stream form and packed form, then icons at several scales and joined into one pixmap,
 * and last the shared settings object. The icon slots work on the one provider object or on a copy
 * that shares its pixmaps, so a slot that changes the scale sets it back to 1.0. The 16 pixel
 * sizes expected by the later slots depend on that.
 */
#include "telegram/ApplicationSettings.h"
#include "telegram/EntryColor.h"
#include "telegram/IconProvider.h"
#include "telegram/PackedEntryColor.h"

#include <QDataStream>
#include <QPixmapCache>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

class TestColorsIcons : public QObject
{
    Q_OBJECT

private:
    // Writes the colour to a byte array and reads it back; a caller that also wants to check the
    // written form passes a pointer for the bytes.
    static EntryColor RoundTrip(const EntryColor& color, QByteArray* bytes = nullptr)
    {
        QByteArray data;
        {
            QDataStream out(&data, QIODevice::WriteOnly);
            out << color;
        }
        if (bytes)
            *bytes = data;
        QDataStream in(data);
        // Starts from a colour that no caller passes in, so a read that leaves its target
        // untouched fails the comparison.
        EntryColor read(QColor(1, 2, 3));
        in >> read;
        return read;
    }

private slots:
    void presets()
    {
        // A preset holds its base colour lightened by half, and the dark variant halves the
        // brightness of that result, not of the base. Red (255, 0, 0) is already at full
        // brightness, so lightening takes saturation away instead and gives about (255, 127, 127);
        // its dark variant is about (127, 63, 63).
        const QColor base[] = {{255, 0, 0},   {255, 255, 0}, {0, 255, 0},     {112, 152, 178},
                               {255, 128, 0}, {255, 0, 255}, {124, 112, 165}, {64, 255, 255}};
        const char* names[] = {"Red", "Yellow", "Green", "Blue", "Orange", "Pink", "Purple", "Cyan"};
        const QList<EntryColor>& presets = EntryColor::Presets();
        QCOMPARE(presets.size(), 8);
        // Equal addresses show that the list is shared and not built anew for each call.
        QCOMPARE(&EntryColor::Presets(), &presets);
        for (int i = 0; i < 8; ++i) {
            const EntryColor color(i);
            QCOMPARE(color.preset, i);
            QCOMPARE(color.color, base[i].lighter(150));
            QCOMPARE(color.darkColor, base[i].lighter(150).darker(200));
            QCOMPARE(color.Name(), QString(names[i]));
            QCOMPARE(presets.at(i), color);
            QCOMPARE(color.IconPixmap().size(), QSize(16, 16));
        }
        // 8 is the first number past the table and -1 is what a custom colour carries as its
        // preset. Numbers outside the table give black, unlike the default constructor, which
        // gives white.
        for (int outside : {8, -5, -1}) {
            const EntryColor color(outside);
            QCOMPARE(color.preset, -1);
            QCOMPARE(color.color, QColor(Qt::black));
            QCOMPARE(color.darkColor, QColor(Qt::black));
            QCOMPARE(color.Name(), QString("Custom"));
            QVERIFY(color.IconPixmap().isNull());
        }
    }

    void customColors()
    {
        const EntryColor white;
        QCOMPARE(white.color, QColor(Qt::white));
        QCOMPARE(white.darkColor, QColor(Qt::white).darker(200));
        QCOMPARE(white.preset, -1);
        QCOMPARE(EntryColor(Qt::red).color, QColor(Qt::red)); // a colour name is not a preset number
        // Qt::red has the enum value 7, which would also be a valid preset number, so a conversion
        // to int would silently give Cyan.
        QCOMPARE(EntryColor(Qt::red).preset, -1);
        const QVariant variant = QVariant::fromValue(EntryColor(4));
        QCOMPARE(QByteArray(variant.typeName()), QByteArray("EntryColor"));
        QCOMPARE(variant.value<EntryColor>(), EntryColor(4));
    }

    // An entry keeps its colour as a number in the process's table of colours: each colour comes back as
    // it was given, also one that differs from another in its dark variant only, and from another thread.
    void packedColorsComeBackAsGiven()
    {
        EntryColor darkened(QColor(10, 20, 30));
        darkened.darkColor = QColor(1, 2, 3);
        // The order matters to the checks below: places 0 and 5 are the same white, places 2 and 3
        // differ in the dark variant only.
        const QList<EntryColor> colors = {EntryColor(), EntryColor(3), EntryColor(QColor(10, 20, 30)), darkened,
                                          EntryColor(7), EntryColor(QColor(Qt::white))};
        QList<PackedEntryColor> packed;
        for (const EntryColor& color : colors)
            packed.append(color);
        QVERIFY(PackedEntryColor() == packed.first());
        // Equal colours must get equal packed values even when they were packed separately, or
        // comparing entries by number would fail.
        QVERIFY(packed.at(0) == packed.at(5));
        QVERIFY(packed.at(2) != packed.at(3));
        QList<EntryColor> read;
        std::thread reader([&] {
            for (const PackedEntryColor& color : packed)
                read.append(color.Get());
        });
        // The thread appends to read by reference, so it must have ended before the list is
        // compared.
        reader.join();
        QCOMPARE(read, colors);
        PackedEntryColor changed;
        changed = EntryColor(1);
        QCOMPARE(changed.Get(), EntryColor(1));
    }

    void streams()
    {
        QByteArray bytes;
        QCOMPARE(RoundTrip(EntryColor(3), &bytes), EntryColor(3));
        // The four bytes are one qint32.
        QCOMPARE(bytes.size(), 4); // only the index for a preset

        // a custom colour keeps both colours as written, the dark one is not recomputed
        EntryColor custom(QColor(10, 20, 30));
        custom.darkColor = QColor(200, 100, 50);
        const EntryColor read = RoundTrip(custom);
        QCOMPARE(read.preset, -1);
        QCOMPARE(read.color, QColor(10, 20, 30));
        QCOMPARE(read.darkColor, QColor(200, 100, 50));

        // an index above the table reads back as black
        QByteArray data;
        // Only the index goes into the stream, as for a preset. The target starts as preset 1, so
        // the result must come from the read.
        QDataStream(&data, QIODevice::WriteOnly) << qint32(9);
        EntryColor fromNine(1);
        QDataStream in(data);
        in >> fromNine;
        QCOMPARE(fromNine, EntryColor(9));
    }

    void scales()
    {
        IconProvider& provider = IconProvider::Instance();
        const struct {
            double scale;
            QSize size;
            // The rows sit on both sides of each step: icons grow to 24 pixels at 1.3 and to 32 at
            // 1.8, while the factor for pixmaps becomes 2 only at 1.8.
            int factor;
        } rows[] = {{1.0, {16, 16}, 1}, {1.29, {16, 16}, 1}, {1.3, {24, 24}, 1},
                    {1.79, {24, 24}, 1}, {1.8, {32, 32}, 2}, {2.5, {32, 32}, 2}};
        for (const auto& r : rows) {
            provider.scale = r.scale;
            QCOMPARE(provider.IconSize(), r.size);
            QCOMPARE(provider.PixmapScaleFactor(), r.factor);
        }
        // The provider is shared by the whole program, and later slots expect icons of 16 pixels.
        provider.scale = 1.0;
    }

    void pixmapsAtScale()
    {
        IconProvider provider = IconProvider::Instance(); // a copy shares what is kept
        QTemporaryDir dir;
        const auto makeFile = [&dir](const QString& name, QSize size) {
            QPixmap pixmap(size);
            pixmap.fill(Qt::red);
            const QString path = dir.filePath(name);
            // The format is named because "double.png@2x" has no file extension that would tell
            // it.
            return pixmap.save(path, "PNG") ? path : QString();
        };
        // Each file is first requested at a single scale, so no size check meets a pixmap kept
        // from another scale.
        const QString plain = makeFile("plain.png", {10, 6});
        const QString unchanged = makeFile("unchanged.png", {10, 6});
        const QString withDouble = makeFile("double.png", {10, 6});
        // 7 by 7 is deliberately not twice 10 by 6: a result of 20 by 12 would show that the plain
        // file was scaled and the variant ignored.
        QVERIFY(!makeFile("double.png@2x", {7, 7}).isEmpty());

        provider.scale = 1.79;
        QCOMPARE(provider.Pixmap(unchanged).size(), QSize(10, 6));
        provider.scale = 1.8;
        QCOMPARE(provider.Pixmap(withDouble).size(), QSize(7, 7)); // the double-size variant
        QCOMPARE(provider.Pixmap(plain).size(), QSize(20, 12));    // scaled up
        QCOMPARE(&IconProvider::Instance().Pixmap(plain), &provider.Pixmap(plain));
        IconProvider::Instance().scale = 1.0;

        QVERIFY(provider.Pixmap(":/Tags/NoSuchTag").isNull());
        QVERIFY(provider.Icon(":/Tags/NoSuchTag").isNull());
        QVERIFY(provider.Icon(":/Tags/NoSuchTag").availableSizes().isEmpty());
        QVERIFY(!provider.Icon(":/Tags/Yellow").isNull());
    }

    void composite()
    {
        const IconProvider& provider = IconProvider::Instance();
        // The paths are separated by semicolons; true puts the pixmaps side by side, false stacks
        // them.
        const QPixmap& pair = provider.CompositePixmap(":/Tags/Red;:/Tags/Blue", true);
        QCOMPARE(pair.size(), QSize(32, 16));
        QCOMPARE(&provider.CompositePixmap(":/Tags/Red;:/Tags/Blue", true), &pair);
        const QImage image = pair.toImage();
        QCOMPARE(image.pixelColor(5, 8), provider.Pixmap(":/Tags/Red").toImage().pixelColor(5, 8));
        // The second cell starts at x = 16, so x = 21 there matches x = 5 of the single pixmap.
        QCOMPARE(image.pixelColor(21, 8), provider.Pixmap(":/Tags/Blue").toImage().pixelColor(5, 8));
        // Empty parts take up no cell: three paths remain, giving a height of 3 * 16 = 48.
        QCOMPARE(provider.CompositePixmap(";:/Tags/Red;;:/Tags/Cyan;:/Tags/Pink;", false).size(), QSize(16, 48));
        // a part that does not load leaves its cell empty
        const QImage gap = provider.CompositePixmap(":/Tags/Red;:/Tags/Missing", true).toImage();
        QCOMPARE(gap.size(), QSize(32, 16));
        QCOMPARE(gap.pixelColor(21, 8).alpha(), 0);
        QVERIFY(provider.CompositePixmap(QString(), true).isNull());
        QVERIFY(provider.CompositePixmap(";;", false).isNull());
    }

    void referencesSurviveCacheEviction()
    {
        // These references are held while Qt's pixmap cache is emptied and the provider is asked
        // for fifty further icons. They stay usable only if the provider keeps the objects itself
        // and does not move them as its store grows.
        const QPixmap& red = IconProvider::Instance().Pixmap(":/Tags/Red");
        const QPixmap& pair = IconProvider::Instance().CompositePixmap(":/Tags/Red;:/Tags/Green", true);
        const QIcon& icon = IconProvider::Instance().Icon(":/Tags/Purple");
        QPixmapCache::clear();
        for (int i = 0; i < 50; ++i)
            IconProvider::Instance().Icon(QStringLiteral(":/Tags/Other%1").arg(i));
        QCOMPARE(red.size(), QSize(16, 16));
        QCOMPARE(pair.size(), QSize(32, 16));
        QVERIFY(!icon.isNull());
        QCOMPARE(&IconProvider::Instance().Pixmap(":/Tags/Red"), &red);
    }

    void settings()
    {
        // The names come before the settings are requested, because a QSettings object keeps the
        // names it was constructed with.
        QCoreApplication::setOrganizationName("Zelvikon");
        QCoreApplication::setApplicationName("Tarvex");
        QSettings& settings = ApplicationSettings();
        QCOMPARE(&ApplicationSettings(), &settings);
        QCOMPARE(settings.organizationName(), QString("Zelvikon"));
        QCOMPARE(settings.applicationName(), QString("Tarvex"));
    }
};

QTEST_MAIN(TestColorsIcons)
#include "tst_colorsicons.moc"
