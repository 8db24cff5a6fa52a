// The root of the class framework: objects that know their class at run time, classes found by
// name, objects made from their class (for reading archives), and the exception classes the
// framework throws (as pointers to heap objects that the catcher deletes with Delete()).
#pragma once

#include "platform/base/wintypes.h"

class CArchive;
class CObject;

// Objects of a class declared with IMPLEMENT_SERIAL and this bit in the schema read older
// schemas too (GetObjectSchema tells which).
constexpr UINT VERSIONABLE_SCHEMA = 0x80000000u;

struct PALLUX_API CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;  // 0xFFFF: not serialisable
  CObject* (*m_pfnCreateObject)();
  const CRuntimeClass* m_pBaseClass;

  // A new object of the class; null for a class that cannot be made by name.
  CObject* CreateObject() const;
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
  // The registered class of that name (classes of loaded modules included), or null.
  static CRuntimeClass* FromName(LPCSTR className);
  static CObject* CreateObject(LPCSTR className);
  // The class reference of an archive: WORD schema, WORD name length, the name's bytes.
  void Store(CArchive& ar) const;
  // Reads a class reference; null for an unknown class or a name too long (64 or more).
  static CRuntimeClass* Load(CArchive& ar, UINT* schema);
};

namespace pallux::framework {
// Registers a class for FromName while the module that declares it stays loaded.
class PALLUX_API ClassRegistration {
 public:
  explicit ClassRegistration(CRuntimeClass* cls);
  ~ClassRegistration();
  ClassRegistration(const ClassRegistration&) = delete;
  ClassRegistration& operator=(const ClassRegistration&) = delete;

 private:
  CRuntimeClass* cls_;
};
}  // namespace pallux::framework

#define RUNTIME_CLASS(class_name) (const_cast<CRuntimeClass*>(&class_name::class##class_name))

#define DECLARE_DYNAMIC(class_name)             \
 public:                                        \
  static const CRuntimeClass class##class_name; \
  virtual CRuntimeClass* GetRuntimeClass() const;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) \
  DECLARE_DYNCREATE(class_name)    \
  friend CArchive& operator>>(CArchive& ar, class_name*& object);

#define PALLUX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, create) \
  const CRuntimeClass class_name::class##class_name = {                            \
      #class_name, static_cast<int>(sizeof(class_name)), schema, create,           \
      RUNTIME_CLASS(base_class_name)};                                             \
  CRuntimeClass* class_name::GetRuntimeClass() const {                             \
    return RUNTIME_CLASS(class_name);                                              \
  }                                                                                \
  static pallux::framework::ClassRegistration registration##class_name(RUNTIME_CLASS(class_name));

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  PALLUX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name) \
  CObject* class_name::CreateObject() {                  \
    return new class_name;                               \
  }                                                      \
  PALLUX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, &class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, schema)                                   \
  CObject* class_name::CreateObject() {                                                         \
    return new class_name;                                                                      \
  }                                                                                             \
  PALLUX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, &class_name::CreateObject) \
  CArchive& operator>>(CArchive& ar, class_name*& object) {                                     \
    object = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name)));                \
    return ar;                                                                                  \
  }

class PALLUX_API CObject {
 public:
  static const CRuntimeClass classCObject;
  virtual CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject() = default;

  BOOL IsKindOf(const CRuntimeClass* cls) const;
  BOOL IsSerializable() const;
  virtual void Serialize(CArchive& ar);

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

// ---- exceptions --------------------------------------------------------------------------

class PALLUX_API CException : public CObject {
  DECLARE_DYNAMIC(CException)
 public:
  CException() = default;
  // Frees an exception the framework threw.
  void Delete() { delete this; }
  // The message text (English); FALSE when the exception has none.
  virtual BOOL GetErrorMessage(LPSTR error, UINT maxError, UINT* helpContext = nullptr) const;
};

class PALLUX_API CMemoryException : public CException {
  DECLARE_DYNAMIC(CMemoryException)
 public:
  BOOL GetErrorMessage(LPSTR error, UINT maxError, UINT* helpContext = nullptr) const override;
};

class PALLUX_API CNotSupportedException : public CException {
  DECLARE_DYNAMIC(CNotSupportedException)
};

class PALLUX_API CInvalidArgException : public CException {
  DECLARE_DYNAMIC(CInvalidArgException)
};

class PALLUX_API CArchiveException : public CException {
  DECLARE_DYNAMIC(CArchiveException)
 public:
  enum {
    none,
    genericException,
    readOnly,
    endOfFile,
    writeOnly,
    badIndex,
    badClass,
    badSchema,
    bufferFull,
  };
  explicit CArchiveException(int cause = none, LPCSTR fileName = nullptr);
  BOOL GetErrorMessage(LPSTR error, UINT maxError, UINT* helpContext = nullptr) const override;
  int m_cause;
  char m_strFileName[MAX_PATH];
};

class PALLUX_API CFileException : public CException {
  DECLARE_DYNAMIC(CFileException)
 public:
  enum {
    none,
    genericException,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile,
  };
  explicit CFileException(int cause = none, LONG osError = -1, LPCSTR fileName = nullptr);
  BOOL GetErrorMessage(LPSTR error, UINT maxError, UINT* helpContext = nullptr) const override;
  // The cause that a system error code stands for.
  static int OsErrorToException(LONG osError);
  int m_cause;
  LONG m_lOsError;
  char m_strFileName[MAX_PATH];
};

[[noreturn]] PALLUX_API void AfxThrowMemoryException();
[[noreturn]] PALLUX_API void AfxThrowNotSupportedException();
[[noreturn]] PALLUX_API void AfxThrowInvalidArgException();
[[noreturn]] PALLUX_API void AfxThrowArchiveException(int cause, LPCSTR fileName = nullptr);
[[noreturn]] PALLUX_API void AfxThrowFileException(int cause, LONG osError = -1,
                                                   LPCSTR fileName = nullptr);

namespace pallux::framework {
// Deletes a caught framework exception at the end of its handler unless it is thrown again.
class ExceptionDeleter {
 public:
  explicit ExceptionDeleter(CException* e) : e_(e) {}
  ~ExceptionDeleter() {
    if (e_ != nullptr) e_->Delete();
  }
  void keep() { e_ = nullptr; }
  ExceptionDeleter(const ExceptionDeleter&) = delete;
  ExceptionDeleter& operator=(const ExceptionDeleter&) = delete;

 private:
  CException* e_;
};
}  // namespace pallux::framework

// The framework's handler blocks: the caught exception is deleted when its block ends, unless
// THROW_LAST passes it on.
#define TRY try
#define CATCH(class_name, e) \
  catch (class_name * e) {   \
    pallux::framework::ExceptionDeleter afxExceptionDeleter(e);
#define AND_CATCH(class_name, e) \
  }                              \
  catch (class_name * e) {       \
    pallux::framework::ExceptionDeleter afxExceptionDeleter(e);
#define END_CATCH }
#define CATCH_ALL(e) CATCH(CException, e)
#define AND_CATCH_ALL(e) AND_CATCH(CException, e)
#define END_CATCH_ALL }
#define THROW(e) throw e
#define THROW_LAST()            \
  do {                          \
    afxExceptionDeleter.keep(); \
    throw;                      \
  } while (false)
