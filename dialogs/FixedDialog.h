#pragma once

#include <QDialog>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

// The program's small fixed dialogs: a caption, a client area that cannot
// be resized, a close box but no minimise or maximise box, and the font
// "MS Sans Serif" at 11 pixels (the system's sans face where it is missing).
// Returns that font.
inline QFont setUpFixedDialog(QDialog *dialog, const char *name, const QString &caption,
                              const QSize &clientSize)
{
    dialog->setObjectName(QLatin1String(name));
    dialog->setWindowTitle(caption);
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint);
    dialog->setFixedSize(clientSize);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    dialog->setFont(font);
    return font;
}

// Where a dialog of the given outer size stands when it opens: centred over
// the main window's outer bounds when the main window is shown, otherwise
// on the screen. Each half is an integer halving that truncates towards
// zero.
inline QPoint centredPosition(const QRect &mainBounds, bool mainVisible, const QRect &screen,
                              const QSize &size)
{
    if (mainVisible)
        return {mainBounds.left() + mainBounds.width() / 2 - size.width() / 2,
                mainBounds.top() + mainBounds.height() / 2 - size.height() / 2};
    return {screen.left() + screen.width() / 2 - size.width() / 2,
            screen.top() + screen.height() / 2 - size.height() / 2};
}
