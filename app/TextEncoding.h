#pragma once

#include <QByteArray>
#include <QString>

// Text files of the program: read as UTF-8 when the bytes are valid UTF-8,
// otherwise as Windows-1252 (files written by the earlier 8-bit version);
// written as UTF-8 without a byte order mark.
QString decodeText(const QByteArray &bytes);
QByteArray encodeText(const QString &text);

// Turns every lone CR and every lone LF into CR LF; CR LF pairs stay.
QString toCrLf(const QString &text);

// The part of text up to its first line end (CR, LF or CR LF).
QString firstLine(const QString &text);
