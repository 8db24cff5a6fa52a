#include "monitor/src/strings.h"

namespace pallux::monitor {
namespace {

struct Text {
  unsigned id;
  const char* text;
};

// Kept in the system's ANSI code page of the root (UTF-8 here) as the monitor's texts.
constexpr Text kTexts[] = {
    {104, "Statwatch"},
    {59150, "Imprimante hors ligne"},
    {59151, "Niveau de toner bas"},
    {59176, "Bac vide"},
    {59178, "Toner épuisé"},
    {59179, "Bourrage papier"},
    {59180, "Défaut de moteur"},
    {59218, "Absence de réponse de l'imprimante"},
    {59231,
     "Cette imprimante a été supprimée. Le moniteur d'impression va être supprimé et arrêté "
     "maintenant. Pour réinstaller l'imprimante, cliquez sur l'icône Ajout d'imprimante."},
    {59232, "Capot ouvert"},
    {59248, "Impossible de créer le fichier"},
    {59249, "Impossible de supprimer le fichier"},
};

}  // namespace

const char* SWG_LoadString(unsigned id) {
  for (const auto& t : kTexts)
    if (t.id == id) return t.text;
  return "";
}

}  // namespace pallux::monitor
