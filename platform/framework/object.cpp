/*
 * Implements run-time class information, creation of objects by class name, and the framework's
 * exceptions. Static registration objects put each class descriptor into one mutex-guarded list,
 * which FromName searches; Load and the static CreateObject build on that search. Type tests
 * instead follow the base-class pointers from descriptor to descriptor and need no lock. The
 * exceptions carry a cause number that indexes a table of message texts, so enum order and table
 * order must stay in step.
 */
#include "platform/framework/object.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/framework/archive.h"

namespace {

// The mutex is constant-initialised, so it is ready for registrations that run during static
// initialisation in any source file.
std::mutex registryMutex;
std::vector<CRuntimeClass*>& registry() {
  // Being local to the function, the list is built by the first registration that asks for it,
  // whatever the order of static initialisation, and is destroyed after the registration objects
  // that use it.
  static std::vector<CRuntimeClass*> classes;
  return classes;
}

void copyName(char (&out)[MAX_PATH], LPCSTR name) {
  // A null name is stored as an empty string, which causeMessage later replaces with a general
  // phrase; a long name is cut to fit with its terminator.
  out[0] = '\0';
  if (name != nullptr) std::snprintf(out, sizeof out, "%s", name);
}

BOOL putMessage(const char* text, LPSTR error, UINT maxError) {
  if (error == nullptr || maxError == 0) return FALSE;
  // The text is cut to maxError - 1 characters and terminated, and the result is still TRUE: with
  // maxError 10, "Out of memory." becomes "Out of me".
  std::snprintf(error, maxError, "%s", text);
  return TRUE;
}

// The text of a cause (texts[1], the generic one, for an unknown cause) with the file's name.
BOOL causeMessage(const char* const* texts, std::size_t count, int cause, const char* fileName,
                  LPSTR error, UINT maxError, UINT* helpContext) {
  if (helpContext != nullptr) *helpContext = 0;
  // A negative cause or one past the table falls back to index 1: with nine texts, cause 8 is the
  // last valid one and 9 gives the generic text.
  std::size_t index =
      cause >= 0 && static_cast<std::size_t>(cause) < count ? static_cast<std::size_t>(cause) : 1;
  char text[MAX_PATH + 96];
  // The chosen text is the format, so each table entry may hold at most one %s and no other
  // conversion; an entry without %s simply ignores the name.
  std::snprintf(text, sizeof text, texts[index],
                fileName[0] != '\0' ? fileName : "an unnamed file");
  return putMessage(text, error, maxError);
}

}  // namespace

namespace pallux::framework {

ClassRegistration::ClassRegistration(CRuntimeClass* cls) : cls_(cls) {
  std::lock_guard lock(registryMutex);
  registry().push_back(cls);
}

ClassRegistration::~ClassRegistration() {
  std::lock_guard lock(registryMutex);
  // Entries are matched by descriptor address, not by name, so a class of the same name from
  // another module stays registered.
  std::erase(registry(), cls_);
}

}  // namespace pallux::framework

// ---- CRuntimeClass ---------------------------------------------------------------------------

CObject* CRuntimeClass::CreateObject() const {
  if (m_pfnCreateObject == nullptr) return nullptr;
  try {
    return m_pfnCreateObject();
  } catch (CException* e) {
    // A framework exception from the constructor is deleted here, since the caller sees only null;
    // exceptions of other types pass through.
    e->Delete();
    return nullptr;
  }
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  // A class counts as derived from itself. For CFileException the walk visits CFileException,
  // CException and CObject, then stops; a null base matches nothing and gives FALSE.
  for (const CRuntimeClass* c = this; c != nullptr; c = c->m_pBaseClass)
    if (c == base) return TRUE;
  return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR className) {
  if (className == nullptr) return nullptr;
  std::lock_guard lock(registryMutex);
  // The class registered last wins (a module loaded later may declare the same name).
  for (auto it = registry().rbegin(); it != registry().rend(); ++it)
    if (std::strcmp((*it)->m_lpszClassName, className) == 0) return *it;
  return nullptr;
}

CObject* CRuntimeClass::CreateObject(LPCSTR className) {
  // FromName has released the registry lock by the time the object is made, so a constructor may
  // look up classes itself without blocking on the non-recursive mutex.
  CRuntimeClass* cls = FromName(className);
  return cls != nullptr ? cls->CreateObject() : nullptr;
}

void CRuntimeClass::Store(CArchive& ar) const {
  auto length = static_cast<WORD>(std::strlen(m_lpszClassName));
  // The cast keeps the low 16 bits, which drops the VERSIONABLE_SCHEMA bit: 0x80000002 is stored
  // as 2. The name has no terminator, so "CObject" takes 2 + 2 + 7 = 11 bytes.
  ar << static_cast<WORD>(m_wSchema) << length;
  ar.Write(m_lpszClassName, length);
}

CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* schema) {
  WORD storedSchema = 0;
  WORD length = 0;
  ar >> storedSchema >> length;
  char name[64];
  // The length is checked before the read so that the name and its terminator fit in the array. On
  // this return the caller's schema is left unset, while for an unknown class it is filled in.
  if (length >= sizeof name || ar.Read(name, length) != length) return nullptr;
  name[length] = '\0';
  if (schema != nullptr) *schema = storedSchema;
  return FromName(name);
}

// ---- CObject -----------------------------------------------------------------------------------

const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF,
                                             nullptr, nullptr};
