/*
 * Reads and writes disk files and byte arrays behind one virtual interface. CFile passes its calls
 * to a Win32 file handle that it owns and turns a failed system call into a thrown
 * CFileException*, except in Open, which returns FALSE, and Abort, which ignores the failure.
 * CStdioFile puts a read buffer in front of the handle, so the system's file position can run
 * ahead of the program's; its Write, Seek and GetPosition allow for the unread bytes. CMemFile
 * keeps its bytes in a vector and leaves the handle null, so nothing reaches the system.
 */
#include "platform/framework/file.h"

#include <algorithm>
#include <cstring>

#include "platform/base/kernel_object.h"
#include "platform/base/lasterror.h"
#include "platform/fs/file.h"
#include "platform/fs/fileops.h"

IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CStdioFile, CFile)
IMPLEMENT_DYNAMIC(CMemFile, CFile)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

namespace {

[[noreturn]] void throwOsError(DWORD error, const CString& name) {
  AfxThrowFileException(CFileException::OsErrorToException(static_cast<LONG>(error)),
                        static_cast<LONG>(error), name);
}

}  // namespace

CFile::CFile() : m_hFile(hFileNull) {}

// Takes ownership: the destructor closes the handle unless Close or Abort did so before.
CFile::CFile(HANDLE file) : m_hFile(file) {}

CFile::CFile(LPCSTR fileName, UINT openFlags) : m_hFile(hFileNull) {
  CFileException error;
  if (!Open(fileName, openFlags, &error))
    AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

// Inside a destructor the virtual call reaches CFile's own Abort, which cannot throw the way Close
// can.
CFile::~CFile() {
  if (m_hFile != hFileNull) Abort();
}

// A file still open is closed first, even when the new open then fails. The name is stored before
// anything can go wrong, so that each error can carry it; on failure the handle stays hFileNull.
BOOL CFile::Open(LPCSTR fileName, UINT openFlags, CFileException* error) {
  if (m_hFile != hFileNull) Abort();
  m_strFileName = fileName != nullptr ? fileName : "";
  DWORD access = 0;
  // The access mode is the low two bits. The value 3, which is modeWrite | modeReadWrite, names no
  // mode and is refused.
  switch (openFlags & 3) {
    case modeRead:
      access = GENERIC_READ;
      break;
    case modeWrite:
      access = GENERIC_WRITE;
      break;
    case modeReadWrite:
      access = GENERIC_READ | GENERIC_WRITE;
      break;
    default:
      if (error != nullptr)
        *error = CFileException(CFileException::genericException, -1, m_strFileName);
      return FALSE;
  }
  DWORD share = 0;
  // The flags say what others are denied, the system wants what they are allowed: shareDenyWrite
  // therefore becomes FILE_SHARE_READ. A value outside the list keeps 0, no sharing.
  switch (openFlags & 0x70) {
    case shareCompat:
    case shareExclusive:
      share = 0;
      break;
    case shareDenyWrite:
      share = FILE_SHARE_READ;
      break;
    case shareDenyRead:
      share = FILE_SHARE_WRITE;
      break;
    case shareDenyNone:
      share = FILE_SHARE_READ | FILE_SHARE_WRITE;
      break;
    default:
      break;
  }
  DWORD creation = OPEN_EXISTING;
  // modeNoTruncate counts only together with modeCreate: the pair keeps the contents of an
  // existing file, modeCreate alone empties it.
  if ((openFlags & modeCreate) != 0)
    creation = (openFlags & modeNoTruncate) != 0 ? OPEN_ALWAYS : CREATE_ALWAYS;
  HANDLE h =
      CreateFileA(fileName, access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD os = GetLastError();
    if (error != nullptr)
      *error = CFileException(CFileException::OsErrorToException(static_cast<LONG>(os)),
                              static_cast<LONG>(os), m_strFileName);
    return FALSE;
  }
  m_hFile = h;
  return TRUE;
}

void CFile::throwLastError() const {
  throwOsError(GetLastError(), m_strFileName);
}

UINT CFile::Read(void* buffer, UINT count) {
  if (count == 0) return 0;
  DWORD done = 0;
  if (!ReadFile(m_hFile, buffer, count, &done, nullptr)) throwLastError();
  return done;
}

void CFile::Write(const void* buffer, UINT count) {
  if (count == 0) return;
  DWORD done = 0;
  if (!WriteFile(m_hFile, buffer, count, &done, nullptr)) throwLastError();
  // A write that succeeds but stores fewer bytes than asked is reported as a full disk.
  if (done < count)
    AfxThrowFileException(CFileException::diskFull, static_cast<LONG>(ERROR_DISK_FULL),
                          m_strFileName);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  LONG high = static_cast<LONG>(offset >> 32);
  // 0xFFFFFFFF is both the failure result and a possible low half of a position, so only the last
  // error tells them apart. It is cleared first, or an older error would make a good seek look
  // failed.
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(m_hFile, static_cast<LONG>(offset & 0xFFFFFFFF), &high, from);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
    DWORD os = GetLastError();
    AfxThrowFileException(os == ERROR_NEGATIVE_SEEK
                              ? CFileException::badSeek
                              : CFileException::OsErrorToException(static_cast<LONG>(os)),
                          static_cast<LONG>(os), m_strFileName);
  }
  // Joins the halves: high 1 and low 5 give 0x100000005. The cast to DWORD keeps the high half
  // from being sign-extended.
  return (static_cast<ULONGLONG>(static_cast<DWORD>(high)) << 32) | low;
}

