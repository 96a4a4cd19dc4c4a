// The capture file and the other text files: any bytes are read without
// harm, line ends come out as CR LF only, valid UTF-8 is read as such, and
// text goes through the settings file's encoding unchanged; the bytes that
// go into the pane undecoded are exactly those written back as they are, and
// a file read in pieces gives the same text as read whole. A copied text
// goes into the pane as its decoded text would, read as UTF-8 or Latin-1.

#include "core/CaptureFileLoader.h"
#include "core/TextEncoding.h"
#include "core/TextFile.h"

#include <QFile>
#include <QTemporaryFile>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace
{

// Whether bytes are well-formed UTF-8, by the table of well-formed byte
// sequences of the Unicode standard (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool wellFormedUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int length;
        unsigned char low = 0x80, high = 0xBF; // range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b == 0xE0) {
            length = 3, low = 0xA0;
        } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
            length = 3;
        } else if (b == 0xED) {
            length = 3, high = 0x9F;
        } else if (b == 0xF0) {
            length = 4, low = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3) {
            length = 4;
        } else if (b == 0xF4) {
            length = 4, high = 0x8F;
        } else {
            return false;
        }
        if (n - i < length || p[i + 1] < low || p[i + 1] > high)
            return false;
        for (int k = 2; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

// Whether every CR is followed by LF and every LF preceded by CR.
bool onlyCrLf(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'))
            return false;
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            return false;
    }
    return true;
}

// The same text with every line end (CR LF, CR or LF) written CR LF.
QString withCrLf(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

// A file of the fuzzer's own, holding bytes.
QString asFile(const QByteArray &bytes)
{
    static QTemporaryFile scratch;
    if (!scratch.isOpen() && !scratch.open())
        __builtin_trap();
    QFile file(scratch.fileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        __builtin_trap();
    return scratch.fileName();
}

// The file as the pane takes it, in pieces of pieceBytes: the text of the
// pieces after the last restart, and whether the file was as written.
std::pair<QByteArray, bool> loadInPieces(const QString &path, qsizetype pieceBytes)
{
    CaptureFileLoader loader(path, pieceBytes);
    loader.start();
    QByteArray text;
    for (;;) {
        const CaptureFileLoader::Event event = loader.wait();
        if (event.kind == CaptureFileLoader::Event::Finished) {
            if (event.status != LoadedText::Loaded)
                __builtin_trap();
            return {text, event.asWritten};
        }
        // Pieces end at whole characters, never between CR and LF.
        if (event.kind == CaptureFileLoader::Event::Piece &&
            (event.bytes.isEmpty() || !event.bytes.isValidUtf8() || event.bytes.endsWith('\r')))
            __builtin_trap();
        text = event.kind == CaptureFileLoader::Event::Piece ? text + event.bytes : QByteArray();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const bool valid = wellFormedUtf8(bytes);
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");

    bool wasUtf8 = false;
    const QString text = decodeText(bytes, &wasUtf8);
    if (wasUtf8 != valid)
        __builtin_trap();
    if (valid && !bom && encodeText(text) != bytes)
        __builtin_trap();
    if (!valid && text.size() > bytes.size()) // at most one character per byte
        __builtin_trap();

    const QString crlf = toCrLf(text);
    if (!onlyCrLf(crlf) || crlf != withCrLf(text) || toCrLf(crlf) != crlf)
        __builtin_trap();
    // A copy as the pane takes it: what its decoded text gives.
    if (copyForPane(bytes, false) != toCrLf(textFromUtf8(bytes)).toUtf8() ||
        copyForPane(bytes, true) != toCrLf(QString::fromLatin1(bytes)).toUtf8())
        __builtin_trap();
    const QString first = firstLine(crlf);
    if (!crlf.startsWith(first) || first.contains(u'\r') || first.contains(u'\n'))
        __builtin_trap();

    // The file as the program reads it: written back as is only when its
    // bytes are exactly those of the text.
    const QString path = asFile(bytes);
    const LoadedText loaded = readTextFile(path);
    if (loaded.status != LoadedText::Loaded || loaded.text != crlf)
        __builtin_trap();
    if (loaded.asWritten != (encodeText(loaded.text) == bytes))
        __builtin_trap();
    // The check that lets a file into the pane as its bytes, undecoded,
    // says yes exactly for those files.
    if (isAsWritten(bytes) != loaded.asWritten)
        __builtin_trap();
    // Read in pieces of any size, the file gives the same text.
    const auto [pieces, asWritten] = loadInPieces(path, 4 + qsizetype(size % 13));
    if (textFromUtf8(pieces) != loaded.text || asWritten != loaded.asWritten)
        __builtin_trap();

    // Mixed UTF-8 and Windows-1252, as in the settings file.
    if (decodeMixed(encodeMixed(text)) != text)
        __builtin_trap();
    if (!text.contains(QChar(0x2022)) && encodeMixed(text) != encodeText(text))
        __builtin_trap();
    const QString mixed = decodeMixed(bytes);
    if (decodeMixed(encodeMixed(mixed)) != mixed)
        __builtin_trap();
    if (valid && !bom && mixed != text)
        __builtin_trap();
    if (valid && !mixed.contains(QChar(0x2022)) && encodeMixed(mixed) != bytes)
        __builtin_trap();
    return 0;
}