// CObject has no base class for the IMPLEMENT macros to name, so its descriptor and registration
// are written out by hand.
static pallux::framework::ClassRegistration registrationCObject(RUNTIME_CLASS(CObject));

CRuntimeClass* CObject::GetRuntimeClass() const {
  return RUNTIME_CLASS(CObject);
}

BOOL CObject::IsKindOf(const CRuntimeClass* cls) const {
  // GetRuntimeClass is virtual, so the test uses the object's actual class; a class declared
  // without the macros answers as its nearest base that has them.
  return GetRuntimeClass()->IsDerivedFrom(cls);
}

BOOL CObject::IsSerializable() const {
  return GetRuntimeClass()->m_wSchema != 0xFFFF ? TRUE : FALSE;
}

void CObject::Serialize(CArchive&) {}

// ---- exceptions --------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)

BOOL CException::GetErrorMessage(LPSTR error, UINT maxError, UINT* helpContext) const {
  if (helpContext != nullptr) *helpContext = 0;
  // The buffer is emptied even though the result is FALSE, so a caller that ignores the result
  // reads an empty string. Exception classes without an override behave this way.
  if (error != nullptr && maxError > 0) error[0] = '\0';
  return FALSE;
}

BOOL CMemoryException::GetErrorMessage(LPSTR error, UINT maxError, UINT* helpContext) const {
  if (helpContext != nullptr) *helpContext = 0;
  return putMessage("Out of memory.", error, maxError);
}

CArchiveException::CArchiveException(int cause, LPCSTR fileName) : m_cause(cause) {
  copyName(m_strFileName, fileName);
}

BOOL CArchiveException::GetErrorMessage(LPSTR error, UINT maxError, UINT* helpContext) const {
  // Indexed by the cause enum of CArchiveException: badIndex is 5 and picks "%s has a bad format."
  static const char* const kTexts[] = {
      "No error occurred.",
      "An unknown error occurred while accessing %s.",
      "An attempt was made to write to the reading %s.",
      "An attempt was made to access %s past its end.",
      "An attempt was made to read from the writing %s.",
      "%s has a bad format.",
      "%s contained an unexpected object.",
      "%s contains an incorrect schema.",
      "The archive buffer is full.",
  };
  return causeMessage(kTexts, std::size(kTexts), m_cause, m_strFileName, error, maxError,
                      helpContext);
}

CFileException::CFileException(int cause, LONG osError, LPCSTR fileName)
    : m_cause(cause), m_lOsError(osError) {
  copyName(m_strFileName, fileName);
}

BOOL CFileException::GetErrorMessage(LPSTR error, UINT maxError, UINT* helpContext) const {
  // Indexed by the cause enum of CFileException: cause 2, fileNotFound, with the name a.txt gives
  // "a.txt was not found."
  static const char* const kTexts[] = {
      "No error occurred.",
      "An unknown error occurred while accessing %s.",
      "%s was not found.",
      "%s contains an invalid path.",
      "%s could not be opened because there are too many open files.",
      "Access to %s was denied.",
      "An invalid file handle was associated with %s.",
      "%s could not be removed because it is the current directory.",
      "%s could not be created because the directory is full.",
      "Seek failed on %s.",
      "A hardware I/O error was reported while accessing %s.",
      "A sharing violation occurred while accessing %s.",
      "A locking violation occurred while accessing %s.",
      "Disk full while accessing %s.",
      "An attempt was made to access %s past its end.",
  };
  return causeMessage(kTexts, std::size(kTexts), m_cause, m_strFileName, error, maxError,
                      helpContext);
}

int CFileException::OsErrorToException(LONG osError) {
  // Several system codes share one cause: an existing file counts as accessDenied, and a sharing
  // violation, system code 32, becomes cause 11. The constructor's default of -1 matches no case
  // and gives genericException.
  switch (static_cast<DWORD>(osError)) {
    case NO_ERROR:
      return none;
    case ERROR_FILE_NOT_FOUND:
      return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_NETPATH:
      return badPath;
    case ERROR_TOO_MANY_OPEN_FILES:
      return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return accessDenied;
    case ERROR_INVALID_HANDLE:
      return invalidFile;
    case ERROR_DIR_NOT_EMPTY:
      return removeCurrentDir;
    case ERROR_NEGATIVE_SEEK:
      return badSeek;
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
      return hardIO;
    case ERROR_SHARING_VIOLATION:
      return sharingViolation;
    case ERROR_LOCK_VIOLATION:
      return lockViolation;
    case ERROR_DISK_FULL:
      return diskFull;
    case ERROR_HANDLE_EOF:
      return endOfFile;
    default:
      return genericException;
  }
}

void AfxThrowMemoryException() {
  // Exceptions are thrown as pointers, so a handler must catch a pointer type; one that catches by
  // reference does not match.
  throw new CMemoryException;
}

void AfxThrowNotSupportedException() {
  throw new CNotSupportedException;
}

void AfxThrowInvalidArgException() {
  throw new CInvalidArgException;
}

void AfxThrowArchiveException(int cause, LPCSTR fileName) {
  throw new CArchiveException(cause, fileName);
}

void AfxThrowFileException(int cause, LONG osError, LPCSTR fileName) {
  // The cause and the system code are stored as given, neither derived from the other; a caller
  // with only a system code gets the cause from OsErrorToException.
  throw new CFileException(cause, osError, fileName);
}
