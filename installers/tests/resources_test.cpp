// The library's French string table and dialog templates, as the routines name them.
#include <cstring>
#include <map>
#include <stdexcept>

#include "installers/common/messages.h"
#include "installers/tests/dialog_template.h"
#include "installers/tests/installer_fixture.h"
#include "platform/loader/module.h"
#include "platform/loader/resource.h"

namespace pallux::installers::testing {
namespace {

// Compares the resources built into the PCL library with the texts, sizes and control ids that its
// code relies on. Each test walks a table of expected values: strings go through LoadText,
// character tables through FindResourceA and SizeofResource, and dialogs through readTemplate,
// which gives a caption and the controls by id. The checks are independent of each other and need
// no order. A few entries are also checked for absence, where another library or template has
// them.
TEST(ResourcesTest, StringsAsTheRoutinesUseThem) {
  struct Case {
    UINT id;
    const char* text;
  } cases[] = {
      {1, "M\xe9moire insuffisante pour afficher la bo\xeete de dialogue"},
      {2,
       "A macro name cannot contain a space or any of the following characters: \n\t \\ / : * "
       "? < > |"},
      {38, "portrait,paysage"},
      {648, "Infos imprimante (*.PRI)|*.pri|Tous les fichiers (*.*)|*.*|"},
      {702, "Installateur PCL"},
      {708,
       "\x91%s\x92 n'existe pas.\nVoulez-vous proc\xe9"
       "der \xe0 sa cr\xe9"
       "ation?"},
      {716,
       "Impossible de terminer cette op\xe9ration.\r\nVous avez suffisamment de droits pour "
       "modifier le Fichier des informations de l\x92imprimante."},
      {306 + 4, "W,Helv"},
      {306 + 139, "R,Bitstream Amerigo"},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadText(c.id), c.text) << c.id;
  EXPECT_EQ(LoadText(41), "");  // t1fontd's only
}

// 257 is the numeric resource type under which the character tables are stored, while the tables
// themselves are found by name. Five have 256 bytes, one for each character code; XTBL_DESKJET8
// has 512.
TEST(ResourcesTest, CharacterTablesAndManifest) {
  struct Case {
    const char* name;
    DWORD size;
  } cases[] = {{"XTBL_DESKJET8", 512}, {"XTBL_ECMA94", 256}, {"XTBL_GENERIC7", 256},
               {"XTBL_GENERIC8", 256}, {"XTBL_ROMAN8", 256}, {"XTBL_USASCII", 256}};
  for (const Case& c : cases) {
    HRSRC found = FindResourceA(nullptr, c.name, MAKEINTRESOURCEA(257));
    // Asserted, because asking for the size of a resource that was not found would make no sense.
    ASSERT_NE(found, nullptr) << c.name;
    EXPECT_EQ(SizeofResource(nullptr, found), c.size) << c.name;
  }
  EXPECT_NE(FindResourceA(nullptr, MAKEINTRESOURCEA(1), RT_MANIFEST), nullptr);
}

// Only the listed controls are looked for, so a template may hold more than its row shows. Adding
// a control to a dialog needs no change here, but changing the text or id of a listed one does.
TEST(ResourcesTest, DialogTemplatesCarryTheControlsTheRoutinesUse) {
  struct Case {
    int id;
    std::u16string caption;
    // Pairs in a vector and not a map, because fixed labels share the id -1: template 109 lists
    // two of them, "ID de la police:" and "Famille:".
    std::vector<std::pair<int, std::u16string>> controls;
  } cases[] = {
      {7,
       u"Informations de police manquantes",
       {{172, u""},
        {171, u""},
        {173, u""},
        {177, u"Roman"},
        {181, u"Décorative"},
        {182, u"Ignorer"},
        {1, u"OK"},
        {2, u"Annuler"},
        {1012, u"Aide"},
        {-1,
         u"Cette police n'a pas de nom. Introduisez un \nnom de police (maximum 16 caractères) "
         u"et sélectionnez OK pour terminer l'installation."}}},
      {20,
       u"A propos de",
       {{1, u"OK"}, {26, u"Installateur de polices et de formulaires PCL"}, {27, u""}}},
      {103,
       u"Macros PCL",
       {{2, u"Fermer"},
        {1009, u"Télécharger"},
        {1022, u"Modifier..."},
        {1041, u"Supprimer"},
        {1037, u"Mise à jour"},
        {1024, u"Installer macros"},
        {1047, u"Configurer..."},
        {1012, u"Aide"},
        {-1, u"Macros installées:"},
        {1039, u""},
        {1019, u""}}},
      {105,
       u"Modification des macros installées",
       {{174, u""},
        {1038, u"Résidente en mémoire"},
        {1007, u"Téléchargée du disque au démarrage"},
        {-1, u"ID de la macro:"},
        {-1, u"Fichier de la macro:"}}},
      {106,
       u"Polices PCL",
       {{1024, u"Installer polices"}, {1029, u""}, {-1, u"Polices installées:"}}},
      {109,
       u"Modification des polices installées",
       {{174, u""}, {-1, u"ID de la police:"}, {-1, u"Famille:"}, {179, u"Modern"}}},
      {110,
       u"Configurer",
       {{1, u"OK"},
        {1013, u"A propos de"},
        {-1, u"Fichier d'informations d'imprimante"},
        {1050, u""},
        {1044, u"Aucun"},
        {1049, u"Parcourir"}}},
      {111, u"Informations de la macro", {{173, u""}, {-1, u"Fichier de la macro:"}}},
      {112,
       u"Installation de polices PCL",
       {{1029, u""},
        {1091, u"Lecteurs:"},
        {3, u"Fermer"},
        {1026, u"Installer"},
        {1037, u"Réseau..."},
        {1027, u"Répertoire hôte:"},
        {1041, u""},
        {1043, u"Parcourir..."},
        {1010, u"Nom du disque d'imprimante:"},
        {1015, u""},
        {1019, u""},
        {1090, u"Nom de fichier:"},
        {1089, u"Liste des types de fichiers"},
        {1038, u"Aide"},
        {1040, u"Lecture seule"},
        {1121, u""},
        {1137, u""}}},
      {114,
       u"Sélectionnez la macro à installer",
       {{1039, u""}, {-1, u"Macros disponibles:"}, {-1, u"Installer la macro dans"}}},
  };
  for (const Case& c : cases) {
    const Template t = readTemplate(c.id);
    // Compared inside EXPECT_TRUE, so a failure shows the template's number and not the two UTF-16
    // texts.
    EXPECT_TRUE(t.caption == c.caption) << c.id;
    // Both id and text go to the lookup, which is how one label with id -1 is told from another.
    for (const auto& [id, text] : c.controls) EXPECT_TRUE(has(t, id, text)) << c.id << " " << id;
  }
  // Template 112 has controls 1015 and 1019, but the macro dialog 114 must be without them.
  const Template macros = readTemplate(114);
  EXPECT_EQ(macros.controls.count(1015), 0u);
  EXPECT_EQ(macros.controls.count(1019), 0u);
}

}  // namespace
}  // namespace pallux::installers::testing
