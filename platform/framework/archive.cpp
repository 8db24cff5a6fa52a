/*
 * Moves values between memory and a CFile through one buffer, and layers counts, texts and whole
 * object graphs on top of raw bytes. Storing gathers bytes in writeBytes until the buffer is full;
 * loading draws them through Read, which refills it. Both directions number classes and objects
 * from one counter in stream order, so a short index can stand for something already met. Any
 * change to when an index is taken on one side must be mirrored on the other, or later references
 * resolve to the wrong entry. Buffered output reaches the file only through a flush, and Close or
 * Abort ends the archive's use of the file.
 */
#include "platform/framework/archive.h"

#include <algorithm>
#include <cstring>

#include "platform/base/bytes.h"
#include "platform/base/codepage.h"

namespace {

constexpr WORD kNullTag = 0;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
// Short references use indexes up to 0x7FFE, so a class reference is at most 0xFFFE and cannot be
// mistaken for kNewClassTag.
constexpr WORD kBigObjectTag = 0x7FFF;
constexpr DWORD kBigClassTag = 0x80000000u;
// Keeps every index below bit 31, which kBigClassTag uses to mark classes.
constexpr DWORD kMaxMapCount = 0x3FFFFFFE;
// Texts are read in pieces, so a damaged length fails at the end of the file rather than
// asking for gigabytes first.
constexpr std::size_t kReadPiece = 64 * 1024;

}  // namespace

CArchive::CArchive(CFile* file, UINT mode, int bufferSize, void*) : file_(file), mode_(mode) {
  if (file == nullptr) AfxThrowInvalidArgException();
  // The minimum matters: with an empty buffer writeBytes would loop without progress, and a
  // negative size would turn into a huge one.
  buffer_.resize(static_cast<std::size_t>(std::max(bufferSize, 128)));
  // This also makes loaded_.size() equal mapCount_, which starts at 1; each later index must add
  // exactly one entry.
  if (IsLoading()) loaded_.push_back(LoadEntry{});  // index 0: no object
}

// A failed final write is swallowed here, since a destructor must not throw. Callers that need to
// know whether the data was written call Close themselves first.
CArchive::~CArchive() {
  if (file_ == nullptr) return;
  if ((mode_ & bNoFlushOnDelete) != 0) {
    Abort();
    return;
  }
  try {
    Close();
  } catch (CException* e) {
    e->Delete();
    Abort();
  }
}

void CArchive::fail(int cause) const {
  AfxThrowArchiveException(cause,
                           file_ != nullptr ? static_cast<LPCSTR>(file_->GetFilePath()) : nullptr);
}

void CArchive::checkStoring() const {
  if (!IsStoring()) fail(CArchiveException::readOnly);
}

void CArchive::checkLoading() const {
  if (!IsLoading()) fail(CArchiveException::writeOnly);
}

// A second call in the same Serialize gets 0xFFFFFFFF, so a caller that needs the value again
// keeps a copy or puts it back with SetObjectSchema.
UINT CArchive::GetObjectSchema() {
  UINT schema = objectSchema_;
  objectSchema_ = static_cast<UINT>(-1);  // told once, as the framework does
  return schema;
}

// ---- bytes -------------------------------------------------------------------------------------

void CArchive::flushBuffer() {
  if (next_ > 0) file_->Write(buffer_.data(), static_cast<UINT>(next_));
  // Reset only after Write returns: if it throws, the bytes are still counted as buffered.
  next_ = 0;
}

void CArchive::writeBytes(const BYTE* data, std::size_t count) {
  checkStoring();
  while (count > 0) {
    // A full buffer is written only when more bytes arrive. With a 4096-byte buffer filled to
    // 4000, a 200-byte write copies 96, flushes, then copies 104.
    if (next_ == buffer_.size()) flushBuffer();
    std::size_t n = std::min(count, buffer_.size() - next_);
    std::memcpy(buffer_.data() + next_, data, n);
    next_ += n;
    data += n;
    count -= n;
  }
}

// Overwrites the buffer, so it may be called only once next_ has reached end_. A short read just
// lowers end_; zero bytes means the end of the file.
bool CArchive::fillBuffer() {
  next_ = 0;
  end_ = file_->Read(buffer_.data(), static_cast<UINT>(buffer_.size()));
  return end_ > 0;
}

