#include "core/Options.h"

namespace
{

// The option's byte in the state (const or not).
template <typename State> auto &fieldOf(State &state, Option option)
{
    switch (option) {
    case Option::AutoSave:
        return state.AutoSave;
    case Option::WrapLines:
        return state.WrapLines;
    case Option::InsertAtStart:
        return state.InsertAtStart;
    case Option::AlwaysOnTop:
        return state.AlwaysOnTop;
    case Option::CopySelection:
        return state.CopySelection;
    case Option::MinimizedStart:
        return state.MinimizedStart;
    case Option::CaptureOff:
        break;
    }
    return state.CaptureOff;
}

} // namespace

std::uint8_t Options::value(Option option) const
{
    return fieldOf(state, option);
}

void Options::set(Option option, std::uint8_t value)
{
    std::uint8_t &held = fieldOf(state, option);
    if (held == value)
        return;
    held = value;
    emit changed(option, value);
}

void Options::setOn(Option option, bool on)
{
    if (isOn(option) != on)
        toggle(option);
}

void Options::setButtonShown(int number, bool shown)
{
    std::uint8_t &held = state.ButtonShown[std::size_t(number - 1)];
    const bool was = held == 1;
    held = shown ? 1 : 0; // a value other than 0 and 1 is made plain
    if (was != shown)
        emit buttonShownChanged(number, shown);
}
