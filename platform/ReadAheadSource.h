#pragma once

#include "components/hkClipboardMonitor/ClipboardSource.h"

#include <QSet>

#include <atomic>
#include <map>
#include <memory>

// A clipboard source whose connection, on a thread of its own, reads the
// formats wanted of each new content as soon as it appears, and reports the
// contents and their data here, to be handed to the reads of the window's
// thread. Contents are reported in the order of the changes; their data may
// come later and in any order.
class ReadAheadSource : public ClipboardSource
{
    Q_OBJECT

public:
    // The formats known from the last change: never asked of the owner here.
    QStringList formats() const override;
    // Only the formats asked for at once can be read.
    void read(const QString &format, ReadDone done) override;
    void discard(const QString &format) override;
    void setListening(bool listening) override;

    // The most one copy may bring (MaxCopyBytes unless set): read by the
    // connection's thread.
    void setCopyLimit(qint64 bytes) { copyLimit = bytes; }

    // What a transfer brought of one format.
    enum class Outcome { Data, None, TooLarge };

protected:
    using ClipboardSource::ClipboardSource;

    // Thread-safe: the report reaches this object on the window's thread.
    // A content that is no change (what was there before the connection)
    // updates the formats without telling anyone.
    void postContent(quint64 serial, const QStringList &formats, const QStringList &coming,
                     bool change);
    void postData(quint64 serial, const QString &format, Outcome outcome, QByteArray data = {});

    // The data of this format of the current content will not be read: the
    // connection may let its owner go.
    virtual void letGo(quint64 serial, const QString &format)
    {
        Q_UNUSED(serial);
        Q_UNUSED(format);
    }

    // Read by the connection's thread.
    std::atomic<bool> listening{true};
    std::atomic<qint64> copyLimit{MaxCopyBytes};

private:
    struct Content;
    void contentChanged(quint64 serial, const QStringList &formats, const QStringList &coming,
                        bool change);
    void dataArrived(quint64 serial, const QString &format, Outcome outcome, QByteArray data);

    std::shared_ptr<Content> current;
    // Earlier contents with reads still waiting for their data.
    std::map<quint64, std::shared_ptr<Content>> earlier;
};
