#include "core/RecordMerge.h"

#include <git2.h>

#include <dlfcn.h>

#include <QByteArrayView>
#include <QHash>

#include <algorithm>
#include <optional>

namespace
{

// Where the ancestor stands whole in the file, with only additions around
// it; -1 when it does not. The file's start and end are looked at first:
// captures are added at one end or the other.
qsizetype ancestorIn(const QByteArray &ancestor, const QByteArray &file)
{
    if (ancestor.isEmpty() || file.size() < ancestor.size())
        return -1;
    if (file.startsWith(ancestor))
        return 0;
    if (file.endsWith(ancestor))
        return file.size() - ancestor.size();
    return file.indexOf(ancestor);
}

struct LineMerge {
    QByteArray text;
    bool clean; // no lines changed on both sides
};

// The part of libgit2 the merge uses, loaded the first time it is needed
// and kept; nothing where the library cannot be loaded.
struct Git {
    decltype(&git_merge_file_input_init) inputInit = nullptr;
    decltype(&git_merge_file_options_init) optionsInit = nullptr;
    decltype(&git_merge_file) mergeFile = nullptr;
    decltype(&git_merge_file_result_free) resultFree = nullptr;
};
const Git *git()
{
    // Set up once for the process, whichever thread merges first.
    static const Git loaded = [] {
        void *library = ::dlopen(GRABNOTE_LIBGIT2, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return Git{};
        const auto symbol = [library]<typename F>(F &function, const char *name) {
            function = reinterpret_cast<F>(::dlsym(library, name));
            return function != nullptr;
        };
        Git found;
        decltype(&git_libgit2_init) init = nullptr;
        if (!symbol(init, "git_libgit2_init") ||
            !symbol(found.inputInit, "git_merge_file_input_init") ||
            !symbol(found.optionsInit, "git_merge_file_options_init") ||
            !symbol(found.mergeFile, "git_merge_file") ||
            !symbol(found.resultFree, "git_merge_file_result_free") || init() < 0)
            return Git{};
        return found;
    }();
    return loaded.mergeFile ? &loaded : nullptr;
}

// libgit2's merge of a file's three versions, line by line; nothing where
// it could not be made (no library, memory, a file past its size limit).
std::optional<LineMerge> mergeLines(const QByteArray &ancestor, const QByteArray &pane,
                                    const QByteArray &file, git_merge_file_favor_t favor)
{
    const Git *lib = git();
    if (!lib)
        return std::nullopt;
    const auto input = [lib](const QByteArray &text) {
        git_merge_file_input in;
        lib->inputInit(&in, GIT_MERGE_FILE_INPUT_VERSION);
        in.ptr = text.constData();
        in.size = std::size_t(text.size());
        return in;
    };
    const git_merge_file_input base = input(ancestor), ours = input(pane), theirs = input(file);
    git_merge_file_options options;
    lib->optionsInit(&options, GIT_MERGE_FILE_OPTIONS_VERSION);
    options.favor = favor;
    git_merge_file_result result{};
    if (lib->mergeFile(&result, &base, &ours, &theirs, &options) != 0)
        return std::nullopt;
    LineMerge merged{QByteArray(result.ptr, qsizetype(result.len)), result.automergeable != 0};
    lib->resultFree(&result);
    return merged;
}

} // namespace

RecordMerge mergeRecord(const QByteArray &ancestor, const QByteArray &pane, const QByteArray &file)
{
    RecordMerge merge;
    if (file == ancestor || file == pane) {
        merge.fileBehind = file != pane;
        return merge;
    }
    if (const qsizetype at = ancestorIn(ancestor, file); at >= 0) {
        // Around the pane's text when they are whole lines of their own;
        // an addition that runs into a line the pane may have changed is
        // merged line by line.
        const QByteArray atStart = file.left(at), atEnd = file.mid(at + ancestor.size());
        const bool linesBefore = atStart.isEmpty() || atStart.endsWith('\n');
        const bool linesAfter = atEnd.isEmpty() || atEnd.startsWith("\r\n") ||
                                atEnd.startsWith('\n') ||
                                (ancestor.endsWith('\n') && pane.endsWith('\n'));
        if (pane == ancestor || (linesBefore && linesAfter)) {
            merge.kind = RecordMerge::Kind::Additions;
            merge.atStart = atStart;
            merge.atEnd = atEnd;
            merge.fileBehind = pane != ancestor;
            return merge;
        }
    }
    merge.kind = RecordMerge::Kind::Whole;
    if (pane == ancestor) {
        merge.whole = file;
        return merge;
    }
    // As it is when the sides changed different lines; else again, both
    // versions of the lines changed on both sides kept.
    std::optional<LineMerge> merged = mergeLines(ancestor, pane, file, GIT_MERGE_FILE_FAVOR_NORMAL);
    merge.bothChanged = merged && !merged->clean;
    if (merge.bothChanged)
        merged = mergeLines(ancestor, pane, file, GIT_MERGE_FILE_FAVOR_UNION);
    if (merged) {
        merge.whole = std::move(merged->text);
    } else {
        // No line merge to be had: both whole, the pane's first.
        merge.whole = pane + (pane.endsWith('\n') || pane.isEmpty() ? "" : "\r\n") + file;
        merge.bothChanged = true;
    }
    merge.fileBehind = merge.whole != file;
    return merge;
}

QByteArray sharedAncestor(const QByteArray &one, const QByteArray &other)
{
    const qsizetype shorter = std::min(one.size(), other.size());
    qsizetype start = 0;
    while (start < shorter && one[start] == other[start])
        ++start;
    // Whole lines only: up to the last line end of the common start.
    if (start < one.size() || start < other.size())
        start = start == 0 ? 0 : one.lastIndexOf('\n', start - 1) + 1;
    qsizetype end = 0;
    while (end < shorter - start && one[one.size() - 1 - end] == other[other.size() - 1 - end])
        ++end;
    // From the start of a line in both.
    while (end > 0 && (one[one.size() - end - 1] != '\n' || other[other.size() - end - 1] != '\n'))
        --end;
    return one.left(start) + one.right(end);
}

QByteArray mergeCaptures(const QByteArray &pane, const QByteArray &copy, const QByteArray &joint,
                         bool atStart)
{
    const auto split = [&joint](const QByteArray &text) {
        QList<QByteArrayView> pieces;
        qsizetype from = 0;
        for (qsizetype at; !joint.isEmpty() && (at = text.indexOf(joint, from)) >= 0;
             from = at + joint.size())
            pieces.append(QByteArrayView(text).sliced(from, at - from));
        pieces.append(QByteArrayView(text).sliced(from));
        return pieces;
    };
    if (copy.isEmpty())
        return pane;
    QHash<QByteArrayView, int> inPane;
    if (!pane.isEmpty())
        for (const QByteArrayView piece : split(pane))
            ++inPane[piece];
    QByteArray added;
    bool any = false;
    for (const QByteArrayView piece : split(copy)) {
        if (int &count = inPane[piece]; count > 0) {
            --count;
            continue;
        }
        if (std::exchange(any, true))
            added += joint;
        added += piece;
    }
    if (!any)
        return pane;
    if (pane.isEmpty())
        return added;
    return atStart ? added + joint + pane : pane + joint + added;
}

bool isConflictCopy(const QString &copyName, const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf('.');
    const QString base = dot > 0 ? fileName.left(dot) : fileName;
    const QString extension = dot > 0 ? fileName.mid(dot) : QString();
    return copyName.startsWith(base + ".sync-conflict-") && copyName.endsWith(extension) &&
           copyName.size() > base.size() + 15 + extension.size();
}
