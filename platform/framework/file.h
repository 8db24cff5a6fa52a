// Files of the framework: CFile over the platform's file handles (share modes and all), the
// text file CStdioFile (lines; line feeds are carriage return and line feed on disk in text
// mode), and the memory file CMemFile. Failures throw CFileException* with the cause of the
// system error, the system error itself and the file's name.
#pragma once

#include <vector>

#include "platform/framework/cstring.h"
#include "platform/framework/object.h"

class PALLUX_API CFile : public CObject {
  DECLARE_DYNAMIC(CFile)
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

  CFile();
  explicit CFile(HANDLE file);
  // Throws CFileException* when the file cannot be opened.
  CFile(LPCSTR fileName, UINT openFlags);
  ~CFile() override;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // FALSE on failure; the cause goes into *error when given.
  virtual BOOL Open(LPCSTR fileName, UINT openFlags, CFileException* error = nullptr);
  // Bytes read (fewer at the end of the file).
  virtual UINT Read(void* buffer, UINT count);
  virtual void Write(const void* buffer, UINT count);
  virtual ULONGLONG Seek(LONGLONG offset, UINT from);
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetLength() const;
  virtual void SetLength(ULONGLONG length);
  virtual ULONGLONG GetPosition() const;
  virtual void Flush();
  virtual void Close();
  // Closes without throwing.
  virtual void Abort();

  CString GetFileName() const;
  CString GetFilePath() const { return m_strFileName; }
  static void Rename(LPCSTR oldName, LPCSTR newName);
  static void Remove(LPCSTR fileName);

  HANDLE m_hFile;
  static const HANDLE hFileNull;

 protected:
  [[noreturn]] void throwLastError() const;
  CString m_strFileName;
};

class PALLUX_API CStdioFile : public CFile {
  DECLARE_DYNAMIC(CStdioFile)
 public:
  CStdioFile() = default;
  CStdioFile(LPCSTR fileName, UINT openFlags);
  // Text mode unless typeBinary is given.
  BOOL Open(LPCSTR fileName, UINT openFlags, CFileException* error = nullptr) override;
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  ULONGLONG Seek(LONGLONG offset, UINT from) override;
  ULONGLONG GetPosition() const override;
  void Close() override;
  void Abort() override;

  // The next line without its line feed; FALSE at the end of the file.
  BOOL ReadString(CString& line);
  // At most max - 1 characters up to and with the line feed; null at the end of the file.
  LPSTR ReadString(LPSTR buffer, UINT max);
  void WriteString(LPCSTR text);

 private:
  bool fill();
  int takeByte();
  bool text_ = true;
  std::vector<char> buffer_;
  std::size_t next_ = 0;
};

class PALLUX_API CMemFile : public CFile {
  DECLARE_DYNAMIC(CMemFile)
 public:
  explicit CMemFile(UINT growBytes = 1024);
  // A file holding a copy of the bytes, positioned at the start.
  CMemFile(const BYTE* data, UINT size, UINT growBytes = 0);
  BOOL Open(LPCSTR, UINT, CFileException* error = nullptr) override;
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  ULONGLONG Seek(LONGLONG offset, UINT from) override;
  ULONGLONG GetLength() const override { return data_.size(); }
  void SetLength(ULONGLONG length) override;
  ULONGLONG GetPosition() const override { return position_; }
  void Flush() override {}
  void Close() override {}
  void Abort() override {}
  // The file's bytes.
  const std::vector<BYTE>& Data() const { return data_; }

 private:
  std::vector<BYTE> data_;
  std::size_t position_ = 0;
};
