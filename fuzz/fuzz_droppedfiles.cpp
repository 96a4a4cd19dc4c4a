// The names of files dropped on the window: the bytes, cut at each NUL,
// are the paths. Their list holds one line per path, without folders.

#include "core/Capture.h"

#include <cstddef>
#include <cstdint>

namespace
{

// The lines of text, as the program reads line ends: CR LF, CR or LF.
qsizetype lineCount(const QString &text)
{
    qsizetype lines = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        if (text[i] == u'\r' || text[i] == u'\n')
            ++lines;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList paths;
    for (const QByteArray &path : bytes.split('\0'))
        paths.append(QString::fromUtf8(path));
    const QString list = droppedFileList(paths);
    if (lineCount(list) != paths.size() || list.contains(u'/'))
        __builtin_trap();
    return 0;
}
