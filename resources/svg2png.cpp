// Renders one SVG icon to PNG at its own size and at double size. Used at build time only.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

// Draws an SVG file twice, each time filling a fresh transparent image of the wanted size, and
// saves both as PNG. Target folders are created on the way, and main turns a failure into an exit
// code for the build.
static bool Render(QSvgRenderer& renderer, const QSize& size, const QString& target)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    return image.save(target, "PNG");
}

int main(int argc, char* argv[])
{
    // Comes before the argument count because Qt removes its own options from argc and argv.
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: svg2png source.svg target.png target@2x.png\n");
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "svg2png: %s is not a valid SVG file\n", argv[1]);
        return 1;
    }
    // An SVG whose default width or height is not positive is drawn at 16x16, and so at 32x32 for
    // the double size.
    const QSize size = renderer.defaultSize().isEmpty() ? QSize(16, 16) : renderer.defaultSize();
    if (!Render(renderer, size, QString::fromLocal8Bit(argv[2]))
        || !Render(renderer, size * 2, QString::fromLocal8Bit(argv[3]))) {
        std::fprintf(stderr, "svg2png: cannot write the images of %s\n", argv[1]);
        return 1;
    }
    return 0;
}
