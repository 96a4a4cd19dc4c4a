#pragma once

#include <QString>

// The folder of the program's files (settings, capture, separator): the
// executable's own folder when it is writable, as for a copy carried on a
// stick, otherwise the user's data folder, created when missing. An
// installed program (one with its shared files, see installedDataDir) always
// uses the user's data folder, even when its folder could be written to (by
// root, or below the user's home). The result ends with a path separator.
QString findProgramDir();
// The same for a program standing in programFolder.
QString findProgramDir(const QString &programFolder);

// Where an installed program keeps its shared files (the help page):
// <program folder>/../share/grabnote.
QString installedDataDir(const QString &programFolder);

// The help page: the one in the current folder, or else the one beside the
// program, or else an installed program's; the path beside the program when
// there is none.
QString helpPagePath();
