#include "core/ToolBarButtons.h"

#include <algorithm>
#include <stdexcept>

const std::array<ToolBarButton, 20> kToolBarButtons = {{
    {1, "Effacer1", "Nouveau", 0},
    {2, "Copier1", "Copier", 1},
    {3, "Couper1", "Couper", 2},
    {4, "Coller1", "Coller", 3},
    {5, "Select1", "Sélectionner tout", 4},
    {6, "Rechercher1", "Rechercher", 5},
    {20, "Desactiver1", kCaptureOnFace.hint, kCaptureOnFace.image},
    {7, "CopierClipboard1", "Copier directement la sélection dans le presse papier", 6},
    {8, "Retourligne1", "Retour à la ligne", 7},
    {9, "Ajouterdebut1", "Insérer au début - Ajouter à la fin", 8},
    {10, "toujoursvisible1", "Toujours visible", 9},
    {11, "EnregistrementAuto1", "Enregistrement automatique", 10},
    {12, "Enregistrer1", "Enregistrer sous ...", 11},
    {13, "Enregistrer2", "Enregistrer", 12},
    {14, "Print1", "Imprimer", 20},
    {15, "Police1", "Style de la police", 13},
    {16, "Couleur1", "Couleur du fond", 14},
    {17, "Positiondesicones1", "Position de la barre d'outils", 15},
    {18, "Aide1", "Aide", 16},
    {19, "AproposdeGrabnote1", "A propos de Grabnote ...", 17},
}};

const ToolBarButton &toolBarButton(int number)
{
    const auto found =
        std::find_if(kToolBarButtons.begin(), kToolBarButtons.end(),
                     [number](const ToolBarButton &b) { return b.number == number; });
    if (found == kToolBarButtons.end())
        throw std::out_of_range("no tool bar button of that number");
    return *found;
}
