/*
 * Implements byte-counted ANSI text over one std::string, where searching, trimming and replacing
 * walk from the start one whole multibyte character at a time. The walk supplies each character's
 * offset and length, and a set test compares whole characters, so a trail byte isn't taken for a
 * character of its own. Indexing, cutting and inserting use plain byte offsets instead. Resource
 * strings come from a module handle shared by all the texts, with the program's own module as the
 * fallback. After writing through GetBuffer, callers must call ReleaseBuffer before relying on the
 * length.
 */
#include "platform/framework/cstring.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/locale.h"
#include "platform/base/mbstring.h"
#include "platform/framework/object.h"
#include "platform/framework/winapp.h"
#include "platform/loader/resource.h"

namespace {

using pallux::base::mbcsCharLength;

// Atomic because one thread may load strings while another chooses the module. Null means none
// chosen.
std::atomic<HINSTANCE> resourceHandle{nullptr};

// Whether the character of len bytes at i is in the set. A null set holds nothing, so
// SpanIncluding then gives an empty text and SpanExcluding the whole one.
bool inSet(std::string_view text, std::size_t i, std::size_t len, LPCSTR set) {
  if (set == nullptr) return false;
  std::string_view s = set;
  for (std::size_t j = 0; j < s.size(); j += mbcsCharLength(s, j)) {
    std::size_t lj = mbcsCharLength(s, j);
    // The lengths must agree first, or a single byte could match half of a double-byte character.
    if (lj == len && s.compare(j, lj, text.substr(i, len)) == 0) return true;
  }
  return false;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Byte offsets where characters start.
template <typename F>
void eachChar(std::string_view text, F f) {
  // The callback returns false to stop. It may overwrite bytes in place but must not resize the
  // string, since text is a view of it.
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = mbcsCharLength(text, i);
    if (!f(i, len)) return;
    i += len;
  }
}

}  // namespace

CString::CString(LPCSTR text) {
  // A resource id is a number in the pointer's low 16 bits and must not be read as text. Null
  // passes IS_INTRESOURCE too, hence the separate test. A failed load leaves the text empty.
  if (text != nullptr && IS_INTRESOURCE(text)) {
    LoadString(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text)));
    return;
  }
  if (text != nullptr) s_ = text;
}

CString::CString(LPCSTR text, int length) {
  // Copies exactly length bytes, zero bytes included, so the source must hold that many.
  if (text != nullptr && length > 0) s_.assign(text, static_cast<std::size_t>(length));
}

CString::CString(LPCWSTR text) {
  if (text != nullptr)
    s_ = pallux::base::wideToAnsi(std::u16string_view(text, pallux::base::wideLength(text)));
}

CString::CString(char ch, int repeat) {
  if (repeat > 0) s_.assign(static_cast<std::size_t>(repeat), ch);
}

CString& CString::operator=(LPCSTR text) {
  s_ = text != nullptr ? text : "";
  return *this;
}

CString& CString::operator=(char ch) {
  s_.assign(1, ch);
  return *this;
}

CString& CString::operator+=(const CString& text) {
  s_ += text.s_;
  return *this;
}

CString& CString::operator+=(LPCSTR text) {
  if (text != nullptr) s_ += text;
  return *this;
}

CString& CString::operator+=(char ch) {
  s_ += ch;
  return *this;
}

char CString::GetAt(int index) const {
  // An index equal to the length is refused too: the last valid one for "abc" is 2.
  if (index < 0 || index >= GetLength()) AfxThrowInvalidArgException();
  return s_[static_cast<std::size_t>(index)];
}

void CString::SetAt(int index, char ch) {
  if (index < 0 || index >= GetLength()) AfxThrowInvalidArgException();
  s_[static_cast<std::size_t>(index)] = ch;
}

int CString::Compare(LPCSTR text) const {
  // Null compares as an empty text.
  return pallux::base::mbcsCompare(s_, text != nullptr ? text : "", false);
}

int CString::Compare(const CString& text) const {
  return pallux::base::mbcsCompare(s_, text.s_, false);
}

int CString::CompareNoCase(LPCSTR text) const {
  return pallux::base::mbcsCompare(s_, text != nullptr ? text : "", true);
}

int CString::Collate(LPCSTR text) const {
  // CompareStringA returns 1, 2 or 3 for less, equal or greater, so taking 2 away gives -1, 0 or
  // 1. A length of -1 makes it stop at the first zero byte.
  return CompareStringA(LOCALE_USER_DEFAULT, 0, s_.c_str(), -1, text != nullptr ? text : "", -1) -
         2;
}

int CString::CollateNoCase(LPCSTR text) const {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, s_.c_str(), -1,
                        text != nullptr ? text : "", -1) -
         2;
}

