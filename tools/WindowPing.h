#pragma once

#include <QString>

#include <memory>

// Asks an X window whether it answers (_NET_WM_PING) every 100 ms, from a
// thread and a connection of its own, for as long as this object exists,
// and keeps the longest wait for an answer (a ping not answered yet counts
// as waiting): how long the window's program left its window unanswered.
class WindowPing
{
public:
    // window: its X id, decimal or 0x-hexadecimal.
    explicit WindowPing(const QString &window);
    ~WindowPing();
    int longestMs() const;
    // How many pings were answered: none when the display could not be
    // reached or the window never answers.
    int answered() const;

private:
    struct State;
    std::unique_ptr<State> state;
};
