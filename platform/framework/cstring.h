// The framework's text class: ANSI text in the process's code page, with the framework's
// multibyte rules (positions and lengths count bytes; searches, trimming and case changes step
// over double-byte characters whole). Passing a CString to Format's "..." is not allowed: pass
// (LPCSTR) text, which the compiler checks.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/base/wintypes.h"

class PALLUX_API CString {
 public:
  CString() = default;
  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  // A MAKEINTRESOURCE value loads that string from the resources (as LoadString).
  CString(LPCSTR text);  // NOLINT(google-explicit-constructor): the framework converts freely
  CString(LPCSTR text, int length);
  CString(LPCWSTR text);                          // NOLINT(google-explicit-constructor)
  CString(char ch, int repeat = 1);               // NOLINT(google-explicit-constructor)
  CString(const std::string& text) : s_(text) {}  // NOLINT(google-explicit-constructor)
  ~CString() = default;

  CString& operator=(const CString&) = default;
  CString& operator=(CString&&) noexcept = default;
  CString& operator=(LPCSTR text);
  CString& operator=(char ch);
  CString& operator+=(const CString& text);
  CString& operator+=(LPCSTR text);
  CString& operator+=(char ch);

  int GetLength() const { return static_cast<int>(s_.size()); }
  BOOL IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  char GetAt(int index) const;
  void SetAt(int index, char ch);
  char operator[](int index) const { return GetAt(index); }
  operator LPCSTR() const { return s_.c_str(); }  // NOLINT(google-explicit-constructor)
  const std::string& str() const { return s_; }

  // strcmp-like order of the bytes (characters, for double-byte text); CompareNoCase as the C
  // library's multibyte case-insensitive comparison; Collate in the user's locale.
  int Compare(LPCSTR text) const;
  // Against another CString the whole texts count, zero bytes inside included (text read from
  // an archive may hold them).
  int Compare(const CString& text) const;
  int CompareNoCase(LPCSTR text) const;
  int Collate(LPCSTR text) const;
  int CollateNoCase(LPCSTR text) const;

  // Out-of-range positions and counts are brought into range.
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;
  CString SpanIncluding(LPCSTR charSet) const;
  CString SpanExcluding(LPCSTR charSet) const;

  void MakeUpper();
  void MakeLower();
  void MakeReverse();
  int Replace(char oldChar, char newChar);
  int Replace(LPCSTR oldText, LPCSTR newText);
  int Remove(char ch);
  int Insert(int index, char ch);
  int Insert(int index, LPCSTR text);
  int Delete(int index, int count = 1);

  void Format(LPCSTR format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(LPCSTR format, va_list args);

  // Without an argument: blanks (space, tab, line ends).
  void TrimLeft();
  void TrimLeft(char target);
  void TrimLeft(LPCSTR targets);
  void TrimRight();
  void TrimRight(char target);
  void TrimRight(LPCSTR targets);

  // -1 when not found.
  int Find(char ch) const { return Find(ch, 0); }
  int Find(char ch, int start) const;
  int Find(LPCSTR sub) const { return Find(sub, 0); }
  int Find(LPCSTR sub, int start) const;
  int ReverseFind(char ch) const;
  int FindOneOf(LPCSTR charSet) const;

  // From the framework's resource module (AfxGetResourceHandle); FALSE when there is none.
  BOOL LoadString(UINT id);

  // The buffer holds at least minLength characters and a terminator; ReleaseBuffer ends the
  // text at newLength, or at its terminator for -1.
  LPSTR GetBuffer(int minLength);
  LPSTR GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);
  void FreeExtra() { s_.shrink_to_fit(); }
  LPSTR LockBuffer() { return s_.data(); }
  void UnlockBuffer() {}

 private:
  std::string s_;
};

PALLUX_API CString operator+(const CString& a, const CString& b);
PALLUX_API CString operator+(const CString& a, LPCSTR b);
PALLUX_API CString operator+(LPCSTR a, const CString& b);
PALLUX_API CString operator+(const CString& a, char b);
PALLUX_API CString operator+(char a, const CString& b);

// Two CStrings are equal when their lengths and bytes are.
inline bool operator==(const CString& a, const CString& b) {
  return a.str() == b.str();
}
inline bool operator==(const CString& a, LPCSTR b) {
  return a.Compare(b) == 0;
}
inline bool operator==(LPCSTR a, const CString& b) {
  return b.Compare(a) == 0;
}
inline bool operator!=(const CString& a, const CString& b) {
  return !(a == b);
}
inline bool operator!=(const CString& a, LPCSTR b) {
  return a.Compare(b) != 0;
}
inline bool operator!=(LPCSTR a, const CString& b) {
  return b.Compare(a) != 0;
}
inline bool operator<(const CString& a, const CString& b) {
  return a.Compare(b) < 0;
}
inline bool operator<(const CString& a, LPCSTR b) {
  return a.Compare(b) < 0;
}
inline bool operator>(const CString& a, const CString& b) {
  return a.Compare(b) > 0;
}
inline bool operator>(const CString& a, LPCSTR b) {
  return a.Compare(b) > 0;
}
inline bool operator<=(const CString& a, const CString& b) {
  return a.Compare(b) <= 0;
}
inline bool operator>=(const CString& a, const CString& b) {
  return a.Compare(b) >= 0;
}

// The module whose resources the framework loads from: the one set, else the program's own
// (AfxGetInstanceHandle). Setting null goes back to the program's.
PALLUX_API HINSTANCE AfxGetResourceHandle();
PALLUX_API void AfxSetResourceHandle(HINSTANCE instance);
