/*
 * Turns an error code into its French system text, as UTF-16 or in the ANSI code page. Both entry
 * points take the same two steps: lookUp checks the flags, the language and the code, in that
 * order, and finds the text in a constant table; store then copies it to the caller's buffer or to
 * a newly allocated block. A failure in either step ends the call with 0. The code here sets the
 * last error only on failure, so callers must test the returned length first.
 */
#include "platform/base/message.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/base/codepage.h"
#include "platform/base/global_memory.h"
#include "platform/base/lasterror.h"

namespace {

// The view refers to a string literal, which lives as long as the program, and its size leaves out
// the terminator. store therefore has to add one.
struct SystemText {
  DWORD code;
  std::u16string_view text;
};

// Sorted by code.
constexpr SystemText kTexts[] = {
    {0, u"L'opération a réussi.\r\n"},
    {1, u"Cette fonction n'est pas prise en charge.\r\n"},
    {2, u"Le fichier est introuvable.\r\n"},
    {3, u"Le chemin d'accès est introuvable.\r\n"},
    {4, u"Trop de fichiers sont ouverts.\r\n"},
    {5, u"Accès refusé.\r\n"},
    {6, u"Le descripteur n'est pas valide.\r\n"},
    {8, u"La mémoire est insuffisante pour exécuter cette commande.\r\n"},
    {11, u"Le format du fichier n'est pas valide.\r\n"},
    {13, u"Les données ne sont pas valides.\r\n"},
    {14, u"La mémoire est insuffisante pour terminer cette opération.\r\n"},
    {17, u"Le fichier ne peut pas être déplacé vers un autre lecteur.\r\n"},
    {18, u"Il n'y a plus de fichiers.\r\n"},
    {21, u"Le périphérique n'est pas prêt.\r\n"},
    {29, u"L'écriture sur le périphérique a échoué.\r\n"},
    {30, u"La lecture sur le périphérique a échoué.\r\n"},
    {32, u"Le fichier est utilisé par un autre processus.\r\n"},
    {33, u"Une partie du fichier est verrouillée par un autre processus.\r\n"},
    {38, u"La fin du fichier a été atteinte.\r\n"},
    {50, u"Cette demande n'est pas prise en charge.\r\n"},
    {53, u"Le chemin réseau est introuvable.\r\n"},
    {63, u"Le fichier en attente d'impression a été supprimé.\r\n"},
    {80, u"Le fichier existe déjà.\r\n"},
    {87, u"Un paramètre est incorrect.\r\n"},
    {109, u"Le canal de communication a été fermé.\r\n"},
    {111, u"Le nom de fichier est trop long.\r\n"},
    {112, u"Le disque est plein.\r\n"},
    {120, u"Cette fonction n'est pas disponible sur ce système.\r\n"},
    {122, u"La zone de données transmise à l'appel système est trop petite.\r\n"},
    {123, u"La syntaxe du nom de fichier, de répertoire ou de volume est incorrecte.\r\n"},
    {124, u"Le niveau indiqué pour l'appel système est incorrect.\r\n"},
    {126, u"Le module indiqué est introuvable.\r\n"},
    {127, u"La procédure indiquée est introuvable.\r\n"},
    {131, u"Le déplacement demandé place le pointeur avant le début du fichier.\r\n"},
    {145, u"Le répertoire n'est pas vide.\r\n"},
    {158, u"Le segment est déjà déverrouillé.\r\n"},
    {161, u"Le chemin indiqué n'est pas valide.\r\n"},
    {183, u"Impossible de créer un fichier qui existe déjà.\r\n"},
    {193, u"Ce fichier n'est pas une application ou une bibliothèque valide.\r\n"},
    {206, u"Le nom de fichier ou son extension est trop long.\r\n"},
    {232, u"Le canal de communication est en cours de fermeture.\r\n"},
    {234, u"D'autres données sont disponibles.\r\n"},
    {259, u"Il n'y a plus de données.\r\n"},
    {267, u"Le nom de répertoire n'est pas valide.\r\n"},
    {288, u"Ce processus ne possède pas le mutex qu'il tente de libérer.\r\n"},
    {317, u"Aucun texte n'existe pour le numéro de message indiqué.\r\n"},
    {1002, u"La fenêtre ne peut pas traiter le message envoyé.\r\n"},
    {1003, u"Impossible de terminer cette fonction.\r\n"},
    {1004, u"Les indicateurs ne sont pas valides.\r\n"},
    {1010, u"La clé du Registre indiquée n'est pas valide.\r\n"},
    {1011, u"Impossible d'ouvrir la clé du Registre.\r\n"},
    {1012, u"Impossible de lire la clé du Registre.\r\n"},
    {1013, u"Impossible d'écrire dans la clé du Registre.\r\n"},
    {1018, u"La clé du Registre a été supprimée.\r\n"},
    {1113, u"Ce caractère n'a pas d'équivalent dans la page de codes cible.\r\n"},
    {1114, u"L'initialisation d'une bibliothèque a échoué.\r\n"},
    {1400, u"Le descripteur de fenêtre n'est pas valide.\r\n"},
    {1401, u"Le descripteur de menu n'est pas valide.\r\n"},
    {1402, u"Le descripteur de curseur n'est pas valide.\r\n"},
    {1403, u"Le descripteur de table d'accélérateurs n'est pas valide.\r\n"},
    {1406, u"Impossible de créer une fenêtre principale avec le style enfant.\r\n"},
    {1407, u"La classe de fenêtre est introuvable.\r\n"},
    {1410, u"La classe de fenêtre existe déjà.\r\n"},
    {1413, u"L'index n'est pas valide.\r\n"},
    {1414, u"Le descripteur d'icône n'est pas valide.\r\n"},
    {1421, u"L'identificateur de contrôle est introuvable.\r\n"},
    {1436, u"Une fenêtre enfant ne peut pas avoir de menu.\r\n"},
    {1456, u"L'élément de menu est introuvable.\r\n"},
    {1460, u"Le délai d'attente de l'opération a expiré.\r\n"},
    {1796, u"Le port indiqué est inconnu.\r\n"},
    {1797, u"Le pilote d'imprimante est inconnu.\r\n"},
    {1801, u"Le nom de l'imprimante n'est pas valide.\r\n"},
    {1802, u"L'imprimante existe déjà.\r\n"},
    {1803, u"La commande d'imprimante n'est pas valide.\r\n"},
    {1804, u"Le type de données indiqué n'est pas valide.\r\n"},
    {1812, u"La ressource est introuvable dans le fichier image.\r\n"},
    {1813, u"Le type de ressource est introuvable dans le fichier image.\r\n"},
    {1814, u"Le nom de ressource est introuvable dans le fichier image.\r\n"},
    {1906, u"L'état de l'imprimante ne permet pas cette opération.\r\n"},
    {3003, u"Aucun document n'a été ouvert sur cette imprimante.\r\n"},
    {3012, u"Aucune imprimante n'a été trouvée.\r\n"},
    {15100, u"Aucun texte n'existe dans la langue demandée.\r\n"},
};

// The text for the call, or nullptr with the last error set.
const std::u16string_view* lookUp(DWORD flags, DWORD messageId, DWORD languageId) {
  // Keeps just the three source bits, so that other flags, such as FORMAT_MESSAGE_IGNORE_INSERTS,
  // do not upset the comparison below.
  const DWORD source = flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE |
                                FORMAT_MESSAGE_FROM_SYSTEM);
  // The system must be the sole source: flags of 0x1200 pass, while 0x1800 fails because it names
  // a module as well. The low eight bits hold the line width and must be zero.
  if (source != FORMAT_MESSAGE_FROM_SYSTEM || (flags & FORMAT_MESSAGE_MAX_WIDTH_MASK) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The low ten bits are the primary language, so each French variant is accepted: 0x040C gives
  // 0x0C. 0x0409 gives 0x09 and is refused.
  const DWORD primary = languageId & 0x3FF;
  if (primary != LANG_NEUTRAL && primary != LANG_FRENCH) {
    // The language is judged before the code, so an unknown code asked for in another language
    // reports 15100, not 317.
    SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
    return nullptr;
  }
  const auto* end = std::end(kTexts);
  // The binary search relies on the table's order; an entry added out of place could make itself
  // or its neighbours unfindable.
  const auto* it = std::lower_bound(std::begin(kTexts), end, messageId,
                                    [](const SystemText& t, DWORD id) { return t.code < id; });
  // lower_bound stops at the first code not below the one wanted: 7 is not in the table and lands
  // on 8, hence the comparison. A code above 15100 lands on end, which must be ruled out before it
  // is read.
  if (it == end || it->code != messageId) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return nullptr;
  }
  // Points into the constant table, so the caller neither frees it nor has to copy it before use.
  return &it->text;
}

