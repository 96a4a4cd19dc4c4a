// Renders an SVG picture to a square PNG of the given size, with QtSvg, the
// engine that draws the program's own icons. Used at build time for the
// desktop's bitmap icon.
//   render_icon <picture.svg> <icon.png> <size>

#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: render_icon <picture.svg> <icon.png> <size>\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString target = QString::fromLocal8Bit(argv[2]);
    bool isNumber = false;
    const int size = QString::fromLocal8Bit(argv[3]).toInt(&isNumber);
    if (!isNumber || size < 1 || size > 1024) {
        std::fprintf(stderr, "render_icon: the size must be from 1 to 1024 pixels: %s\n", argv[3]);
        return 2;
    }
    QSvgRenderer picture(source);
    if (!picture.isValid()) {
        std::fprintf(stderr, "render_icon: %s is not a readable SVG picture\n", argv[1]);
        return 1;
    }
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    picture.render(&painter);
    painter.end();
    if (!icon.save(target, "PNG")) {
        std::fprintf(stderr, "render_icon: %s could not be written\n", argv[2]);
        return 1;
    }
    return 0;
}
