/*
 * Holds the tool bar's buttons in their order on the bar, and looks a button up by its number. The
 * capture switch, number 20, takes its hint and image from kCaptureOnFace. toolBarButton searches
 * the table in order and throws std::out_of_range for a number that no entry has.
 */
#include "core/ToolBarButtons.h"

#include <algorithm>
#include <stdexcept>

// The order of entries is the order on the bar, not the order of numbers. Image indexes do not
// follow the numbers either: Imprimer, number 14, uses image 20.
const std::array<ToolBarButton, 20> kToolBarButtons = {{
    {1, Command::Effacer1, "Nouveau", 0},
    {2, Command::Copier1, "Copier", 1},
    {3, Command::Couper1, "Couper", 2},
    {4, Command::Coller1, "Coller", 3},
    {5, Command::Select1, "Sélectionner tout", 4},
    {6, Command::Rechercher1, "Rechercher", 5},
    {20, Command::Desactiver1, kCaptureOnFace.hint, kCaptureOnFace.image},
    {7, Command::CopierClipboard1, "Copier directement la sélection dans le presse papier", 6},
    {8, Command::Retourligne1, "Retour à la ligne", 7},
    {9, Command::Ajouterdebut1, "Insérer au début - Ajouter à la fin", 8},
    {10, Command::toujoursvisible1, "Toujours visible", 9},
    {11, Command::EnregistrementAuto1, "Enregistrement automatique", 10},
    {12, Command::Enregistrer1, "Enregistrer sous ...", 11},
    {13, Command::Enregistrer2, "Enregistrer", 12},
    {14, Command::Print1, "Imprimer", 20},
    {15, Command::Police1, "Style de la police", 13},
    {16, Command::Couleur1, "Couleur du fond", 14},
    {17, Command::Positiondesicones1, "Position de la barre d'outils", 15},
    {18, Command::Aide1, "Aide", 16},
    {19, Command::AproposdeGrabnote1, "A propos de Grabnote ...", 17},
}};

// Searches the twenty entries one by one. For example, 14 gives the Imprimer entry with image 20,
// while 0 or 21 throws.
const ToolBarButton &toolBarButton(int number)
{
    const auto found =
        std::find_if(kToolBarButtons.begin(), kToolBarButtons.end(),
                     [number](const ToolBarButton &b) { return b.number == number; });
    if (found == kToolBarButtons.end())
        throw std::out_of_range("no tool bar button of that number");
    return *found;
}
