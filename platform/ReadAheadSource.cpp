#include "platform/ReadAheadSource.h"

#include <QMetaObject>
#include <QScopeGuard>

#include <vector>

// One content of the clipboard, on the window's thread.
struct ReadAheadSource::Content {
    quint64 serial = 0;
    QStringList formats;
    QSet<QString> coming;                                 // asked for, not arrived
    std::map<QString, std::optional<QByteArray>> arrived; // arrived, not read
    std::multimap<QString, ReadDone> waiting;             // reads waiting for their data
};

void ReadAheadSource::postContent(quint64 serial, const QStringList &formats,
                                  const QStringList &coming, bool change)
{
    QMetaObject::invokeMethod(
        this, [=] { contentChanged(serial, formats, coming, change); }, Qt::QueuedConnection);
}

void ReadAheadSource::postData(quint64 serial, const QString &format, Outcome outcome,
                               QByteArray data)
{
    QMetaObject::invokeMethod(
        this, [=, data = std::move(data)] { dataArrived(serial, format, outcome, data); },
        Qt::QueuedConnection);
}

QStringList ReadAheadSource::formats() const
{
    return current ? current->formats : QStringList();
}

void ReadAheadSource::contentChanged(quint64 serial, const QStringList &formats,
                                     const QStringList &coming, bool change)
{
    if (current && !current->waiting.empty())
        earlier[current->serial] = current;
    current = std::make_shared<Content>();
    current->serial = serial;
    current->formats = formats;
    current->coming = QSet<QString>(coming.begin(), coming.end());
    if (change)
        noteChange(listening);
}

void ReadAheadSource::dataArrived(quint64 serial, const QString &format, Outcome outcome,
                                  QByteArray bytes)
{
    // Said once the reads waiting for it have ended.
    const auto said = qScopeGuard([this, outcome] {
        if (outcome == Outcome::TooLarge)
            emit tooLarge();
    });
    std::shared_ptr<Content> content;
    if (current && current->serial == serial) {
        content = current;
    } else if (const auto found = earlier.find(serial); found != earlier.end()) {
        content = found->second;
    } else {
        return;
    }
    std::optional<QByteArray> data;
    if (outcome == Outcome::Data)
        data = std::move(bytes);
    const bool awaited = content->coming.remove(format); // not discarded
    std::vector<ReadDone> readers;
    const auto [first, last] = content->waiting.equal_range(format);
    for (auto it = first; it != last; ++it)
        readers.push_back(std::move(it->second));
    content->waiting.erase(first, last);
    if (readers.empty() && content == current && awaited)
        content->arrived[format] = std::move(data);
    for (const ReadDone &done : readers)
        done(data);
    if (content != current && content->waiting.empty())
        earlier.erase(serial);
}

void ReadAheadSource::read(const QString &format, ReadDone done)
{
    if (!current) {
        done(std::nullopt);
        return;
    }
    // Each format's data is read once: it is let go of as it is handed over.
    if (const auto found = current->arrived.find(format); found != current->arrived.end()) {
        std::optional<QByteArray> data = std::move(found->second);
        current->arrived.erase(found);
        done(std::move(data));
    } else if (current->coming.contains(format)) {
        current->waiting.emplace(format, std::move(done));
    } else {
        done(std::nullopt);
    }
}

void ReadAheadSource::discard(const QString &format)
{
    if (!current)
        return;
    current->arrived.erase(format);
    if (current->coming.remove(format))
        letGo(current->serial, format);
}

void ReadAheadSource::setListening(bool value)
{
    listening = value;
}
