#pragma once

#include <QByteArray>
#include <QString>

struct MainState;

// The settings file, "Grabnote.ini": 32 lines read and written by position:
// the window's left, top, width and height; the capture file; auto-save,
// word wrap, insert at start, always on top; the font spec; the tool bar's
// side, copy selection, start minimised; the nineteen buttons' visibility.
struct Settings {
    // The main window's geometry as stored.
    qint32 Left = 0;
    qint32 Top = 0;
    qint32 Width = 0;
    qint32 Height = 0;
    QString FontSpec; // empty when the file gives none
};

// Reads the file's bytes into state and settings, in the order of the lines.
// A number is read as the runtime reads numbers from text: blanks and line
// ends before it are skipped, at the end of the file it reads 0; text is the
// rest of its line. Returns the error's message, "Invalid numeric input",
// when a number cannot be read; the values read before it stand, the others
// keep what they had. Empty when all went well.
QString readSettings(const QByteArray &bytes, MainState &state, Settings &settings);

// The 32 lines, each ended by CR LF.
QByteArray writeSettings(const MainState &state, const Settings &settings);
