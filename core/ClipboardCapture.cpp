#include "core/ClipboardCapture.h"

#include "components/hkClipboardMonitor/ClipboardSource.h"
#include "core/ClipboardMarks.h"
#include "core/TextEncoding.h"

#include <QCoreApplication>
#include <QHashFunctions>
#include <QMetaObject>
#include <QThreadPool>

struct ClipboardCapture::Change {
    quint64 generation = 0;
    QString textFormat;
    bool settled = false;
    // False for content that turned out secret: nothing to hand out.
    bool deliver = false;
    std::optional<QByteArray> text;
    std::size_t digest = 0;
};

ClipboardCapture::ClipboardCapture(ClipboardSource &source, Captured captured)
    : source(source), captured(std::move(captured))
{
}

ClipboardCapture::~ClipboardCapture()
{
    *alive = false;
}

namespace
{
// The text formats, the preferred first.
const char *const kTextFormats[] = {"text/plain;charset=utf-8", "UTF8_STRING", "STRING",
                                    "text/plain"};
} // namespace

QString ClipboardCapture::textFormat(const QStringList &formats)
{
    for (const char *format : kTextFormats) {
        if (formats.contains(QLatin1String(format)))
            return QLatin1String(format);
    }
    return {};
}

QStringList ClipboardCapture::formatsConsidered()
{
    QStringList formats = clipboardMarkFormats();
    for (const char *format : kTextFormats)
        formats.append(QLatin1String(format));
    return formats;
}

QStringList ClipboardCapture::formatsToRead(const QStringList &formats)
{
    if (formats.isEmpty() || isOwnContent(formats) || hasSecretMark(formats))
        return {};
    const QString text = textFormat(formats);
    if (text.isEmpty())
        return {};
    return secretHintFormats(formats) << text;
}

std::size_t ClipboardCapture::textDigest(const QByteArray &text)
{
    const std::size_t digest = qHash(QByteArrayView(text), QHashSeed::globalSeed());
    return digest != 0 ? digest : 1;
}

void ClipboardCapture::take()
{
    QStringList toRead = formatsToRead(source.formats());
    if (toRead.isEmpty())
        return;
    auto change = std::make_shared<Change>();
    change->generation = source.generation();
    change->textFormat = toRead.takeLast();
    changes.push_back(change);
    readHints(change, toRead);
}

void ClipboardCapture::readHints(const std::shared_ptr<Change> &change, QStringList hints)
{
    if (hints.isEmpty()) {
        readText(change);
        return;
    }
    const QString hint = hints.takeFirst();
    source.read(hint, [this, alive = alive, change, hint, hints](std::optional<QByteArray> value) {
        if (!*alive)
            return;
        if (value && isSecretHint(hint, *value)) {
            // The secret is neither read nor kept; its owner is let go.
            if (source.generation() == change->generation)
                source.discard(change->textFormat);
            settle(change, false, std::nullopt);
        } else
            readHints(change, hints);
    });
}

void ClipboardCapture::readText(const std::shared_ptr<Change> &change)
{
    // A read asked for now would reach newer content than this change's,
    // which may be secret: the change is given up.
    if (source.generation() != change->generation) {
        settle(change, true, std::nullopt);
        return;
    }
    source.read(change->textFormat, [this, alive = alive, change](std::optional<QByteArray> bytes) {
        if (!*alive)
            return;
        if (!bytes || bytes->isEmpty()) {
            settle(change, true, std::nullopt);
            return;
        }
        // An X11 owner's STRING is Latin-1; every other text format, UTF-8.
        const bool latin1 = change->textFormat == QLatin1String("STRING");
        if (bytes->size() <= PreparedAsideBytes) {
            settle(change, true, copyForPane(*bytes, latin1));
            return;
        }
        // Meanwhile the change waits in its place, and the window works.
        QThreadPool::globalInstance()->start(
            [this, alive, change, bytes = std::move(*bytes), latin1]() mutable {
                QByteArray text = copyForPane(bytes, latin1);
                bytes = QByteArray(); // given back before the pane takes its copy
                // Told apart from the last capture by it, however large.
                const std::size_t digest = textDigest(text);
                // Back on the window's thread, through the application, which
                // outlives this reader.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [this, alive, change, text = std::move(text), digest]() mutable {
                        if (*alive)
                            settle(change, true, std::move(text), digest);
                    },
                    Qt::QueuedConnection);
            });
    });
}

void ClipboardCapture::settle(const std::shared_ptr<Change> &change, bool deliver,
                              std::optional<QByteArray> text, std::size_t digest)
{
    change->settled = true;
    change->deliver = deliver;
    change->text = std::move(text);
    change->digest = digest;
    handOut();
}

void ClipboardCapture::handOut()
{
    // Handed out from the front only; a handler may take new changes or
    // settle others meanwhile, so the front is looked at anew each time.
    while (!changes.empty() && changes.front()->settled) {
        const std::shared_ptr<Change> change = changes.front();
        changes.pop_front();
        if (change->deliver)
            captured(std::move(change->text), change->digest);
    }
}
