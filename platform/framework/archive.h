// The framework's binary archive over a CFile, little-endian, with the framework's encodings:
// - counts: WORD below 0xFFFF; else WORD 0xFFFF and a DWORD below 0xFFFFFFFF; else that too and
//   a QWORD;
// - texts: a BYTE length below 255; else BYTE 0xFF and a WORD below 0xFFFE; else 0xFF, WORD
//   0xFFFF and a DWORD; then the ANSI bytes. Reading also takes 0xFF 0xFFFE followed by such a
//   prefix counting UTF-16 characters (converted to ANSI); writing never makes that form;
// - objects: WORD 0 for none; a new class: WORD 0xFFFF, WORD schema, WORD name length, name;
//   a class seen before: WORD 0x8000 | index; an object seen before: WORD index; indexes from
//   0x7FFF on: WORD 0x7FFF and a DWORD (0x80000000 | index for classes). Classes and objects
//   share one index count starting at 1.
// Reading past the end throws CArchiveException* endOfFile; an unknown class badClass; a schema
// other than the class's (without VERSIONABLE_SCHEMA) badSchema; a bad index badIndex; writing
// to a loading archive readOnly, reading from a storing one writeOnly.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/framework/cstring.h"
#include "platform/framework/file.h"
#include "platform/framework/object.h"

class PALLUX_API CArchive {
 public:
  enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

  CArchive(CFile* file, UINT mode, int bufferSize = 4096, void* buffer = nullptr);
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  BOOL IsLoading() const { return (mode_ & load) != 0; }
  BOOL IsStoring() const { return (mode_ & load) == 0; }
  BOOL IsBufferEmpty() const { return next_ >= end_; }
  CFile* GetFile() const { return file_; }
  // The schema of the object being read (its class's stored schema), for versionable classes.
  UINT GetObjectSchema();
  void SetObjectSchema(UINT schema) { objectSchema_ = schema; }

  // Raw bytes: Read returns fewer at the end of the file and does not throw for that.
  UINT Read(void* buffer, UINT count);
  void Write(const void* buffer, UINT count);
  // Writes the buffer to the file (storing); puts unread bytes back (loading).
  void Flush();
  // Flushes and detaches from the file (the file stays open).
  void Close();
  // Detaches without writing what is buffered.
  void Abort();

  // Text lines: ReadString stops at a line feed (dropping it and a carriage return before it).
  BOOL ReadString(CString& line);
  LPSTR ReadString(LPSTR buffer, UINT max);
  void WriteString(LPCSTR text);

  DWORD_PTR ReadCount();
  void WriteCount(DWORD_PTR count);
  // The object read may be of the requested class or one derived from it (else badClass).
  CObject* ReadObject(const CRuntimeClass* requested);
  void WriteObject(const CObject* object);
  CRuntimeClass* ReadClass(const CRuntimeClass* requested = nullptr, UINT* schema = nullptr,
                           DWORD* objectTag = nullptr);
  void WriteClass(const CRuntimeClass* cls);
  void SerializeClass(const CRuntimeClass* cls);
  // Makes an object known to the archive (references to it are written as such).
  void MapObject(const CObject* object);

  CArchive& operator<<(BYTE v) { return put(v); }
  CArchive& operator<<(char v) { return put(v); }
  CArchive& operator<<(bool v) { return put(v); }
  CArchive& operator<<(WORD v) { return put(v); }
  CArchive& operator<<(SHORT v) { return put(v); }
  CArchive& operator<<(DWORD v) { return put(v); }
  CArchive& operator<<(LONG v) { return put(v); }
  CArchive& operator<<(LONGLONG v) { return put(v); }
  CArchive& operator<<(ULONGLONG v) { return put(v); }
  CArchive& operator<<(float v) { return put(v); }
  CArchive& operator<<(double v) { return put(v); }
  CArchive& operator>>(BYTE& v) { return get(v); }
  CArchive& operator>>(char& v) { return get(v); }
  CArchive& operator>>(bool& v) { return get(v); }
  CArchive& operator>>(WORD& v) { return get(v); }
  CArchive& operator>>(SHORT& v) { return get(v); }
  CArchive& operator>>(DWORD& v) { return get(v); }
  CArchive& operator>>(LONG& v) { return get(v); }
  CArchive& operator>>(LONGLONG& v) { return get(v); }
  CArchive& operator>>(ULONGLONG& v) { return get(v); }
  CArchive& operator>>(float& v) { return get(v); }
  CArchive& operator>>(double& v) { return get(v); }

  CArchive& operator<<(const CString& text);
  // A literal is a text, never a bool.
  CArchive& operator<<(LPCSTR text) { return *this << CString(text); }
  CArchive& operator>>(CString& text);

  CArchive& operator<<(const CObject* object) {
    WriteObject(object);
    return *this;
  }
  CArchive& operator>>(CObject*& object) {
    object = ReadObject(nullptr);
    return *this;
  }

 private:
  template <typename T>
  CArchive& put(T v) {
    BYTE bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));  // the platform is little-endian, as archives are
    writeBytes(bytes, sizeof(T));
    return *this;
  }
  template <typename T>
  CArchive& get(T& v) {
    BYTE bytes[sizeof(T)];
    readExactly(bytes, sizeof(T));
    std::memcpy(&v, bytes, sizeof(T));
    return *this;
  }
  void writeBytes(const BYTE* data, std::size_t count);
  void readExactly(BYTE* data, std::size_t count);
  bool fillBuffer();
  void flushBuffer();
  [[noreturn]] void fail(int cause) const;
  void checkStoring() const;
  void checkLoading() const;
  std::size_t readStringLength(bool& wide);
  DWORD nextIndex();
  // A class or object written before, by its index (the short or the big form).
  void writeReference(DWORD index, bool isClass);

  struct LoadEntry {
    CRuntimeClass* cls = nullptr;  // a class entry
    UINT schema = 0;
    CObject* object = nullptr;  // an object entry
  };

  CFile* file_;
  UINT mode_;
  std::vector<BYTE> buffer_;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  UINT objectSchema_ = static_cast<UINT>(-1);
  DWORD mapCount_ = 1;
  std::vector<LoadEntry> loaded_;                  // index -> entry (loading)
  std::unordered_map<const void*, DWORD> stored_;  // class or object -> index (storing)
};