ULONGLONG CFile::GetPosition() const {
  LONG high = 0;
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(m_hFile, 0, &high, FILE_CURRENT);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) throwLastError();
  return (static_cast<ULONGLONG>(static_cast<DWORD>(high)) << 32) | low;
}

ULONGLONG CFile::GetLength() const {
  DWORD high = 0;
  SetLastError(NO_ERROR);
  DWORD low = GetFileSize(m_hFile, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) throwLastError();
  return (static_cast<ULONGLONG>(high) << 32) | low;
}

// Leaves the position at the new end. Seek is virtual, so a CStdioFile also drops its read buffer
// here.
void CFile::SetLength(ULONGLONG length) {
  const_cast<CFile*>(this)->Seek(static_cast<LONGLONG>(length), begin);
  if (!SetEndOfFile(m_hFile)) throwLastError();
}

void CFile::Flush() {
  if (m_hFile != hFileNull && !FlushFileBuffers(m_hFile)) throwLastError();
}

void CFile::Close() {
  if (m_hFile == hFileNull) return;
  HANDLE h = m_hFile;
  // Cleared before the handle is closed, so that after a throw the destructor does not close it a
  // second time.
  m_hFile = hFileNull;
  if (!CloseHandle(h)) throwLastError();
}

void CFile::Abort() {
  if (m_hFile != hFileNull) CloseHandle(m_hFile);
  m_hFile = hFileNull;
}

CString CFile::GetFileName() const {
  // The later of the two separators wins. With neither, both searches give -1 and Mid(0) is the
  // whole name.
  int slash = std::max(m_strFileName.ReverseFind('\\'), m_strFileName.ReverseFind('/'));
  return m_strFileName.Mid(slash + 1);
}

void CFile::Rename(LPCSTR oldName, LPCSTR newName) {
  if (!MoveFileA(oldName, newName)) throwOsError(GetLastError(), oldName);
}

void CFile::Remove(LPCSTR fileName) {
  if (!DeleteFileA(fileName)) throwOsError(GetLastError(), fileName);
}

// ---- CStdioFile --------------------------------------------------------------------------------

