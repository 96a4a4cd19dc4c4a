// The settings file: any bytes are read without harm, and a file the
// program writes reads back to the same values, so that writing it again
// gives the same bytes.

#include "core/MainState.h"
#include "core/SettingsFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    MainState state;
    Settings settings;
    const QString error = readSettings(bytes, state, settings);
    const QByteArray written = writeSettings(state, settings);
    if (!error.isEmpty())
        return 0;

    MainState stateAgain;
    Settings settingsAgain;
    if (!readSettings(written, stateAgain, settingsAgain).isEmpty())
        __builtin_trap();
    if (stateAgain.CaptureFile != state.CaptureFile || settingsAgain.FontSpec != settings.FontSpec)
        __builtin_trap();
    if (writeSettings(stateAgain, settingsAgain) != written)
        __builtin_trap();
    return 0;
}
