#pragma once

#include <cstddef>

// The program's commands: one for each item of its two menus (the pane's,
// then the tray icon's), named as the items are.
enum class Command {
    Effacer1,
    Copier1,
    Couper1,
    Coller1,
    Select1,
    Rechercher1,
    CopierClipboard1,
    Retourligne1,
    Ajouterdebut1,
    toujoursvisible1,
    DMini1,
    EnregistrementAuto1,
    Enregistrer1,
    Enregistrer2,
    Print1,
    Police1,
    Couleur1,
    Positiondesicones1,
    Personnaliserlabarredoutils1,
    Aide1,
    AproposdeGrabnote1,
    Desactiver1,
    Quitter1,
    Ouvrir1,
    Aide2,
    AproposdeGrabnote2,
    Dsactiver1,
    Fermer1,
};

inline constexpr std::size_t kCommandCount = std::size_t(Command::Fermer1) + 1;
