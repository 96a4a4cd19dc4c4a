#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class ClipboardSource;

// Reads what a clipboard change brought when it may be a capture, and hands
// the texts out in the order of the changes, whatever order their owners
// answer in, as the pane takes them (UTF-8 with CR LF line breaks; a large
// text is made so on a thread of its own). Not read: the program's own
// copies, content a password manager marks as secret, content with no text.
class ClipboardCapture
{
public:
    // Called for every change whose text was asked for: the text, or nothing
    // when the owner gave none or an empty one; and for a text made ready off
    // the window's thread, its digest (textDigest), made there too (else 0).
    using Captured = std::function<void(std::optional<QByteArray> text, std::size_t digest)>;

    // Texts larger than this are made ready off the window's thread.
    static constexpr qsizetype PreparedAsideBytes = 256 * 1024;

    // A text's digest: texts whose digests differ differ (never 0).
    static std::size_t textDigest(const QByteArray &text);

    ClipboardCapture(ClipboardSource &source, Captured captured);
    ~ClipboardCapture();

    // Looks at the source's current content.
    void take();

    // Whether a change taken is still waiting for its owner's answer.
    bool reading() const { return !changes.empty(); }

    // The format the text is read in, out of those offered; empty when none
    // holds text.
    static QString textFormat(const QStringList &formats);

    // The formats take() asks for, out of those offered, in the order it
    // asks: a password manager's hints, then the text. Empty when the change
    // is not read at all.
    static QStringList formatsToRead(const QStringList &formats);

    // Every format formatsToRead looks at: a source may leave out the
    // others.
    static QStringList formatsConsidered();

private:
    struct Change;
    void readHints(const std::shared_ptr<Change> &change, QStringList hints);
    void readText(const std::shared_ptr<Change> &change);
    void settle(const std::shared_ptr<Change> &change, bool deliver, std::optional<QByteArray> text,
                std::size_t digest = 0);
    void handOut();

    ClipboardSource &source;
    Captured captured;
    std::deque<std::shared_ptr<Change>> changes;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
