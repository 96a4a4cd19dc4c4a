#pragma once

#include <QString>

// The folder of the program's files (settings, capture, separator): the
// executable's own folder when it is writable, as for a copy carried on a
// stick, otherwise the user's data folder, created when missing. The result
// ends with a path separator.
QString findProgramDir();