UINT CArchive::Read(void* buffer, UINT count) {
  checkLoading();
  auto* out = static_cast<BYTE*>(buffer);
  UINT done = 0;
  while (done < count) {
    if (next_ >= end_ && !fillBuffer()) break;
    std::size_t n = std::min<std::size_t>(count - done, end_ - next_);
    std::memcpy(out + done, buffer_.data() + next_, n);
    next_ += n;
    done += static_cast<UINT>(n);
  }
  return done;
}

// The count is narrowed to UINT; callers pass the size of a basic type or at most kReadPiece.
// Bytes read before the failure stay consumed.
void CArchive::readExactly(BYTE* data, std::size_t count) {
  if (Read(data, static_cast<UINT>(count)) != count) fail(CArchiveException::endOfFile);
}

void CArchive::Write(const void* buffer, UINT count) {
  writeBytes(static_cast<const BYTE*>(buffer), count);
}

void CArchive::Flush() {
  if (IsStoring()) {
    flushBuffer();
    file_->Flush();
    return;
  }
  // Bytes read ahead go back, so the file stands right after what the archive consumed.
  if (next_ < end_) file_->Seek(-static_cast<LONGLONG>(end_ - next_), CFile::current);
  // Emptying the window makes the next Read start from the file's new position. If 4096 bytes were
  // read ahead and 100 used, the seek was -3996.
  next_ = end_ = 0;
}

// Calling it again does nothing. If Flush throws, the file stays attached, and the destructor
// relies on Abort to let go of it.
void CArchive::Close() {
  if (file_ == nullptr) return;
  Flush();
  file_ = nullptr;
}

// When loading, the file position stays after the bytes read ahead, unlike after Flush.
void CArchive::Abort() {
  file_ = nullptr;
  next_ = end_ = 0;
}

// ---- text lines --------------------------------------------------------------------------------

BOOL CArchive::ReadString(CString& line) {
  // FALSE means that not even one byte was left. An empty line gives TRUE with empty text, and a
  // last line without a line feed is still returned.
  std::string text;
  BYTE c = 0;
  if (Read(&c, 1) != 1) {
    line.Empty();
    return FALSE;
  }
  while (c != '\n') {
    text += static_cast<char>(c);
    if (Read(&c, 1) != 1) break;
  }
  if (!text.empty() && text.back() == '\r') text.pop_back();
  line = CString(text);
  return TRUE;
}

// Unlike the CString overload, this keeps the line feed and any carriage return. The terminator
// counts towards max: with max 5, "abcdefg" yields "abcd" and the rest waits for the next call.
LPSTR CArchive::ReadString(LPSTR buffer, UINT max) {
  if (buffer == nullptr || max == 0) return nullptr;
  UINT n = 0;
  BYTE c = 0;
  while (n + 1 < max && Read(&c, 1) == 1) {
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  return n == 0 ? nullptr : buffer;
}

// Writes neither a length nor a terminator nor a line feed; a null text writes nothing.
void CArchive::WriteString(LPCSTR text) {
  if (text != nullptr) Write(text, static_cast<UINT>(std::strlen(text)));
}

// ---- counts and texts --------------------------------------------------------------------------

DWORD_PTR CArchive::ReadCount() {
  WORD w = 0;
  *this >> w;
  if (w != 0xFFFF) return w;
  DWORD d = 0;
  *this >> d;
  if (d != 0xFFFFFFFFu) return d;
  ULONGLONG q = 0;
  *this >> q;
  return static_cast<DWORD_PTR>(q);
}

void CArchive::WriteCount(DWORD_PTR count) {
  // 0xFFFF itself must take the longer form because that WORD is the escape. For example, 70000
  // becomes 0xFFFF followed by the DWORD 0x00011170.
  if (count < 0xFFFF) {
    *this << static_cast<WORD>(count);
    return;
  }
  *this << static_cast<WORD>(0xFFFF);
  if (count < 0xFFFFFFFFu) {
    *this << static_cast<DWORD>(count);
    return;
  }
  *this << static_cast<DWORD>(0xFFFFFFFFu) << static_cast<ULONGLONG>(count);
}

std::size_t CArchive::readStringLength(bool& wide) {
  wide = false;
  BYTE b = 0;
  *this >> b;
  if (b < 0xFF) return b;
  WORD w = 0;
  *this >> w;
  if (w == 0xFFFE) {
    // The marker of a text in 16-bit characters; its own length prefix follows.
    wide = true;
    *this >> b;
    if (b < 0xFF) return b;
    *this >> w;
  }
  // w is either the first WORD or, for a wide text, the one after the second 0xFF byte. A wide
  // "hi" starts FF FE FF 02, returning 2 characters, not 4 bytes.
  if (w < 0xFFFF) return w;
  DWORD d = 0;
  *this >> d;
  if (d < 0xFFFFFFFFu) return d;
  ULONGLONG q = 0;
  *this >> q;
  return static_cast<std::size_t>(q);
}

CArchive& CArchive::operator<<(const CString& text) {
  std::size_t n = static_cast<std::size_t>(text.GetLength());
  // The WORD form stops below 0xFFFE, since that value marks wide text to the reader. A length of
  // 65533 is written as FF FD FF, while 65534 already needs the DWORD form.
  if (n < 0xFF) {
    *this << static_cast<BYTE>(n);
  } else if (n < 0xFFFE) {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(n);
  } else {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF);
    if (n < 0xFFFFFFFFu) {
      *this << static_cast<DWORD>(n);
    } else {
      *this << static_cast<DWORD>(0xFFFFFFFFu) << static_cast<ULONGLONG>(n);
    }
  }
  writeBytes(reinterpret_cast<const BYTE*>(static_cast<LPCSTR>(text)), n);
  return *this;
}

