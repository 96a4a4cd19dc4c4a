#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Text files of the program: read as UTF-8 when the bytes are valid UTF-8,
// otherwise sequence by sequence (decodeMixed: files written by the earlier
// 8-bit version, or a line added by an 8-bit editor); written as UTF-8
// without a byte order mark. wasUtf8, when given, tells whether the bytes
// were valid UTF-8.
QString decodeText(const QByteArray &bytes, bool *wasUtf8 = nullptr);
QByteArray encodeText(const QString &text);

// Text in which UTF-8 and Windows-1252 may stand side by side, as in the
// settings file (UTF-8 text with single-byte 0x95 separators, or a file of
// the earlier 8-bit version): every valid UTF-8 sequence is read as UTF-8,
// every other byte as Windows-1252. Byte 0x95 alone reads as U+2022.
QString decodeMixed(const QByteArray &bytes);
// UTF-8, except U+2022, which is written as the single byte 0x95.
QByteArray encodeMixed(const QString &text);

// UTF-8 bytes as text, a U+FEFF at their start included (QString::fromUtf8
// drops it): for what the clipboard and the pane hold, where it is a
// character of the text.
QString textFromUtf8(QByteArrayView bytes);

// Whether a byte continues a UTF-8 character (10xxxxxx) rather than starts
// one.
constexpr bool isUtf8Continuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The UTF-8 byte order mark, which some editors put at the start of a file.
inline constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
// The bytes without the byte order mark at their start, if any.
QByteArray withoutByteOrderMark(const QByteArray &bytes);

// Turns every lone CR and every lone LF into CR LF; CR LF pairs stay.
QString toCrLf(const QString &text);
// The same for UTF-8 (or any ASCII-compatible) bytes: the bytes themselves,
// shared, when they have no lone line break.
QByteArray toCrLf(const QByteArray &bytes);

// What a copied text becomes in the pane: UTF-8 with CR LF line breaks.
// latin1: the bytes are Latin-1 (an X11 owner's STRING); otherwise UTF-8,
// decoded as textFromUtf8 does.
QByteArray copyForPane(const QByteArray &bytes, bool latin1);

// The part of text up to its first line end (CR, LF or CR LF).
QString firstLine(const QString &text);
