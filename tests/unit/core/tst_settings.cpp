// The settings file, the font spec and the integers they hold.

#include "core/FontSpec.h"
#include "core/IntegerText.h"
#include "core/MainState.h"
#include "core/PaneColors.h"
#include "core/SettingsFile.h"
#include "core/WindowPlace.h"

#include <QtTest>

namespace
{

// The line FontToSpec gives for a default FontSpec, as firstRunFile expects; the literal is split
// after the first escape because a hex escape takes every hex digit after it, and 8 is one.
const QByteArray kDefaultFontLine = "MS Sans Serif\x95"
                                    "8\x95\x95-2147483640\x95-2147483643\x95\x95";

// Each value is followed by CR LF, the last one included; an empty list gives empty bytes.
QByteArray lines(const QList<QByteArray> &values)
{
    QByteArray bytes;
    for (const QByteArray &value : values)
        bytes += value + "\r\n";
    return bytes;
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // Leading blanks and tabs and a sign are accepted, and hex written with $ or 0x; any character
    // after the digits, a blank included, makes the text invalid.
    void integers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        QTest::newRow("zero") << "0" << true << 0;
        QTest::newRow("negative") << "-2147483640" << true << -2147483640;
        // The lowest int32 reads in decimal.
        QTest::newRow("lowest") << "-2147483648" << true << int(0x80000000);
        QTest::newRow("highest") << "2147483647" << true << 2147483647;
        QTest::newRow("plus sign") << "+12" << true << 12;
        QTest::newRow("leading blanks") << "  \t7" << true << 7;
        QTest::newRow("dollar hex") << "$1F" << true << 31;
        QTest::newRow("0x hex") << "0x10" << true << 16;
        // Hex is taken as a 32-bit pattern, so $80000005 reads as a negative int, while 2147483648
        // in decimal is refused as too big, and so is hex over 32 bits.
        QTest::newRow("hex system colour") << "$80000005" << true << int(0x80000005);
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("sign only") << "-" << false << 0;
        QTest::newRow("letters") << "abc" << false << 0;
        QTest::newRow("trailing junk") << "12a" << false << 0;
        QTest::newRow("trailing blank") << "12 " << false << 0;
        QTest::newRow("too big") << "2147483648" << false << 0;
        QTest::newRow("too small") << "-2147483649" << false << 0;
        QTest::newRow("hex too big") << "$100000000" << false << 0;
        QTest::newRow("decimal point") << "1.5" << false << 0;
    }
    void integers()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        const std::optional<qint32> read = parseInteger(text);
        QCOMPARE(read.has_value(), valid);
        // The value is compared only when the text is valid; the table's 0 is not checked
        // otherwise.
        if (valid)
            QCOMPARE(*read, value);
    }

    // The style field holds Bold, Italic, Underline and Strikeout for the flags set, each word
    // after Bold preceded by a space, so a style without Bold starts with one: italic alone gives
    // " Italic".
    void fontToSpec_data()
    {
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<bool>("strikeOut");
        QTest::addColumn<QString>("style");
        QTest::newRow("plain") << false << false << false << false << "";
        QTest::newRow("bold") << true << false << false << false << "Bold";
        QTest::newRow("italic") << false << true << false << false << " Italic";
        QTest::newRow("bold italic") << true << true << false << false << "Bold Italic";
        QTest::newRow("all four") << true << true << true << true
                                  << "Bold Italic Underline Strikeout";
        QTest::newRow("underline strikeout")
            << false << false << true << true << " Underline Strikeout";
    }
    void fontToSpec()
    {
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(bool, underline);
        QFETCH(bool, strikeOut);
        QFETCH(QString, style);
        FontSpec font;
        font.Name = u"Noto Sans Ω"_qs;
        font.Size = 12;
        font.Bold = bold, font.Italic = italic, font.Underline = underline;
        font.StrikeOut = strikeOut;
        // Color 0x0000FF is written in decimal as 255, and the Window system colour as
        // -2147483643.
        font.Color = 0x0000FF;
        font.Background = ColorValue::Window;
        const QString fontSpec = FontToSpec(font);
        const QChar s = FontSpec::Separator;
        // Fields in order: name, size, style, colour, background, then an empty field and a
        // closing separator.
        QCOMPARE(fontSpec,
                 u"Noto Sans Ω"_qs + s + "12" + s + style + s + "255" + s + "-2147483643" + s + s);

        FontSpec back;
        QString error;
        // SpecToFont reads the spec back into a fresh FontSpec, and every field set above comes
        // back equal.
        QVERIFY(SpecToFont(fontSpec, back, error));
        QCOMPARE(back.Name, font.Name);
        QCOMPARE(back.Size, 12);
        QCOMPARE(back.Bold, bold);
        QCOMPARE(back.Italic, italic);
        QCOMPARE(back.Underline, underline);
        QCOMPARE(back.StrikeOut, strikeOut);
        QCOMPARE(back.Color, 255);
        QCOMPARE(back.Background, ColorValue::Window);
    }

    void specToFont_data()
    {
        QTest::addColumn<QString>("fontSpec"); // '|' stands for the separator
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<int>("color");
        QTest::newRow("default") << "MS Sans Serif|8||-2147483640|-2147483643||"
                                 << ""
                                 << "MS Sans Serif" << 8 << false << -2147483640;
        // Style words are found anywhere in the field, in any order and among other text.
        QTest::newRow("style words anywhere") << "A|9|xItalicBoldx|1|2||"
                                              << ""
                                              << "A" << 9 << true << 1;
        // Words are matched with their case, so bold sets nothing.
        QTest::newRow("case matters") << "A|9|bold|1|2||"
                                      << ""
                                      << "A" << 9 << false << 1;
        // Fields after the background are not read, whatever they hold.
        QTest::newRow("after the fifth field ignored") << "A|9||1|2|junk|more||"
                                                       << ""
                                                       << "A" << 9 << false << 1;
        // A spec that ends right after the background's separator still reads in full.
        QTest::newRow("last character never read") << "A|9||1|2|"
                                                   << ""
                                                   << "A" << 9 << false << 1;
        QTest::newRow("hex colour") << "A|9||$FF|2||"
                                    << ""
                                    << "A" << 9 << false << 255;
        // A field that is not an integer fails the whole read with a message quoting it, and the
        // font is left as it was.
        QTest::newRow("bad size") << "A|big||1|2||"
                                  << "'big' is not a valid integer value"
                                  << "" << 0 << false << 0;
        QTest::newRow("bad colour") << "A|9||red|2||"
                                    << "'red' is not a valid integer value"
                                    << "" << 0 << false << 0;
        // A spec without a size field reports the size as an empty text.
        QTest::newRow("fields missing") << "Arial"
                                        << "'' is not a valid integer value"
                                        << "" << 0 << false << 0;
        QTest::newRow("empty") << ""
                               << "'' is not a valid integer value"
                               << "" << 0 << false << 0;
    }
    void specToFont()
    {
        QFETCH(QString, fontSpec);
        QFETCH(QString, error);
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(bool, bold);
        QFETCH(int, color);
        fontSpec.replace('|', FontSpec::Separator);
        FontSpec font;
        // A name set beforehand shows whether a failed read changed the font.
        font.Name = "unchanged";
        QString message;
        QCOMPARE(SpecToFont(fontSpec, font, message), error.isEmpty());
        QCOMPARE(message, error);
        if (!error.isEmpty()) {
            QCOMPARE(font.Name, QString("unchanged"));
            return;
        }
        QCOMPARE(font.Name, name);
        QCOMPARE(font.Size, size);
        QCOMPARE(font.Bold, bold);
        QCOMPARE(font.Color, color);
    }

    // System colours are negative values with an index (WindowText is 8), while plain colours are
    // stored as 0x00BBGGRR, so 0x00336699 is red 0x99, green 0x66, blue 0x33.
    void colorValues()
    {
        QVERIFY(ColorValue::isSystem(ColorValue::Window));
        QCOMPARE(ColorValue::systemIndex(ColorValue::WindowText), 8);
        QCOMPARE(ColorValue::WindowText, -2147483640);
        QVERIFY(!ColorValue::isSystem(0x00FFFFFF));
        QCOMPARE(ColorValue::toRgb(0x00336699), qRgb(0x99, 0x66, 0x33)); // 0x00BBGGRR
        QCOMPARE(ColorValue::fromRgb(qRgb(0x99, 0x66, 0x33)), 0x00336699);
    }

    // A first run's file is 32 CR LF lines: the window's left, top, width and height, the capture
    // path, the option values with the default font line among them, and one line for each of the
    // 19 buttons.
    void firstRunFile()
    {
        MainState state;
        state.CaptureFile = "D:\\Outils\\Grab_All.txt";
        Settings settings;
        settings.Left = 188, settings.Top = 184, settings.Width = 648, settings.Height = 400;
        settings.FontSpec = FontToSpec(FontSpec());
        QList<QByteArray> expected{"188", "184", "648", "400", "D:\\Outils\\Grab_All.txt",
                                   "1",   "0",   "0",   "0",   kDefaultFontLine,
                                   "0",   "0",   "0"};
        // All 19 buttons are written as shown.
        for (int i = 0; i < 19; ++i)
            expected.append("1");
        QCOMPARE(writeSettings(state, settings), lines(expected));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("captureFile");
        QTest::addColumn<QString>("fontName");
        QTest::addColumn<int>("left");
        QTest::newRow("plain") << "/home/u/Grab_All.txt"
                               << "DejaVu Sans" << 10;
        // Paths and font names outside ASCII, beyond the BMP or holding U+FEFF must come back
        // exactly.
        QTest::newRow("negative left, accents")
            << u"/home/élise/Données/Grab_All.txt"_qs << u"Fira Sans Condensé"_qs << -1200;
        QTest::newRow("byte 0x95 inside UTF-8") << u"/tmp/Õ/ẕ.txt"_qs << u"Õ"_qs << 0;
        QTest::newRow("bullet and spaces") << u"/tmp/a • b/c d.txt"_qs << "Serif" << 3;
        QTest::newRow("non-BMP") << u"/tmp/😀.txt"_qs << u"Emoji 😀"_qs << 7;
        QTest::newRow("zero width no-break space")
            << u"/tmp/\uFEFFa.txt"_qs << u"\uFEFFSans"_qs << 0;
    }
    void roundTrip()
    {
        QFETCH(QString, captureFile);
        QFETCH(QString, fontName);
        QFETCH(int, left);
        MainState state;
        state.CaptureFile = captureFile;
        state.AutoSave = 0, state.WrapLines = 1, state.InsertAtStart = 1;
        state.AlwaysOnTop = 1, state.ToolbarPos = 3, state.CopySelection = 1;
        state.MinimizedStart = 1;
        // Every third button is hidden, so the 19 flags differ and their order is checked.
        for (int i = 0; i < 19; ++i)
            state.ButtonShown[i] = std::uint8_t(i % 3 == 0 ? 0 : 1);
        FontSpec font;
        font.Name = fontName;
        font.Size = 14;
        font.Italic = true;
        font.Color = 0x00112233;
        Settings settings;
        settings.Left = left, settings.Top = 20, settings.Width = 700, settings.Height = 500;
        settings.FontSpec = FontToSpec(font);

        const QByteArray bytes = writeSettings(state, settings);
        MainState read;
        Settings readSettings_;
        // readSettings returns an empty string when it succeeds, and the error text otherwise.
        QCOMPARE(readSettings(bytes, read, readSettings_), QString());
        QCOMPARE(read.CaptureFile, captureFile);
        QCOMPARE(read.AutoSave, 0);
        QCOMPARE(read.WrapLines, 1);
        QCOMPARE(read.InsertAtStart, 1);
        QCOMPARE(read.AlwaysOnTop, 1);
        QCOMPARE(read.ToolbarPos, 3);
        QCOMPARE(read.CopySelection, 1);
        QCOMPARE(read.MinimizedStart, 1);
        QCOMPARE(read.ButtonShown, state.ButtonShown);
        QCOMPARE(readSettings_.Left, left);
        QCOMPARE(readSettings_.Top, 20);
        QCOMPARE(readSettings_.Width, 700);
        QCOMPARE(readSettings_.Height, 500);
        QCOMPARE(readSettings_.FontSpec, settings.FontSpec);
        // Writing what was read gives the same bytes again.
        QCOMPARE(writeSettings(read, readSettings_), bytes);
    }

    void oddFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("captureFile");
        QTest::addColumn<int>("autoSave");
        QTest::addColumn<int>("shownCount"); // buttons shown
        QTest::addColumn<QString>("fontSpec");

        // Left, top, width, height and path; width 300 is the third line.
        const QByteArray head = "1\r\n2\r\n300\r\n400\r\n/c.txt\r\n";
        // The seven lines after the first option, with the font spec F fourth; with head and one
        // option line they make a 13-line file.
        const QByteArray tail13 = "0\r\n0\r\n0\r\nF\r\n0\r\n0\r\n0\r\n";
        // A file of 13 lines reads with every button hidden, not left at its default.
        QTest::newRow("13 lines: all buttons hidden")
            << head + "1\r\n" + tail13 << "" << 300 << "/c.txt" << 1 << 0 << "F";
        // An empty file still sets every value to zero or empty text: width becomes 0, not the
        // preset -1.
        QTest::newRow("empty file: zeros and empty texts")
            << QByteArray() << "" << 0 << "" << 0 << 0 << "";
        // Empty lines are skipped before each number: the numbers read 1, 2, 3, 4, so width is 3,
        // and the empty line after the path is passed over before the option 1.
        QTest::newRow("empty lines before numbers passed over")
            << "\r\n\r\n1\r\n\r\n2\r\n3\r\n4\r\n/c.txt\r\n\r\n1\r\n" + tail13 << "" << 3 << "/c.txt"
            << 1 << 0 << "F";
        // A number may have blanks around it and anything after a blank, so 400 px reads as 400,
        // unlike parseInteger, which refuses a trailing blank.
        QTest::newRow("blanks and tabs, junk after a blank")
            << " 1 x\r\n\t2\r\n  300  \r\n400 px\r\n/c.txt\r\n1\r\n" + tail13 << "" << 300
            << "/c.txt" << 1 << 0 << "F";
        QTest::newRow("byte order mark of an editor")
            << QByteArray("\xEF\xBB\xBF" + head + "1\r\n" + tail13) << "" << 300 << "/c.txt" << 1
            << 0 << "F";
        QTest::newRow("LF line ends") << QByteArray(head + "1\r\n" + tail13).replace("\r\n", "\n")
                                      << "" << 300 << "/c.txt" << 1 << 0 << "F";
        // An option keeps only its low 8 bits: 257 reads as 1 and -1 as 255.
        QTest::newRow("option keeps the low 8 bits")
            << head + "257\r\n" + tail13 << "" << 300 << "/c.txt" << 1 << 0 << "F";
        QTest::newRow("minus one is 255")
            << head + "-1\r\n" + tail13 << "" << 300 << "/c.txt" << 255 << 0 << "F";
        // A line that is no number ends reading with Invalid numeric input; width keeps the preset
        // -1 and nothing after it is read, so AutoSave stays at its default 1 and all 19 buttons
        // stay shown.
        QTest::newRow("junk number stops reading")
            << QByteArray("1\r\n2\r\nwide\r\n400\r\n/c.txt\r\n0\r\n") << "Invalid numeric input"
            << -1 << "" << 1 << 19 << "";
        // Values read before the bad line are kept: here the width and the path.
        QTest::newRow("junk glued to a number")
            << head + "1x\r\n"
            << "Invalid numeric input" << 300 << "/c.txt" << 1 << 19 << "";
        // A run of 33 digits at the width line is refused the same way.
        QTest::newRow("a 33-character number")
            << "1\r\n2\r\n" + QByteArray(33, '1') + "\r\n"
            << "Invalid numeric input" << -1 << "" << 1 << 19 << "";
        // A path that is not UTF-8 is still read: here the lone byte E9 becomes é.
        QTest::newRow("8-bit path of the earlier version")
            << "1\r\n2\r\n300\r\n400\r\nD:\\Donn\xE9"
               "es\\Grab_All.txt\r\n1\r\n" +
                   tail13
            << "" << 300 << u"D:\\Données\\Grab_All.txt"_qs << 1 << 0 << "F";
        // A full 32-line file with option 0 and only the fifth button hidden reads as 18 buttons
        // shown.
        QList<QByteArray> all{"1", "2", "300", "400", "/c.txt", "0", "0",
                              "0", "0", "F",   "0",   "0",      "0"};
        for (int i = 0; i < 19; ++i)
            all.append(i == 4 ? "0" : "1");
        QTest::newRow("32 lines") << lines(all) << "" << 300 << "/c.txt" << 0 << 18 << "F";
    }
    void oddFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QFETCH(int, width);
        QFETCH(QString, captureFile);
        QFETCH(int, autoSave);
        QFETCH(int, shownCount);
        QFETCH(QString, fontSpec);
        MainState state; // the defaults stand where nothing is read
        state.CaptureFile.clear();
        Settings settings;
        settings.Width = -1;
        QCOMPARE(readSettings(bytes, state, settings), error);
        QCOMPARE(settings.Width, width);
        QCOMPARE(state.CaptureFile, captureFile);
        QCOMPARE(int(state.AutoSave), autoSave);
        // Buttons are counted by the value 1, so a flag read as any other value counts as hidden
        // here.
        QCOMPARE(int(std::count(state.ButtonShown.begin(), state.ButtonShown.end(), 1)),
                 shownCount);
        QCOMPARE(settings.FontSpec, fontSpec);
    }

    // The stored place and size brought onto the screens as they are now.
    void placedOnScreens_data()
    {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QList<QRect>>("areas");
        QTest::addColumn<QRect>("placed");
        // One screen whose usable area starts 24 down and is 744 high, and two side by side of
        // different heights.
        const QList<QRect> one{{0, 24, 1024, 744}};
        const QList<QRect> two{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
        QTest::newRow("inside stays")
            << QRect(188, 184, 648, 400) << one << QRect(188, 184, 648, 400);
        QTest::newRow("mostly on the screen stays")
            << QRect(-20, 80, 510, 300) << one << QRect(-20, 80, 510, 300);
        // Above the area's top at 24, the window is moved down to it.
        QTest::newRow("under the panel moves down")
            << QRect(188, 0, 648, 400) << one << QRect(188, 24, 648, 400);
        // Beyond the only screen's right edge at 1024, the window is moved so its right edge meets
        // it: 1024 - 648 = 376.
        QTest::newRow("a screen that went away: nearest screen")
            << QRect(2500, 300, 648, 400) << one << QRect(376, 300, 648, 400);
        // Both edges are brought in: x to 0, and y so the bottom meets 24 + 744 = 768, giving 368.
        QTest::newRow("far left and below")
            << QRect(-5000, 5000, 648, 400) << one << QRect(0, 368, 648, 400);
        QTest::newRow("partly off the right edge moves in whole")
            << QRect(900, 100, 648, 400) << one << QRect(376, 100, 648, 400);
        // A window larger than the screen takes the screen's size and corner.
        QTest::newRow("larger than the screen shrinks to it")
            << QRect(-10, 0, 648, 400) << QList<QRect>{{0, 0, 512, 384}} << QRect(0, 0, 512, 384);
        // Only the too-wide side shrinks: width 1024 at x 0, with height 300 and y 50 kept.
        QTest::newRow("wider only keeps its height")
            << QRect(100, 50, 2000, 300) << one << QRect(0, 50, 1024, 300);
        QTest::newRow("on the second screen stays there")
            << QRect(2000, 100, 648, 400) << two << QRect(2000, 100, 648, 400);
        QTest::newRow("across both, mostly on the second: stays")
            << QRect(1800, 100, 648, 400) << two << QRect(1800, 100, 648, 400);
        // The second screen ends at 1920 + 1280 = 3200, so x becomes 3200 - 648 = 2552.
        QTest::newRow("across both, mostly off the second: onto it")
            << QRect(3000, 100, 648, 400) << two << QRect(2552, 100, 648, 400);
        // The second screen is 1024 high, so y becomes 1024 - 400 = 624.
        QTest::newRow("below the shorter screen: onto it")
            << QRect(2000, 1050, 648, 400) << two << QRect(2000, 624, 648, 400);
        // With no screens the stored place is kept as it is.
        QTest::newRow("no screens: as stored")
            << QRect(-5000, 5000, 648, 400) << QList<QRect>{} << QRect(-5000, 5000, 648, 400);
    }
    void placedOnScreens()
    {
        QFETCH(QRect, window);
        QFETCH(QList<QRect>, areas);
        QFETCH(QRect, placed);
        QCOMPARE(::placedOnScreens(window, areas), placed);
    }

    // Colours that must read on a background: kept when they do, made
    // lighter on a dark one and darker on a light one until they do.
    void readableColours_data()
    {
        QTest::addColumn<QColor>("wanted");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<bool>("kept");
        QTest::newRow("green on white") << QColor(0, 0x80, 0) << QColor(Qt::white) << true;
        QTest::newRow("blue on white") << QColor(0, 0, 0xFF) << QColor(Qt::white) << true;
        QTest::newRow("green on a dark grey")
            << QColor(0, 0x80, 0) << QColor(0x2A, 0x2A, 0x2A) << false;
        QTest::newRow("blue on black") << QColor(0, 0, 0xFF) << QColor(Qt::black) << false;
        QTest::newRow("yellow on white") << QColor(Qt::yellow) << QColor(Qt::white) << false;
    }
    void readableColours()
    {
        QFETCH(QColor, wanted);
        QFETCH(QColor, background);
        QFETCH(bool, kept);
        // The result must reach a contrast ratio of at least 4.5 against the background and keep
        // the wanted colour's hue.
        const QColor readable = readableOn(wanted, background);
        QVERIFY(contrastRatio(readable, background) >= 4.5);
        QCOMPARE(readable == wanted, kept);
        QCOMPARE(readable.hslHue(), wanted.hslHue());
    }

    void contrastRatios()
    {
        // The ratio is the same either way round: 21 for black and white, and 1 for a colour on
        // itself.
        QCOMPARE(contrastRatio(Qt::black, Qt::white), 21.0);
        QCOMPARE(contrastRatio(Qt::white, Qt::black), 21.0);
        QCOMPARE(contrastRatio(Qt::gray, Qt::gray), 1.0);
        // Green 0x80 on white is about 5.14, over the 4.5 needed, which is why green on white is
        // kept.
        QCOMPARE(qRound(contrastRatio(QColor(0, 0x80, 0), Qt::white) * 100), 514);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
