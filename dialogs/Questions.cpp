/*
 * Builds the Questions the main window asks, each bound to parent, as French dialogs that do not
 * use the platform's native ones. Each lambda opens its dialog only when it is called.
 */
#include "dialogs/Questions.h"

#include "dialogs/FontDialog.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

Questions askingTheUser(QWidget *parent)
{
    Questions ask;
    // Passing DontConfirmOverwrite means the dialog does not ask before an existing file is
    // chosen; the result is empty on cancel.
    ask.SaveFileName = [parent](const QString &current) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Enregistrer sous ..."), current,
                                            QStringLiteral("Fichier Texte (*.txt)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite |
                                                QFileDialog::DontUseNativeDialog);
    };
    ask.SaveBeforeEnding = [parent](const QString &captureFile) {
        // The QMessageBox button value is returned as an int, and Yes is the default.
        return int(QMessageBox::question(
            parent, QStringLiteral("Grabnote"),
            QStringLiteral("Le texte n'a pas pu être enregistré dans « %1 » et ne se trouve "
                           "dans aucun fichier.\n\nVoulez-vous l'enregistrer sous un autre nom "
                           "avant de quitter ?")
                .arg(QDir::toNativeSeparators(captureFile)),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes));
    };
    ask.ReplaceHeldFile = [parent](const QString &captureFile) {
        // No is the default, so Enter or Escape keeps the file; the result is true only when the
        // user picks Yes.
        return QMessageBox::question(
                   parent, QStringLiteral("Grabnote"),
                   QStringLiteral("Le fichier « %1 » ne peut pas être lu : l'enregistrement "
                                  "automatique l'a laissé intact.\n\nVoulez-vous le remplacer par "
                                  "le texte de Grabnote ?")
                       .arg(QDir::toNativeSeparators(captureFile)),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    ask.Font = [parent](QFont &font, const QColor &current, std::optional<QColor> &color) {
        // A fresh dialog for each call, destroyed when Execute returns.
        return TFontDialog(parent).Execute(font, current, color);
    };
    ask.Color = [parent](const QColor &current) -> std::optional<QColor> {
        // The custom colours belong to this one use: none are kept.
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            QColorDialog::setCustomColor(i, Qt::white);
        const QColor chosen =
            QColorDialog::getColor(current, parent, QString(), QColorDialog::DontUseNativeDialog);
        // getColor gives an invalid colour when the user cancels, which becomes nullopt.
        return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
    };
    return ask;
}
