#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// The questions the main window asks the user.
struct Questions {
    // The path to save under, or empty when the user cancels.
    std::function<QString(const QString &current)> SaveFileName;
    // Whether to save under another name before ending, when auto-save
    // could not write: Yes, No or Cancel (QMessageBox buttons).
    std::function<int(const QString &captureFile)> SaveBeforeEnding;
    // Whether to replace the capture file that auto-save left intact: it
    // could not be read.
    std::function<bool(const QString &captureFile)> ReplaceHeldFile;
    // A font and, when another is picked, a colour for the text; false when
    // the user cancels.
    std::function<bool(QFont &font, const QColor &current, std::optional<QColor> &color)> Font;
    // A background colour, or nothing when the user cancels.
    std::function<std::optional<QColor>(const QColor &current)> Color;
};

// The program's questions: French dialogs over parent, with their defaults.
Questions askingTheUser(QWidget *parent);
