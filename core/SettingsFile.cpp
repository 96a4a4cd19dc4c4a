/*
 * Reads and writes the settings file as a fixed sequence of lines, where each value is known only
 * by its position. Reader keeps one cursor over the decoded text. number() skips blanks, takes one
 * token and throws InvalidNumber when it does not parse, and readSettings catches that.
 * writeSettings emits the same fields in the same order, so the two sequences must be changed
 * together or every later value shifts by a line.
 */
#include "core/SettingsFile.h"

#include "core/IntegerText.h"
#include "core/MainState.h"
#include "core/TextEncoding.h"

namespace
{

// Thrown only by Reader::number() and caught in readSettings, so one bad number ends all reading
// at once.
struct InvalidNumber {
};

// Reads the file as the runtime's text-file routines do.
class Reader
{
public:
    explicit Reader(const QString &text) : text(text) {}

    qint32 number()
    {
        while (pos < text.size() && text[pos] <= u' ')
            ++pos;
        const qsizetype start = pos;
        // Only the first 32 non-blank characters form the token; whatever follows on that line is
        // discarded by skipLine.
        while (pos < text.size() && text[pos] > u' ' && pos - start < 32)
            ++pos;
        if (start == pos)
            return 0; // the end of the file reads as 0
        const std::optional<qint32> value = parseInteger(QStringView(text).mid(start, pos - start));
        if (!value)
            throw InvalidNumber();
        // The rest of the number's line is dropped, so a following line() starts on the next line;
        // "12 junk\r\n" reads as 12.
        skipLine();
        return *value;
    }

    // Unlike number(), blanks are kept; at the end of the text it returns an empty string.
    QString line()
    {
        const qsizetype start = pos;
        while (pos < text.size() && text[pos] != u'\r' && text[pos] != u'\n')
            ++pos;
        const QString value = text.mid(start, pos - start);
        skipLine();
        return value;
    }

private:
    // CR LF, a lone CR or a lone LF each count as one break, but "\n\r" counts as two.
    void skipLine()
    {
        while (pos < text.size() && text[pos] != u'\r' && text[pos] != u'\n')
            ++pos;
        if (pos < text.size() && text[pos] == u'\r')
            ++pos;
        if (pos < text.size() && text[pos] == u'\n')
            ++pos;
    }

    const QString text;
    qsizetype pos = 0;
};

} // namespace

QString readSettings(const QByteArray &bytes, MainState &state, Settings &settings)
{
    // A byte order mark that an editor put at the start is not a value.
    Reader in(decodeMixed(withoutByteOrderMark(bytes)));
    // Narrowed to a byte, so a stored 300 becomes 44.
    const auto option = [&in](std::uint8_t &value) { value = std::uint8_t(in.number()); };
    try {
        settings.Left = in.number();
        settings.Top = in.number();
        settings.Width = in.number();
        settings.Height = in.number();
        state.CaptureFile = in.line();
        option(state.AutoSave);
        option(state.WrapLines);
        option(state.InsertAtStart);
        option(state.AlwaysOnTop);
        settings.FontSpec = in.line();
        option(state.ToolbarPos);
        option(state.CopySelection);
        option(state.MinimizedStart);
        for (std::uint8_t &shown : state.ButtonShown)
            option(shown);
    } catch (const InvalidNumber &) {
        // The fields assigned before the failing read keep their new values.
        return QStringLiteral("Invalid numeric input");
    }
    return {};
}

QByteArray writeSettings(const MainState &state, const Settings &settings)
{
    QString text;
    const auto line = [&text](const QString &value) { text += value + QStringLiteral("\r\n"); };
    // Byte options are widened to int, and every value gets its own CR LF line.
    const auto number = [&line](int value) { line(QString::number(value)); };
    number(settings.Left);
    number(settings.Top);
    number(settings.Width);
    number(settings.Height);
    line(state.CaptureFile);
    number(state.AutoSave);
    number(state.WrapLines);
    number(state.InsertAtStart);
    number(state.AlwaysOnTop);
    line(settings.FontSpec);
    number(state.ToolbarPos);
    number(state.CopySelection);
    number(state.MinimizedStart);
    for (const std::uint8_t shown : state.ButtonShown)
        number(shown);
    // encodeMixed writes U+2022 as the single byte 0x95, matching decodeMixed on reading.
    return encodeMixed(text);
}
