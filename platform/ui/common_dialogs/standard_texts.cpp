/*
 * Picks a display language from resource language ids and looks up ready-made texts in it. A
 * caller first gets a UiLanguage from uiLanguageFor, which tries one module after another through
 * languageOf, then passes it to standardText, which takes a row of a constant table by enumerator
 * and a column by language. The two steps share no mutable state, so a language found once can
 * serve for many texts.
 */
#include "platform/ui/common_dialogs/standard_texts.h"

#include <array>

#include "platform/loader/resource_language.h"
#include "platform/ui/core/winuser.h"

namespace pallux::ui::detail {
namespace {

constexpr WORD kLangFrench = 0x0C;
constexpr WORD kLangJapanese = 0x11;

// The language a module's resources name, when they name one.
bool languageOf(HINSTANCE module, UiLanguage* out) {
  // The low ten bits of a language id hold the primary language, the rest the regional variant:
  // 0x040C and 0x0C0C both give 0x0C, French.
  const WORD primary = loader::resourceLanguage(module) & 0x3FF;
  // Zero names no language: *out stays untouched and the caller's search goes on. A language
  // without a column here, such as 0x07, does end the search, as English.
  if (primary == 0) return false;
  *out = primary == kLangFrench     ? UiLanguage::kFrench
         : primary == kLangJapanese ? UiLanguage::kJapanese
                                    : UiLanguage::kEnglish;
  return true;
}

struct Texts {
  const char16_t* english;
  const char16_t* french;
  const char16_t* japanese;
};

// In the order of StandardText.
constexpr std::array<Texts, 23> kTexts{{
    {u"OK", u"OK", u"OK"},
    {u"Cancel", u"Annuler", u"キャンセル"},
    {u"Abort", u"&Abandonner", u"中止(&A)"},
    {u"Retry", u"&Recommencer", u"再試行(&R)"},
    {u"Ignore", u"&Ignorer", u"無視(&I)"},
    {u"&Yes", u"&Oui", u"はい(&Y)"},
    {u"&No", u"&Non", u"いいえ(&N)"},
    {u"&Try Again", u"&Réessayer", u"再実行(&T)"},
    {u"&Continue", u"&Continuer", u"続行(&C)"},
    {u"Open", u"Ouvrir", u"ファイルを開く"},
    {u"Save As", u"Enregistrer sous", u"名前を付けて保存"},
    {u"File &name:", u"&Nom de fichier :", u"ファイル名(&N):"},
    {u"&Folders:", u"&Dossiers :", u"フォルダ(&F):"},
    {u"List files of &type:", u"&Type de fichier :", u"ファイルの種類(&T):"},
    {u"Save file as &type:", u"Enregistrer sous le &type :", u"ファイルの種類(&T):"},
    {u"Dri&ves:", u"&Lecteurs :", u"ドライブ(&V):"},
    {u"&Help", u"&Aide", u"ヘルプ(&H)"},
    {u"&Read only", u"&Lecture seule", u"読み取り専用(&R)"},
    {u"\nPath does not exist.\nCheck the path and try again.",
     u"\nLe chemin d'accès n'existe pas.\nVérifiez le chemin et réessayez.",
     u"\nパスが存在しません。\nパスを確認してから、やり直してください。"},
    {u"\nFile not found.\nCheck the file name and try again.",
     u"\nFichier introuvable.\nVérifiez le nom du fichier et réessayez.",
     u"\nファイルが見つかりません。\nファイル名を確認してから、やり直してください。"},
    {u"\nThe file name is not valid.", u"\nLe nom de fichier n'est pas valide.",
     u"\nファイル名が正しくありません。"},
    {u"\nThis file does not exist.\nDo you want to create it?",
     u"\nCe fichier n'existe pas.\nVoulez-vous le créer ?",
     u"\nこのファイルは存在しません。\n作成しますか?"},
    {u" already exists.\nDo you want to replace it?", u" existe déjà.\nVoulez-vous le remplacer ?",
     u" は既に存在します。\n上書きしますか?"},
}};
// This compares counts (22 + 1 = 23), not order, so a new text needs its row at the same position
// as its enumerator.
static_assert(kTexts.size() == static_cast<std::size_t>(StandardText::kReplacePrompt) + 1);

}  // namespace

UiLanguage uiLanguageFor(HWND owner, HINSTANCE module) {
  UiLanguage language = UiLanguage::kEnglish;
  // A null module is skipped here because languageOf(nullptr) asks about the program itself, which
  // has to come last.
  if (module != nullptr && languageOf(module, &language)) return language;
  // A few steps: a control, its dialog, the dialog's owner and the owner's frame.
  HWND w = owner;
  // The step limit ends the climb even if the owner and parent links should form a loop.
  for (int step = 0; step < 16 && w != nullptr && IsWindow(w); ++step) {
    auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(w, GWLP_HINSTANCE));
    if (instance != nullptr && languageOf(instance, &language)) return language;
    // A child window has no owner, so the climb goes on through its parent.
    HWND next = GetWindow(w, GW_OWNER);
    w = next != nullptr ? next : GetParent(w);
  }
  if (languageOf(nullptr, &language)) return language;
  return UiLanguage::kEnglish;
}

std::u16string standardText(UiLanguage language, StandardText text) {
  // The enumerator is the row index and is not range-checked.
  const Texts& t = kTexts[static_cast<std::size_t>(text)];
  switch (language) {
    case UiLanguage::kFrench:
      return t.french;
    case UiLanguage::kJapanese:
      return t.japanese;
    default:
      return t.english;
  }
}

}  // namespace pallux::ui::detail
