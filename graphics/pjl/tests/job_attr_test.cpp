/*
 * Checks the job attributes line byte for byte and the order in which it reaches the printer. One
 * test feeds the line builder a table of field sets and an overlong name; the other sends a line
 * through a fake device.
 */
#include <gtest/gtest.h>

#include <string>

#include "graphics/output/tests/fake_device.h"
#include "graphics/output/writer.h"
#include "graphics/pjl/pjl_job_attr.h"

namespace pallux::render {
namespace {

using testing::FakeDevice;

TEST(PjlJobAttrLine, FieldsEscapedByteExact) {
  struct Case {
    const char* name;
    JobAttrFields fields;
    std::string line;
  };
  // Starts from default fields, so a case sets just the ones it is about.
  auto fields = [](auto&& edit) {
    JobAttrFields f;
    edit(f);
    return f;
  };
  const Case cases[] = {
      {"user, document and job number", fields([](JobAttrFields& f) {
         f.userName = "alice";
         f.documentName = "Report";
         f.jobNumber = 42;
       }),
       "@PJL SET JOBATTR=\"alice=00Report=00 =00Job#42=00\"\n"},
      {"quote in the document name", fields([](JobAttrFields& f) {
         f.userName = "bob";
         // An equals sign begins an escape, so one in the text has to be escaped itself, as =3D.
         f.documentName = "say \"hi\"=x";
       }),
       "@PJL SET JOBATTR=\"bob=00say =22hi=22=3Dx=00 =00Job#0=00\"\n"},
      {"no user and no owner", fields([](JobAttrFields&) {}),
       "@PJL SET JOBATTR=\"=00 =00 =00Job#0=00\"\n"},
      {"owner stands in for the user and appears for a watched printer",
       fields([](JobAttrFields& f) {
         f.ownerName = "carol";
         f.jobIdMode = 2;
         f.snmpWatched = true;
         f.jobNumber = 7;
       }),
       "@PJL SET JOBATTR=\"carol=00 =00carol=00Job#7=00\"\n"},
      {"owner not shown without SNMP", fields([](JobAttrFields& f) {
         f.ownerName = "carol";
         f.jobIdMode = 2;
       }),
       "@PJL SET JOBATTR=\"carol=00 =00 =00Job#0=00\"\n"},
      {"accounting fields", fields([](JobAttrFields& f) {
         f.userName = "u";
         f.accountingSlip = true;
         f.computerName = "HOST1";
         // account1 stays unset and has to appear as a blank, so that dept keeps its place as the
         // last field.
         f.account2 = "dept";
       }),
       "@PJL SET JOBATTR=\"u=00 =00 =00Job#0=00HOST1=00 =00dept=00\"\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(PjlJobAttrLine(c.fields), c.line) << c.name;

  // A very long document name is cut so that the fields fit in 1536 characters.
  JobAttrFields longName;
  // A quote escapes to three characters and the empty user field gives =00, so 512 whole escapes
  // fill the 1536 characters; the 2 added below is the closing quote and the line feed.
  longName.documentName = std::string(2000, '"');
  const std::string line = PjlJobAttrLine(longName);
  EXPECT_EQ(line.size(), std::string("@PJL SET JOBATTR=\"").size() + 1536 - 1536 % 3 + 2);
}

TEST(PjlWriteJobAttr, IntoTheSlotAfterWhatIsBuffered) {
  FakeDevice dev;
  dev.attrs.userName = "u";
  // This line comes out first only if PjlWriteJobAttr flushes before its slot write.
  OutWrite(dev, kOutText, 0, "@PJL JOB\n");
  ASSERT_EQ(PjlWriteJobAttr(dev), 1);
  EXPECT_EQ(dev.printer, "@PJL JOB\n@PJL SET JOBATTR=\"u=00 =00 =00Job#0=00\"\n");
}

}  // namespace
}  // namespace pallux::render