CArchive& CArchive::operator>>(CString& text) {
  checkLoading();
  bool wide = false;
  std::size_t length = readStringLength(wide);
  std::size_t bytes = wide ? length * 2 : length;
  // The doubling above may have wrapped around; this check rejects such a length before bytes is
  // used.
  if (wide && length > (SIZE_MAX / 2)) fail(CArchiveException::endOfFile);
  std::string raw;
  while (raw.size() < bytes) {
    std::size_t piece = std::min(kReadPiece, bytes - raw.size());
    std::size_t at = raw.size();
    raw.resize(at + piece);
    readExactly(reinterpret_cast<BYTE*>(raw.data() + at), piece);
  }
  if (!wide) {
    // The target is assigned only after all bytes have arrived, so a read that throws leaves its
    // old value.
    text = CString(raw);
    return *this;
  }
  std::u16string units(length, u'\0');
  for (std::size_t i = 0; i < length; ++i)
    units[i] = static_cast<char16_t>(
        pallux::base::loadLe16(reinterpret_cast<const std::uint8_t*>(raw.data()) + 2 * i));
  text = CString(pallux::base::wideToAnsi(units));
  return *this;
}

// ---- classes and objects -----------------------------------------------------------------------

DWORD CArchive::nextIndex() {
  if (mapCount_ >= kMaxMapCount) fail(CArchiveException::badIndex);
  return mapCount_++;
}

void CArchive::MapObject(const CObject* object) {
  if (IsStoring()) {
    // The right side of the assignment is evaluated first, so when nextIndex throws no entry with
    // index 0 is left behind.
    if (object != nullptr && !stored_.contains(object)) stored_[object] = nextIndex();
    return;
  }
  nextIndex();
  loaded_.push_back(LoadEntry{nullptr, 0, const_cast<CObject*>(object)});
}

// Index 5 becomes 0x0005 for an object and 0x8005 for a class. Index 0x7FFF would look like the
// big marker, so it is written as that marker plus a DWORD.
void CArchive::writeReference(DWORD index, bool isClass) {
  if (index < kBigObjectTag) {
    *this << static_cast<WORD>(index | (isClass ? kClassTag : 0));
  } else {
    *this << kBigObjectTag << static_cast<DWORD>(index | (isClass ? kBigClassTag : 0));
  }
}

void CArchive::WriteClass(const CRuntimeClass* cls) {
  checkStoring();
  if (cls == nullptr || cls->m_wSchema == 0xFFFF) fail(CArchiveException::badClass);
  auto it = stored_.find(cls);
  if (it != stored_.end()) {
    writeReference(it->second, true);
    return;
  }
  *this << kNewClassTag;
  cls->Store(*this);
  // The index is taken after the description is written, matching ReadClass, which takes it after
  // Load.
  stored_[cls] = nextIndex();
}

