#pragma once

#include "core/MainState.h"

#include <QObject>
#include <cstdint>

// The options that the user switches on and off.
enum class Option {
    AutoSave,
    WrapLines,
    InsertAtStart,
    AlwaysOnTop,
    CopySelection,
    MinimizedStart,
    CaptureOff,
};

// The one way the program changes its options and the shown buttons, kept
// in the main state (which the settings file reads and writes): each change
// is told, so that a check mark, a button or the window follows it and
// none keeps a copy of its own. A switch flips the value's low bit (a
// settings file may hold other values than 0 and 1); an option shows as on
// while it is exactly 1.
class Options : public QObject
{
    Q_OBJECT

public:
    explicit Options(MainState &state, QObject *parent = nullptr) : QObject(parent), state(state) {}

    std::uint8_t value(Option option) const;
    bool isOn(Option option) const { return value(option) == 1; }
    void set(Option option, std::uint8_t value);
    void toggle(Option option) { set(option, value(option) ^ 1); }
    // As a check mark sets it: switched only when it does not show so.
    void setOn(Option option, bool on);

    // Tool bar buttons 1 to MainState::kButtonCount.
    bool buttonShown(int number) const { return state.ButtonShown[std::size_t(number - 1)] == 1; }
    void setButtonShown(int number, bool shown);

signals:
    void changed(Option option, std::uint8_t value);
    void buttonShownChanged(int number, bool shown);

private:
    MainState &state;
};
