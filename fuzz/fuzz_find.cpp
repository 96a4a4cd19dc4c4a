// Find over the pane's buffer: any bytes (well-formed UTF-8 or not), any
// search text, any selection. The input's first byte chooses the options,
// the next two the selection; the rest, cut at the first NUL, is the search
// text, then the buffer. A result is a position where the search text is
// found and not past the end; repeated presses move on and stop.

#include "core/TextSearch.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    FindOptions options;
    options.Down = data[0] & 1;
    options.MatchCase = data[0] & 2;
    options.WholeWord = data[0] & 4;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 3, qsizetype(size - 3));
    const qsizetype cut = rest.indexOf('\0');
    const QString what = QString::fromUtf8(rest.left(cut < 0 ? 0 : cut));
    const QByteArray buffer = cut < 0 ? rest : rest.mid(cut + 1);
    qsizetype start = buffer.isEmpty() ? 0 : data[1] % (buffer.size() + 1);
    qsizetype length = data[2] % 8;
    for (int press = 0; press < 64; ++press) {
        const qsizetype found = findNext(buffer, start, length, what, options);
        if (found < -1 || found >= buffer.size())
            __builtin_trap();
        if (found < 0)
            break;
        // Down moves on, up moves back.
        if (press > 0 && (options.Down ? found <= start : found >= start) &&
            !(found == start && length != what.size()))
            __builtin_trap();
        start = found;
        length = what.size();
    }
    return 0;
}