void CArchive::WriteObject(const CObject* object) {
  checkStoring();
  if (object == nullptr) {
    *this << kNullTag;
    return;
  }
  auto it = stored_.find(object);
  if (it != stored_.end()) {
    writeReference(it->second, false);
    return;
  }
  WriteClass(object->GetRuntimeClass());
  // Recorded before Serialize, so an object that refers back to itself is written as a reference
  // instead of recursing forever. The key is the address: an object freed during storing could
  // have its address reused and be taken for the old one.
  stored_[object] = nextIndex();
  const_cast<CObject*>(object)->Serialize(*this);
}

// Returns a class for a new or known class tag. For an object reference it returns null and puts
// the index in objectTag, which is how ReadObject tells the two apart.
CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* requested, UINT* schema, DWORD* objectTag) {
  checkLoading();
  WORD tag = 0;
  *this >> tag;
  DWORD obTag = 0;
  if (tag == kBigObjectTag) {
    *this >> obTag;
  } else {
    // Widens the short form to the big layout so one test serves both: 0x8005 becomes 0x80000005.
    obTag = (static_cast<DWORD>(tag & kClassTag) << 16) | (tag & ~kClassTag);
  }
  CRuntimeClass* cls = nullptr;
  UINT storedSchema = 0;
  // Must be tested first: 0xFFFF was widened to 0x80007FFF, which is also a valid big reference to
  // class 0x7FFF.
  if (tag == kNewClassTag) {
    cls = CRuntimeClass::Load(*this, &storedSchema);
    if (cls == nullptr || cls->m_wSchema == 0xFFFF) fail(CArchiveException::badClass);
    if ((cls->m_wSchema & ~VERSIONABLE_SCHEMA) != storedSchema &&
        (cls->m_wSchema & VERSIONABLE_SCHEMA) == 0)
      fail(CArchiveException::badSchema);
    nextIndex();
    loaded_.push_back(LoadEntry{cls, storedSchema, nullptr});
  } else if ((obTag & kBigClassTag) == 0) {
    // A reference to an object read before (or to none).
    if (objectTag == nullptr) fail(CArchiveException::badIndex);
    *objectTag = obTag;
    return nullptr;
  } else {
    DWORD index = obTag & ~kBigClassTag;
    // Index 0 and object entries have no class, so a class tag pointing at them is refused.
    if (index == 0 || index >= loaded_.size() || loaded_[index].cls == nullptr)
      fail(CArchiveException::badIndex);
    cls = loaded_[index].cls;
    storedSchema = loaded_[index].schema;
  }
  if (requested != nullptr && !cls->IsDerivedFrom(requested)) fail(CArchiveException::badClass);
  if (schema != nullptr) *schema = storedSchema;
  return cls;
}

void CArchive::SerializeClass(const CRuntimeClass* cls) {
  if (IsStoring())
    WriteClass(cls);
  else
    ReadClass(cls);
}

CObject* CArchive::ReadObject(const CRuntimeClass* requested) {
  UINT schema = 0;
  DWORD obTag = 0;
  CRuntimeClass* cls = ReadClass(requested, &schema, &obTag);
  if (cls == nullptr) {
    // Index 0 passes and yields null; an index that belongs to a class entry has no object and
    // fails.
    if (obTag >= loaded_.size() || (obTag != 0 && loaded_[obTag].object == nullptr))
      fail(CArchiveException::badIndex);
    CObject* object = loaded_[obTag].object;
    if (object != nullptr && requested != nullptr && !object->IsKindOf(requested))
      fail(CArchiveException::badClass);
    return object;
  }
  CObject* object = cls->CreateObject();
  if (object == nullptr) AfxThrowMemoryException();
  // Kept as a position, not a reference, because nested reads append to loaded_ and may move its
  // entries.
  std::size_t slot = loaded_.size();
  nextIndex();
  loaded_.push_back(LoadEntry{nullptr, 0, object});  // before reading, for references to it
  // Nested ReadObject calls set their own schema, so the outer object's value is put back on both
  // exits.
  UINT saved = objectSchema_;
  objectSchema_ = schema;
  try {
    object->Serialize(*this);
  } catch (...) {
    // A half-read object is not handed out: it goes, and so does its index.
    loaded_[slot].object = nullptr;
    delete object;
    objectSchema_ = saved;
    throw;
  }
  objectSchema_ = saved;
  // Later references return this same pointer, so whoever frees the loaded objects must delete
  // each only once.
  return object;
}
