/*
 * Shows error boxes and plain message boxes. One function-local std::function, when set, takes the
 * place of both boxes. Errors get a full stop from errorBoxText and are written to stderr even
 * when the box is replaced.
 */
#include "dialogs/ErrorBox.h"

#include <QMessageBox>
#include <cstdio>

namespace
{
std::function<void(const QString &)> &replacement()
{
    static std::function<void(const QString &)> box;
    return box;
}
} // namespace

QString errorBoxText(const QString &message)
{
    // The last UTF-16 unit is compared with '.'. "Erreur" becomes "Erreur.", while "Fini." and a
    // message ending in ")" or "!" stay as they are.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showErrorBox(const QString &message)
{
    const QString text = errorBoxText(message);
    // toLocal8Bit encodes the text for the terminal's local encoding.
    std::fprintf(stderr, "Grabnote: %s\n", text.toLocal8Bit().constData());
    if (replacement()) {
        replacement()(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Grabnote"), text, QMessageBox::Ok);
    box.exec();
}

void showMessageBox(const QString &text)
{
    if (replacement()) {
        replacement()(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Grabnote"), text, QMessageBox::Ok);
    box.exec();
}

void setErrorBoxForTests(std::function<void(const QString &text)> box)
{
    replacement() = std::move(box);
}