CStdioFile::CStdioFile(LPCSTR fileName, UINT openFlags) {
  // CFile's opening constructor would run CFile::Open, since virtual calls do not reach a derived
  // class during base construction; hence the default base and this call.
  CFileException error;
  if (!Open(fileName, openFlags, &error))
    AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

BOOL CStdioFile::Open(LPCSTR fileName, UINT openFlags, CFileException* error) {
  buffer_.clear();
  next_ = 0;
  text_ = (openFlags & typeBinary) == 0;
  // The text and binary flags matter only to this class and are taken out before CFile sees them.
  return CFile::Open(fileName, openFlags & ~(typeText | typeBinary), error);
}

// Called only when the buffer is used up, as it overwrites it. The buffer shrinks to the bytes
// really read, so next_ == buffer_.size() means nothing is left.
bool CStdioFile::fill() {
  buffer_.resize(4096);
  UINT n = CFile::Read(buffer_.data(), static_cast<UINT>(buffer_.size()));
  buffer_.resize(n);
  next_ = 0;
  return n > 0;
}

// The next byte of the file as the program sees it (a carriage return before a line feed is
// dropped in text mode), or -1 at the end.
int CStdioFile::takeByte() {
  if (next_ >= buffer_.size() && !fill()) return -1;
  char c = buffer_[next_++];
  if (text_ && c == '\r') {
    // The carriage return may be the last byte of the buffer, so the next block is read to see
    // what follows. At the end of the file it stands for itself.
    if (next_ >= buffer_.size() && !fill()) return '\r';
    if (buffer_[next_] == '\n') {
      ++next_;
      return '\n';
    }
  }
  // Through unsigned char, byte 0xFF comes back as 255 and is not taken for the end mark -1.
  return static_cast<unsigned char>(c);
}

UINT CStdioFile::Read(void* buffer, UINT count) {
  auto* out = static_cast<char*>(buffer);
  UINT done = 0;
  while (done < count) {
    int c = takeByte();
    if (c < 0) break;
    out[done++] = static_cast<char>(c);
  }
  return done;
}

void CStdioFile::Write(const void* buffer, UINT count) {
  // Unread bytes of the read buffer: the file position is where the program thinks it is.
  if (next_ < buffer_.size()) CFile::Seek(-static_cast<LONGLONG>(buffer_.size() - next_), current);
  buffer_.clear();
  next_ = 0;
  if (!text_) {
    CFile::Write(buffer, count);
    return;
  }
  std::string out;
  const auto* in = static_cast<const char*>(buffer);
  for (UINT i = 0; i < count; ++i) {
    // "a\nb" goes out as four bytes, with a carriage return before the line feed.
    if (in[i] == '\n') out += '\r';
    out += in[i];
  }
  CFile::Write(out.data(), static_cast<UINT>(out.size()));
}

ULONGLONG CStdioFile::Seek(LONGLONG offset, UINT from) {
  // The system's position is past the unread bytes. With 4096 read and 100 taken, Seek(10,
  // current) becomes -3986 from 4096, which is 110.
  if (from == current) offset -= static_cast<LONGLONG>(buffer_.size() - next_);
  buffer_.clear();
  next_ = 0;
  return CFile::Seek(offset, from);
}

ULONGLONG CStdioFile::GetPosition() const {
  return CFile::GetPosition() - (buffer_.size() - next_);
}

void CStdioFile::Close() {
  buffer_.clear();
  next_ = 0;
  CFile::Close();
}

void CStdioFile::Abort() {
  buffer_.clear();
  next_ = 0;
  CFile::Abort();
}

BOOL CStdioFile::ReadString(CString& line) {
  std::string text;
  int c = takeByte();
  // Only a read that finds no byte at all is the end: a blank line gives TRUE with an empty text,
  // and a last line without a line feed is still returned.
  if (c < 0) {
    line.Empty();
    return FALSE;
  }
  while (c >= 0 && c != '\n') {
    text += static_cast<char>(c);
    c = takeByte();
  }
  line = CString(text);
  return TRUE;
}

LPSTR CStdioFile::ReadString(LPSTR buffer, UINT max) {
  if (buffer == nullptr || max == 0) return nullptr;
  UINT n = 0;
  // Keeps one place for the terminator. A longer line comes in pieces: "hello\n" with max 4 gives
  // "hel", then "lo\n".
  while (n + 1 < max) {
    int c = takeByte();
    if (c < 0) break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  return n == 0 ? nullptr : buffer;
}

void CStdioFile::WriteString(LPCSTR text) {
  if (text == nullptr) AfxThrowInvalidArgException();
  Write(text, static_cast<UINT>(std::strlen(text)));
}

// ---- CMemFile ----------------------------------------------------------------------------------

CMemFile::CMemFile(UINT) {}

CMemFile::CMemFile(const BYTE* data, UINT size, UINT) : data_(data, data + size) {}

BOOL CMemFile::Open(LPCSTR, UINT, CFileException* error) {
  if (error != nullptr) *error = CFileException(CFileException::genericException);
  return FALSE;
}

UINT CMemFile::Read(void* buffer, UINT count) {
  // The position may lie past the end after a Seek; such a read gives 0 bytes, and the test keeps
  // the subtraction from wrapping.
  std::size_t n =
      position_ < data_.size() ? std::min<std::size_t>(count, data_.size() - position_) : 0;
  if (n > 0) std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return static_cast<UINT>(n);
}

void CMemFile::Write(const void* buffer, UINT count) {
  // Writing past the end fills the gap with zeros: size 3, position 5 and 2 bytes make size 7,
  // with bytes 3 and 4 zero.
  if (position_ + count > data_.size()) data_.resize(position_ + count);
  if (count > 0) std::memcpy(data_.data() + position_, buffer, count);
  position_ += count;
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from) {
  LONGLONG base = from == begin     ? 0
                  : from == current ? static_cast<LONGLONG>(position_)
                                    : static_cast<LONGLONG>(data_.size());
  if (base + offset < 0)
    AfxThrowFileException(CFileException::badSeek, static_cast<LONG>(ERROR_NEGATIVE_SEEK));
  position_ = static_cast<std::size_t>(base + offset);
  return position_;
}

void CMemFile::SetLength(ULONGLONG length) {
  data_.resize(static_cast<std::size_t>(length));
  // Cutting the data pulls the position back to the new end; growing it leaves the position alone.
  position_ = std::min<std::size_t>(position_, data_.size());
}
