#include "resources/Icons.h"

#include <QApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

namespace
{

// A picture rendered to PNG at build time at a few sizes, read when first
// shown at a size: the nearest rendering at or above it, scaled down where it
// must. The reading names the format, so that Qt does not load every image
// plugin to ask which one reads it. Pictures of the tool bar's and the
// notification area's sizes are kept in Qt's pixmap cache, as long as the
// cache keeps them; larger ones (the window's icons at every size, which the
// window system takes once per window) are read each time.
class RenderedIcon : public QIconEngine
{
public:
    RenderedIcon(const char *name, QList<int> sizes)
        : name(QLatin1String(name)), sizes(std::move(sizes))
    {
    }

    QIconEngine *clone() const override { return new RenderedIcon(*this); }
    QString key() const override { return QStringLiteral("rendered"); }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> all;
        for (int size : sizes)
            all.append(QSize(size, size));
        return all;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min({size.width(), size.height(), sizes.back()});
        return QSize(side, side);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize wanted = actualSize(size, mode, state);
        if (wanted.isEmpty())
            return QPixmap();
        const QString cacheKey =
            QStringLiteral("grabnote-icon-%1-%2-%3").arg(name).arg(wanted.width()).arg(int(mode));
        QPixmap shown;
        if (QPixmapCache::find(cacheKey, &shown))
            return shown;
        shown = rendering(wanted);
        if (shown.isNull())
            return shown;
        if (mode == QIcon::Disabled || mode == QIcon::Selected) {
            QStyleOption option;
            option.palette = QApplication::palette();
            shown = QApplication::style()->generatedIconPixmap(mode, shown, &option);
        }
        if (wanted.width() <= CachedUpTo)
            QPixmapCache::insert(cacheKey, shown);
        return shown;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }

private:
    static constexpr int CachedUpTo = 48;

    // The rendering at the smallest size not below the wanted one (or the
    // largest), at the wanted size.
    QPixmap rendering(const QSize &wanted) const
    {
        const auto from = std::lower_bound(sizes.begin(), sizes.end(), wanted.width());
        const int size = from == sizes.end() ? sizes.back() : *from;
        QImageReader reader(QStringLiteral(":/icons/%1-%2.png").arg(name).arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        if (size != wanted.width())
            reader.setScaledSize(wanted);
        return QPixmap::fromImage(reader.read());
    }

    QString name;
    QList<int> sizes;
};

QIcon rendered(const char *name, QList<int> sizes)
{
    return QIcon(new RenderedIcon(name, std::move(sizes)));
}

} // namespace

QList<QIcon> loadImageList()
{
    static const char *const files[] = {
        "00-new",
        "01-copy",
        "02-cut",
        "03-paste",
        "04-select-all",
        "05-find",
        "06-copy-selection",
        "07-wrap",
        "08-insert-at-start",
        "09-on-top",
        "10-auto-save",
        "11-save-as",
        "12-save",
        "13-font",
        "14-background-colour",
        "15-toolbar-position",
        "16-help",
        "17-about",
        "18-capture-off",
        "19-capture-on",
        "20-print",
    };
    QList<QIcon> images;
    for (const char *file : files)
        images.append(rendered(file, {GRABNOTE_TOOLBAR_SIZES}));
    return images;
}

QIcon programIcon()
{
    return rendered("grabnote", {GRABNOTE_PROGRAM_SIZES});
}

QIcon captureOffIcon()
{
    return rendered("grabnote-off", {GRABNOTE_PROGRAM_SIZES});
}