CString CString::Mid(int first) const {
  return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const {
  first = std::max(first, 0);
  count = std::max(count, 0);
  if (first >= GetLength()) return CString();
  // Subtracting avoids the overflow that first + count could cause. Mid(4, 10) of "abcdef" takes
  // min(10, 2) bytes, "ef". A negative first has become 0 without shortening count.
  count = std::min(count, GetLength() - first);
  return CString(s_.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

CString CString::Left(int count) const {
  return Mid(0, count);
}

CString CString::Right(int count) const {
  count = std::clamp(count, 0, GetLength());
  return CString(s_.substr(s_.size() - static_cast<std::size_t>(count)));
}

CString CString::SpanIncluding(LPCSTR charSet) const {
  // Stays 0 when the first character is already outside the set.
  std::size_t end = 0;
  eachChar(s_, [&](std::size_t i, std::size_t len) {
    if (!inSet(s_, i, len, charSet)) return false;
    end = i + len;
    return true;
  });
  return CString(s_.substr(0, end));
}

CString CString::SpanExcluding(LPCSTR charSet) const {
  // Keeps the whole length unless a character of the set turns up.
  std::size_t end = s_.size();
  eachChar(s_, [&](std::size_t i, std::size_t len) {
    if (!inSet(s_, i, len, charSet)) return true;
    end = i;
    return false;
  });
  return CString(s_.substr(0, end));
}

void CString::MakeUpper() {
  pallux::base::mbcsUpper(s_);
}

void CString::MakeLower() {
  pallux::base::mbcsLower(s_);
}

void CString::MakeReverse() {
  std::string out;
  out.reserve(s_.size());
  eachChar(s_, [&](std::size_t i, std::size_t len) {
    // Each character goes in front of those before it with its bytes in order, so a lead byte
    // still precedes its trail byte.
    out.insert(0, s_, i, len);
    return true;
  });
  s_ = std::move(out);
}

int CString::Replace(char oldChar, char newChar) {
  int count = 0;
  eachChar(s_, [&](std::size_t i, std::size_t len) {
    // The length test spares a trail byte that happens to equal oldChar.
    if (len == 1 && s_[i] == oldChar) {
      s_[i] = newChar;
      ++count;
    }
    return true;
  });
  return count;
}

int CString::Replace(LPCSTR oldText, LPCSTR newText) {
  // An empty oldText would match everywhere without moving on, and the loop would not end.
  if (oldText == nullptr || *oldText == '\0') return 0;
  std::string_view from = oldText;
  std::string_view to = newText != nullptr ? newText : "";
  std::string out;
  int count = 0;
  for (std::size_t i = 0; i < s_.size();) {
    // Tried only where a character starts. Replaced text goes to out and isn't searched again:
    // "aa" to "b" in "aaa" gives "ba" and a count of 1.
    if (s_.compare(i, from.size(), from) == 0) {
      out += to;
      i += from.size();
      ++count;
      continue;
    }
    std::size_t len = mbcsCharLength(s_, i);
    out.append(s_, i, len);
    i += len;
  }
  s_ = std::move(out);
  return count;
}

int CString::Remove(char ch) {
  // Built apart because the walk holds a view of s_, which erasing would upset.
  std::string out;
  int count = 0;
  eachChar(s_, [&](std::size_t i, std::size_t len) {
    if (len == 1 && s_[i] == ch)
      ++count;
    else
      out.append(s_, i, len);
    return true;
  });
  s_ = std::move(out);
  return count;
}

int CString::Insert(int index, char ch) {
  // A negative index inserts at the front, one past the end appends.
  index = std::clamp(index, 0, GetLength());
  s_.insert(static_cast<std::size_t>(index), 1, ch);
  return GetLength();
}

int CString::Insert(int index, LPCSTR text) {
  index = std::clamp(index, 0, GetLength());
  if (text != nullptr) s_.insert(static_cast<std::size_t>(index), text);
  return GetLength();
}

int CString::Delete(int index, int count) {
  index = std::max(index, 0);
  // Erase stops at the end of the text, so a count that is too large is harmless.
  if (count > 0 && index < GetLength())
    s_.erase(static_cast<std::size_t>(index), static_cast<std::size_t>(count));
  return GetLength();
}

void CString::Format(LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CString::FormatV(LPCSTR format, va_list args) {
  if (format == nullptr) AfxThrowInvalidArgException();
  // Measuring uses up an argument list, so it runs on a copy and args stays fresh for the second
  // pass.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) AfxThrowInvalidArgException();
  // One byte more for the terminator, which the resize drops again: 42 through "%d" gives n = 2, a
  // buffer of 3 and a text of 2.
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<std::size_t>(n));
  // Replaced only now, so the arguments may point into this text's own buffer.
  s_ = std::move(out);
}

void CString::TrimLeft() {
  std::size_t i = 0;
  while (i < s_.size() && isBlank(s_[i])) ++i;
  s_.erase(0, i);
}

void CString::TrimLeft(char target) {
  // A target of zero makes an empty set, which trims nothing.
  char set[2] = {target, '\0'};
  TrimLeft(set);
}

void CString::TrimLeft(LPCSTR targets) {
  // Holds when the walk never stops: a text made up only of targets is erased whole.
  std::size_t start = s_.size();
  eachChar(s_, [&](std::size_t i, std::size_t len) {
    if (inSet(s_, i, len, targets)) return true;
    start = i;
    return false;
  });
  s_.erase(0, start);
}

void CString::TrimRight() {
  // Blanks are single bytes, and no trail byte of a double-byte character is a blank.
  while (!s_.empty() && isBlank(s_.back())) s_.pop_back();
}

void CString::TrimRight(char target) {
  char set[2] = {target, '\0'};
  TrimRight(set);
}

void CString::TrimRight(LPCSTR targets) {
  // The end of the last character not in the set, walking from the start so that trail bytes
  // are never read as characters of their own.
  std::size_t end = 0;
  eachChar(s_, [&](std::size_t i, std::size_t len) {
    // Targets inside the text stay: trimming "x" from "axbx" moves end to 1, then to 3, leaving
    // "axb".
    if (!inSet(s_, i, len, targets)) end = i + len;
    return true;
  });
  s_.resize(end);
}

int CString::Find(char ch, int start) const {
  // A negative start counts as 0 here, while the search for a text returns -1 for it.
  if (start < 0) start = 0;
  int found = -1;
  eachChar(s_, [&](std::size_t i, std::size_t len) {
    // The walk begins at 0 even for a later start, since start may point at a trail byte; that
    // character is then passed over.
    if (static_cast<int>(i) >= start && len == 1 && s_[i] == ch) {
      found = static_cast<int>(i);
      return false;
    }
    return true;
  });
  return found;
}

int CString::Find(LPCSTR sub, int start) const {
  if (sub == nullptr || start < 0 || start > GetLength()) return -1;
  std::string_view needle = sub;
  // An empty text is found at start itself, even when that is the end.
  if (needle.empty()) return start;
  int found = -1;
  eachChar(s_, [&](std::size_t i, std::size_t) {
    if (static_cast<int>(i) >= start && s_.compare(i, needle.size(), needle) == 0) {
      found = static_cast<int>(i);
      return false;
    }
    return true;
  });
  return found;
}

int CString::ReverseFind(char ch) const {
  int found = -1;
  eachChar(s_, [&](std::size_t i, std::size_t len) {
    // Goes forward and keeps the last match, because a byte met from the end can't be told from a
    // trail byte.
    if (len == 1 && s_[i] == ch) found = static_cast<int>(i);
    return true;
  });
  return found;
}

int CString::FindOneOf(LPCSTR charSet) const {
  int found = -1;
  eachChar(s_, [&](std::size_t i, std::size_t len) {
    if (!inSet(s_, i, len, charSet)) return true;
    found = static_cast<int>(i);
    return false;
  });
  return found;
}

BOOL CString::LoadString(UINT id) {
  // A string table entry holds at most 4095 characters.
  char buffer[4096];
  int n = LoadStringA(AfxGetResourceHandle(), id, buffer, sizeof buffer);
  // An empty entry counts as missing too. Either way the former text is lost.
  if (n <= 0) {
    s_.clear();
    return FALSE;
  }
  s_.assign(buffer, static_cast<std::size_t>(n));
  return TRUE;
}

LPSTR CString::GetBuffer(int minLength) {
  // The added zero bytes count in the length until ReleaseBuffer: "abc" after GetBuffer(10) has
  // length 10. A smaller minLength doesn't shorten the text.
  if (minLength > GetLength()) s_.resize(static_cast<std::size_t>(minLength));
  return s_.data();
}

LPSTR CString::GetBufferSetLength(int length) {
  // Sets the length exactly, cutting the text or padding it with zero bytes.
  s_.resize(static_cast<std::size_t>(std::max(length, 0)));
  return s_.data();
}

void CString::ReleaseBuffer(int newLength) {
  // A negative length ends the text at its first zero byte. A given one is capped at the current
  // size, so this never lengthens the text.
  std::size_t n = newLength < 0 ? std::strlen(s_.c_str())
                                : std::min(static_cast<std::size_t>(newLength), s_.size());
  s_.resize(n);
}

namespace {
template <typename A, typename B>
CString joined(const A& a, const B& b) {
  // Null on either side adds nothing: the constructor takes care of the left operand and += of the
  // right.
  CString out(a);
  out += b;
  return out;
}
}  // namespace

CString operator+(const CString& a, const CString& b) {
  return joined(a, b);
}
CString operator+(const CString& a, LPCSTR b) {
  return joined(a, b);
}
CString operator+(LPCSTR a, const CString& b) {
  return joined(a, b);
}
CString operator+(const CString& a, char b) {
  return joined(a, b);
}
CString operator+(char a, const CString& b) {
  return joined(a, b);
}

HINSTANCE AfxGetResourceHandle() {
  // Until a resource module is chosen, the program's own resources: never null, which would
  // name the system's icons and cursors.
  HINSTANCE chosen = resourceHandle.load();
  return chosen != nullptr ? chosen : AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE instance) {
  // Keeps just the handle, so the module must stay loaded while it is the chosen one.
  resourceHandle.store(instance);
}
