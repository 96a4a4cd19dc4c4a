#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

// The main window's state: the options, the files and the last capture. The
// option values are bytes that hold 0 or 1 (ToolbarPos 0 to 3); a toggle
// flips the low bit.
struct MainState {
    static constexpr int kButtonCount = 19; // Butt1 to Butt19 can be hidden

    QString ProgramDir;             // ends with a path separator
    QString CaptureFile;            // as the settings file holds it; the store owns it meanwhile
    QString Separator = "\r\n\r\n"; // put between two captures
    // The last text taken from the clipboard, as the pane took it: its size,
    // and its digest when one was made with it (a large text's), else its
    // bytes (a large text is not kept twice for as long as the program runs).
    QByteArray LastCaptured;
    qsizetype LastCapturedSize = 0;
    std::size_t LastCapturedDigest = 0;
    std::uint8_t AutoSave = 1;       // save the capture file after every change
    std::uint8_t WrapLines = 0;      // the pane wraps long lines
    std::uint8_t InsertAtStart = 0;  // captures go to the start (1) or the end
    std::uint8_t AlwaysOnTop = 0;    // the main window stays above the others
    std::uint8_t ToolbarPos = 0;     // 0 top, 1 right, 2 bottom, 3 left
    std::uint8_t CopySelection = 0;  // the selection goes to the clipboard as it is made
    std::uint8_t MinimizedStart = 0; // start hidden in the tray
    std::uint8_t CaptureOff = 0;     // capture switched off; never stored
    std::array<std::uint8_t, kButtonCount> ButtonShown = filledButtons();

    // The program's files in ProgramDir: the capture file it starts with,
    // the settings and the separator line.
    QString defaultCaptureFile() const { return ProgramDir + QStringLiteral("Grab_All.txt"); }
    QString settingsFile() const { return ProgramDir + QStringLiteral("Grabnote.ini"); }
    QString separatorFile() const { return ProgramDir + QStringLiteral("Grabnote.txt"); }

private:
    static constexpr std::array<std::uint8_t, kButtonCount> filledButtons()
    {
        std::array<std::uint8_t, kButtonCount> shown{};
        for (auto &b : shown)
            b = 1;
        return shown;
    }
};
