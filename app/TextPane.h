#pragma once

#include "Capture.h"
#include "FontSpec.h"

#include <QPlainTextEdit>

// The text pane. It speaks in the offsets the program computes with: the
// whole text is one string whose line breaks are CR LF, and selection start
// and length are offsets into that string, a line break counting two.
// Whatever the pane puts on the clipboard is marked as its own.
class TextPane : public QPlainTextEdit, public CapturePane
{
    Q_OBJECT

public:
    // Longest text read from one entry of the line list.
    static constexpr int kMaxLineLength = 4096;

    explicit TextPane(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text); // line breaks CR LF
    bool isEmpty() const;
    qsizetype textLength() const override;

    qsizetype selStart() const;
    qsizetype selLength() const;
    QString selText() const;
    void setSelStart(qsizetype start);   // caret there, nothing selected
    void setSelLength(qsizetype length); // from the selection start, cut at the end
    void select(qsizetype start, qsizetype length) override;

    void insertAtEnd(const QString &text) override;
    void insertAtStart(const QString &text) override;

    // One entry per line of text, or per displayed line while wrapping;
    // no entry for a last empty line; each at most kMaxLineLength long.
    QStringList lines() const;

    // The text and background colours as colour values (ColorValue); a
    // system colour follows the desktop's theme.
    qint32 fontColor() const { return textColorValue; }
    void setFontColor(qint32 value);
    qint32 backColor() const { return backColorValue; }
    void setBackColor(qint32 value);

    // The selection as the pane puts it on the clipboard (LF line ends).
    QString selectionForClipboard() const;

    // Conversions between CR LF offsets and the document's positions, where
    // a line break counts one. An offset inside a CR LF, or past the end,
    // falls on the nearest position before it.
    int toDocPos(qsizetype offset) const;
    qsizetype toOffset(int pos) const;

signals:
    // The mouse moved over the pane, or a button was released on it.
    void mouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void mouseReleased();

protected:
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void insertWithoutUndo(const QString &text, QTextCursor::MoveOperation where);
    void applyColors();

    qint32 textColorValue = ColorValue::WindowText;
    qint32 backColorValue = ColorValue::Window;
    bool applyingColors = false;
};
