#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class QClipboard;

// Where the clipboard's changes and contents come from: the toolkit's
// clipboard on X11, another protocol where the toolkit hears of changes only
// while the program has the focus.
class ClipboardSource : public QObject
{
    Q_OBJECT

public:
    // Called once with the bytes, or with nothing when the owner gave none
    // (it went away or refused, its copy was replaced before it answered, or
    // it sent more than MaxCopyBytes).
    using ReadDone = std::function<void(std::optional<QByteArray>)>;

    // For sources that read on their own: out of the formats a new content
    // offers, those to ask for at once.
    using Wanted = std::function<QStringList(const QStringList &offered)>;

    using QObject::QObject;

    // The most one copy may bring, for sources that read on their own: an
    // owner that sends more (or never stops) is let go, and what it sent is
    // given back.
    static constexpr qint64 MaxCopyBytes = qint64(256) << 20;

    // The formats (MIME types) of the current content, as its owner offers
    // them; empty when the clipboard is empty.
    virtual QStringList formats() const = 0;

    // Asks the current content's owner for the data in one format. done runs
    // on the GUI thread, at once or later, but never after the source is
    // destroyed.
    virtual void read(const QString &format, ReadDone done) = 0;

    // The current content's data in this format will not be read: an owner
    // still sending it is let go, and what arrived of it is forgotten.
    virtual void discard(const QString &format) { Q_UNUSED(format); }

    // Whether changes are reported; a source starts listening.
    virtual void setListening(bool listening) = 0;

    // Counts the changes of the content, heard or not: a read asked for
    // after this moved goes to newer content.
    quint64 generation() const { return changes; }

signals:
    // Once for every change of the content after the source was created:
    // what was there before is not a change.
    void changed();
    // A copy was given up because its owner sent more than the limit.
    void tooLarge();
    // The source can no longer hear of changes (its connection broke and
    // could not be made again).
    void lost();

protected:
    // The content changed; listeners hear of it when told is true.
    void noteChange(bool told)
    {
        ++changes;
        if (told)
            emit changed();
    }

private:
    quint64 changes = 0;
};

// The toolkit's clipboard (its clipboard mode, not the X11 primary
// selection). Reads are answered at once.
class QtClipboardSource final : public ClipboardSource
{
public:
    // clipboard: the application's when null.
    explicit QtClipboardSource(QObject *parent = nullptr, QClipboard *clipboard = nullptr);

    QStringList formats() const override;
    void read(const QString &format, ReadDone done) override;
    void setListening(bool listening) override;

private:
    QClipboard *clipboard;
    bool listening = true;
};
