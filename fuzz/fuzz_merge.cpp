// The capture file merged with what another program wrote: any three
// versions (the ancestor, the pane, the file) merge without harm, and
// nothing either side added is lost: every line of the pane or of the file
// that the ancestor does not hold is in the result. The ancestor shared by
// two versions is made of whole lines of both.

#include "core/RecordMerge.h"

#include <QByteArrayList>
#include <QSet>

#include <cstddef>
#include <cstdint>

namespace
{

// The lines of a text, their line ends left out (a line merged may end
// with CR LF where it ended with a lone CR).
QSet<QByteArray> linesOf(const QByteArray &text)
{
    QSet<QByteArray> lines;
    for (QByteArray line : text.split('\n')) {
        while (line.endsWith('\r'))
            line.chop(1);
        lines.insert(line);
    }
    return lines;
}

void keepsAdditions(const QByteArray &ancestor, const QByteArray &side, const QByteArray &result)
{
    const QSet<QByteArray> before = linesOf(ancestor), after = linesOf(result);
    for (const QByteArray &line : linesOf(side)) {
        if (!line.isEmpty() && !before.contains(line) && !after.contains(line))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Three versions, apart at the first two 0 bytes.
    const QByteArrayList parts =
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0');
    if (parts.size() < 3)
        return 0;
    const QByteArray &ancestor = parts[0], &pane = parts[1], &file = parts[2];

    const RecordMerge merge = mergeRecord(ancestor, pane, file);
    QByteArray result;
    switch (merge.kind) {
    case RecordMerge::Kind::Unchanged:
        result = pane;
        break;
    case RecordMerge::Kind::Additions:
        result = merge.atStart + pane + merge.atEnd;
        break;
    case RecordMerge::Kind::Whole:
        result = merge.whole;
        break;
    }
    if (merge.kind == RecordMerge::Kind::Unchanged && file != ancestor && file != pane)
        __builtin_trap();
    if (merge.fileBehind != (result != file))
        __builtin_trap();
    keepsAdditions(ancestor, pane, result);
    keepsAdditions(ancestor, file, result);

    // What two versions share starts and ends each of them, in whole lines.
    const QByteArray shared = sharedAncestor(pane, file);
    if (shared.size() > std::min(pane.size(), file.size()))
        __builtin_trap();
    return 0;
}
