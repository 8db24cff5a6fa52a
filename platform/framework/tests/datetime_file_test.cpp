// Time formatting and arithmetic as the framework defines them, and files: open flags and
// share modes, the causes of failures, and text files with carriage returns on disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/wallclock.h"
#include "platform/framework/datetime.h"
#include "platform/framework/file.h"
#include "platform/fs/path.h"
#include "tests/support/temp_root.h"

namespace {

// Runs a test with TZ set to UTC, so that local times are the same on every machine. The tzset
// calls make the C library take up the changed variable.
class InZone : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // The text is copied because the pointer from getenv may not survive the setenv below.
    saved_ = tz != nullptr ? tz : "";
    had_ = tz != nullptr;
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }
  void TearDown() override {
    if (had_)
      ::setenv("TZ", saved_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  std::string saved_;
  // Tells an unset TZ from an empty one, as both leave saved_ empty. TearDown has to remove the
  // variable in the first case and restore it in the second.
  bool had_ = false;
};

// 2026-12-17 10:39:40 UTC, a Thursday; 2007-03-04 09:05:06, a Sunday.
constexpr LONGLONG kThursday = 1797503980;
constexpr LONGLONG kSunday = 1172999106;

TEST_F(InZone, FormatCodes) {
  struct Case {
    LONGLONG time;
    const char* format;
    const char* expected;
  };
  // '#' drops leading zeros from numbers and picks the long form of %c and %x. 4 March is day 31 +
  // 28 + 4 = 63. The last two cases move the hour across noon and midnight: 13:39 shows as 01 PM,
  // and 00:00 as 12:00 AM.
  const Case cases[] = {
      {kThursday, "%A, %I:%M:%S %p", "Thursday, 10:39:40 AM"},
      {kThursday, "%H:%M:%S -- %d.%m.%Y", "10:39:40 -- 17.12.2026"},
      {kSunday, "%a %b %#d %#H:%M", "Sun Mar 4 9:05"},
      {kSunday, "%c", "03/04/07 09:05:06"},
      {kSunday, "%#c", "Sunday, March 4, 2007 09:05:06"},
      {kSunday, "%x|%X|%#x", "03/04/07|09:05:06|Sunday, March 4, 2007"},
      {kSunday, "%j %U %W %w %y %B %%", "063 09 09 0 07 March %"},
      {kThursday + 3 * 3600, "%I %p", "01 PM"},
      {kThursday - 10 * 3600 - 39 * 60, "%I:%M %p", "12:00 AM"},
  };
  for (const auto& c : cases) EXPECT_EQ(CTime(c.time).Format(c.format), c.expected) << c.format;
  EXPECT_EQ(CTime(kSunday).FormatGmt("%H"), "09");
  CTime t(kSunday);
  // An unknown format code is an invalid argument. The handler deletes the framework's exception
  // and throws an int in its place.
  EXPECT_THROW(
      {
        try {
          (void)t.Format("%Q");
        } catch (CInvalidArgException* e) {
          e->Delete();
          throw 1;
        }
      },
      int);
}

TEST_F(InZone, FieldsArithmeticSpansAndTheWallClock) {
  CTime t(2007, 3, 4, 9, 5, 6);
  EXPECT_EQ(t.GetTime(), kSunday);
  // Days of the week count from 1 for Sunday.
  EXPECT_EQ(t.GetDayOfWeek(), 1);
  EXPECT_EQ(t.GetYear(), 2007);
  CTimeSpan span(1, 2, 3, 4);
  // 86400 + 7200 + 180 + 4.
  EXPECT_EQ(span.GetTotalSeconds(), 93784);
  EXPECT_EQ((t + span).Format("%d %H:%M:%S"), "05 11:08:10");
  EXPECT_EQ((t + span) - t, span);
  EXPECT_EQ(span.Format("%D days %H:%M:%S %%"), "1 days 02:03:04 %");
  // Division cuts toward zero, so -61 seconds are -1 minute and not -2.
  EXPECT_EQ(CTimeSpan(-61).GetMinutes(), -1);
  EXPECT_LT(t, t + CTimeSpan(1));

  pallux::base::FixedWallClock fixed(kThursday);
  // The clock is a local object held by pointer, so it must be unset again before the test
  // returns.
  pallux::base::setWallClock(&fixed);
  EXPECT_EQ(CTime::GetCurrentTime().GetTime(), kThursday);
  fixed.advanceSeconds(60);
  EXPECT_EQ(CTime::GetCurrentTime() - CTime(kThursday), CTimeSpan(60));
  pallux::base::setWallClock(nullptr);

  struct Bad {
    int y, mo, d, h, mi, s;
  };
  // Each row breaks a single field and keeps the others valid, so the exception can be put down to
  // that field.
  const Bad bad[] = {{1899, 1, 1, 0, 0, 0},
                     {2000, 13, 1, 0, 0, 0},
                     {2000, 1, 0, 0, 0, 0},
                     {2000, 1, 1, 24, 0, 0},
                     {2000, 1, 1, 0, 60, 0}};
  for (const auto& b : bad) {
    bool thrown = false;
    try {
      CTime(b.y, b.mo, b.d, b.h, b.mi, b.s);
    } catch (CInvalidArgException* e) {
      e->Delete();
      thrown = true;
    }
    EXPECT_TRUE(thrown) << b.y << "-" << b.mo << "-" << b.d << " " << b.h << ":" << b.mi;
  }
}

class Files : public ::testing::Test {
 protected:
  // Reads the file with the standard library in binary mode, past the framework's own file
  // classes, so that carriage returns show as they are on disk. A file that cannot be opened gives
  // an empty string.
  std::string disk(const char* windowsPath) {
    std::ifstream in(pallux::fs::toNative(windowsPath), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  pallux::testing::TempRoot root_;
};

TEST_F(Files, OpenFailuresCarryTheCause) {
  // Stays open during the table below, because its exclusive share mode causes the sharing
  // violation there.
  CFile held;
  ASSERT_TRUE(
      held.Open("C:\\held.dat", CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive));
  struct Case {
    const char* path;
    UINT flags;
    int cause;
  };
  const Case cases[] = {
      {"C:\\missing.dat", CFile::modeRead, CFileException::fileNotFound},
      {"C:\\no\\such\\folder\\x.dat", CFile::modeCreate | CFile::modeWrite,
       CFileException::badPath},
      {"C:\\held.dat", CFile::modeRead | CFile::shareDenyNone, CFileException::sharingViolation},
  };
  for (const auto& c : cases) {
    CFile f;
    // Open fills in the caller's exception object and returns false instead of throwing. This one
    // lives on the stack, so it needs no Delete.
    CFileException e;
    EXPECT_FALSE(f.Open(c.path, c.flags, &e)) << c.path;
    EXPECT_EQ(e.m_cause, c.cause) << c.path;
    EXPECT_STREQ(e.m_strFileName, c.path);
    EXPECT_NE(e.m_lOsError, 0);
  }
  // The constructor throws the same.
  int cause = -1;
  try {
    CFile f("C:\\missing.dat", CFile::modeRead);
  } catch (CFileException* e) {
    cause = e->m_cause;
    e->Delete();
  }
  EXPECT_EQ(cause, CFileException::fileNotFound);
  // The opens below would fail while the exclusive handle exists.
  held.Close();
  // Share modes let compatible opens through.
  CFile reader1("C:\\held.dat", CFile::modeRead | CFile::shareDenyWrite);
  CFile reader2("C:\\held.dat", CFile::modeRead | CFile::shareDenyWrite);
  CFile writer;
  CFileException e;
  // The writer itself denies nothing. It fails because the readers that are already open deny
  // writing.
  EXPECT_FALSE(writer.Open("C:\\held.dat", CFile::modeWrite | CFile::shareDenyNone, &e));
  EXPECT_EQ(e.m_cause, CFileException::sharingViolation);

  // Reset because the same cause is expected again, and the old value would hide a Remove that
  // does not throw.
  cause = -1;
  try {
    CFile::Remove("C:\\missing.dat");
  } catch (CFileException* e) {
    cause = e->m_cause;
    e->Delete();
  }
  EXPECT_EQ(cause, CFileException::fileNotFound);
}

TEST_F(Files, CreateTruncatesUnlessNoTruncateAndSeeksWork) {
  {
    CFile f("C:\\a.bin", CFile::modeCreate | CFile::modeWrite);
    f.Write("0123456789", 10);
  }
  {
    CFile f("C:\\a.bin", CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
    EXPECT_EQ(f.GetLength(), 10u);
    EXPECT_EQ(f.Seek(-3, CFile::end), 7u);
    char buf[4] = {};
    // Three bytes are left after position 7. The fourth byte of the buffer stays zero and ends the
    // string for the comparison.
    EXPECT_EQ(f.Read(buf, 4), 3u);
    EXPECT_STREQ(buf, "789");
    // Cuts the file down to "0123", which the check on disk confirms once the scope has closed the
    // file.
    f.SetLength(4);
    int cause = -1;
    try {
      // A position before the start of the file is an error and is not brought up to 0.
      f.Seek(-1, CFile::begin);
    } catch (CFileException* e) {
      cause = e->m_cause;
      e->Delete();
    }
    EXPECT_EQ(cause, CFileException::badSeek);
  }
  EXPECT_EQ(disk("C:\\a.bin"), "0123");
  // Without modeNoTruncate the same open empties the existing file.
  CFile f("C:\\a.bin", CFile::modeCreate | CFile::modeWrite);
  EXPECT_EQ(f.GetLength(), 0u);
  EXPECT_EQ(f.GetFileName(), "a.bin");
}

TEST_F(Files, TextModeWritesCarriageReturnsAndReadsLines) {
  {
    CStdioFile f("C:\\doc.wjq", CFile::modeCreate | CFile::modeWrite | CFile::typeText);
    f.WriteString("5\n0\n");
    // Split so that the escape \x75 does not take in the digit 1 that follows it.
    f.WriteString(
        "\x83\x5E\x83\x75"
        "1\n");  // タブ1 in Shift-JIS
    f.WriteString("last");
  }
  EXPECT_EQ(disk("C:\\doc.wjq"),
            "5\r\n0\r\n\x83\x5E\x83\x75"
            "1\r\nlast");
  // Reading drops the line ends, and the last line is returned although none follows it.
  CStdioFile f("C:\\doc.wjq", CFile::modeRead | CFile::typeText);
  std::vector<std::string> lines;
  CString line;
  while (f.ReadString(line)) lines.push_back(line.str());
  EXPECT_EQ(lines, (std::vector<std::string>{"5", "0",
                                             "\x83\x5E\x83\x75"
                                             "1",
                                             "last"}));
  EXPECT_FALSE(f.ReadString(line));
  f.SeekToBegin();
  char buffer[8];
  // The overload that fills a character buffer keeps the newline, unlike the CString one.
  EXPECT_STREQ(f.ReadString(buffer, sizeof buffer), "5\n");
  // One line feed in memory is two bytes on disk, and positions count the bytes on disk.
  EXPECT_EQ(f.GetPosition(), 3u);  // past "5\r\n" on disk

  // Binary mode leaves the bytes alone; an empty line is a line.
  {
    CStdioFile b("C:\\bin.txt", CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    b.WriteString("a\n\nb\r\n");
  }
  EXPECT_EQ(disk("C:\\bin.txt"), "a\n\nb\r\n");
  CStdioFile b("C:\\bin.txt", CFile::modeRead | CFile::typeBinary);
  lines.clear();
  while (b.ReadString(line)) lines.push_back(line.str());
  // Only the line feed ends a line in binary mode, so the carriage return stays in "b\r".
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "", "b\r"}));
}

}  // namespace
