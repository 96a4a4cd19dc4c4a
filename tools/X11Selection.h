#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

// An owner of the X11 clipboard, on a connection and a thread of its own,
// for measuring and testing a clipboard reader: it serves the formats
// offered (TARGETS) and its data, large data in pieces (INCR), or acts as a
// faulty owner would.
class X11Selection
{
public:
    // Data by format (target name), in the order offered.
    using Content = QList<std::pair<QString, QByteArray>>;

    enum class Behaviour {
        Answer,      // serves every request
        Silent,      // answers nothing (a hung owner)
        CutShort,    // sends the first piece of large data, then its window goes
        Slow,        // answers each request for data after the delay
        Stall,       // sends three pieces of large data, then nothing more
        Trickle,     // sends large data a byte at a time, one each delay
        Endless,     // sends pieces of large data for as long as they are read
        AnswerTwice, // tells of each answer twice, the second time 2 ms later
        ManyTargets, // lists 50,000 formats made up and 50,000 atoms that do not
                     // exist (others each time) besides its own
    };

    // Data larger than this goes in pieces of this size.
    static constexpr int kPiece = 64 * 1024;

    // Connects to the display named by DISPLAY; null when there is none.
    static std::unique_ptr<X11Selection> open();
    ~X11Selection();

    // Takes the clipboard with this content; served until another owner
    // takes it or this one is destroyed. delayMs: for Slow and Trickle.
    void own(const Content &content, Behaviour behaviour = Behaviour::Answer, int delayMs = 0);

    // How many data requests (not TARGETS) were answered in full.
    int served() const;
    // How many requests came, answered or not.
    int asked() const;

    class Connection;

private:
    explicit X11Selection(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection;
};