// Stores text (with its terminator) where the flags say; returns its length or 0.
template <typename Char>
DWORD store(DWORD flags, std::basic_string_view<Char> text, Char* buffer, DWORD size) {
  // Needed in both modes: with FORMAT_MESSAGE_ALLOCATE_BUFFER, buffer is the address at which the
  // new block's pointer is stored.
  if (buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Counted in characters, not bytes. The UTF-16 text for code 5 has 15 characters, so a size of
  // 15 fails, while 16 is enough and the call returns 15.
  const std::size_t needed = text.size() + 1;
  Char* out = buffer;
  if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
    // Here size is a minimum, not a limit: for that same text, 0 allocates 16 characters and 64
    // allocates 64.
    const std::size_t count = std::max<std::size_t>(needed, size);
    // LMEM_FIXED makes the result a usable pointer rather than a handle to be locked, so it can be
    // written to and handed over directly.
    out = static_cast<Char*>(LocalAlloc(LMEM_FIXED, count * sizeof(Char)));
    if (out == nullptr) return 0;  // LocalAlloc has set the last error
    *reinterpret_cast<Char**>(buffer) = out;
  } else if (size < needed) {
    // Nothing has been copied yet, so a buffer that is too small keeps its contents and never
    // receives a cut-off text.
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Copies by the view's length, as a view does not promise a terminator, and then adds one.
  std::memcpy(out, text.data(), text.size() * sizeof(Char));
  out[text.size()] = Char{};
  return static_cast<DWORD>(text.size());
}

}  // namespace

// The source pointer is ignored, since lookUp refuses the flags that would give it a meaning.
DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD languageId, LPSTR buffer,
                            DWORD size, va_list*) {
  const std::u16string_view* text = lookUp(flags, messageId, languageId);
  if (text == nullptr) return 0;
  // Converted before store measures it, because size must be held against the length in ANSI
  // bytes, which can differ from the number of UTF-16 units.
  const std::string ansi = pallux::base::wideToAnsi(*text);
  // The character type is spelled out because it cannot be deduced from a std::string. The local
  // string may end with this call, as store copies its bytes.
  return store<char>(flags, ansi, buffer, size);
}

DWORD WINAPI FormatMessageW(DWORD flags, LPCVOID, DWORD messageId, DWORD languageId, LPWSTR buffer,
                            DWORD size, va_list*) {
  const std::u16string_view* text = lookUp(flags, messageId, languageId);
  if (text == nullptr) return 0;
  // The table already holds UTF-16, so its text is copied without conversion.
  return store<char16_t>(flags, *text, buffer, size);
}
