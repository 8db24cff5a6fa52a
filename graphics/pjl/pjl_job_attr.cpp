/*
 * Packs a job's attributes into zero-terminated fields, escapes them as one block and puts the
 * result in quotes on a PJL line. The line goes straight to the channel's slot, so what is
 * buffered has to be flushed first.
 */
#include "graphics/pjl/pjl_job_attr.h"

#include "graphics/output/encoders.h"
#include "graphics/output/format.h"
#include "graphics/output/slots.h"
#include "graphics/output/writer.h"

namespace pallux::render {
namespace {

// The room of the escaped fields.
constexpr int kJobAttrRoom = 1536;

}  // namespace

std::string PjlJobAttrLine(const JobAttrFields& fields) {
  auto orSpace = [](const std::string& text) { return text.empty() ? std::string(" ") : text; };
  std::string raw;
  auto field = [&raw](const std::string& text) {
    raw += text;
    // The terminator is part of the data: it is escaped with the text and ends the field as =00.
    raw += '\0';
  };
  // With neither name set this field stays empty, whereas an empty document name becomes a blank.
  field(fields.userName.empty() ? fields.ownerName : fields.userName);
  field(orSpace(fields.documentName));
  field(fields.jobIdMode == 2 && fields.snmpWatched ? fields.ownerName : std::string(" "));
  char job[32];
  FmtStringN(job, sizeof job, "Job#%l", static_cast<LONG>(fields.jobNumber));
  field(job);
  if (fields.accountingSlip) {
    field(orSpace(fields.computerName));
    field(orSpace(fields.account1));
    field(orSpace(fields.account2));
  }
  char escaped[kJobAttrRoom];
  const int n = PjlEscapeAttr(raw.data(), static_cast<int>(raw.size()), escaped, kJobAttrRoom);
  std::string line = "@PJL SET JOBATTR=\"";
  line.append(escaped, static_cast<std::size_t>(n));
  line += "\"\n";
  return line;
}

int PjlWriteJobAttr(OutputDevice& dev) {
  if (!SpoolFlush(dev)) return 0;
  const std::string line = PjlJobAttrLine(dev.JobAttributes());
  DWORD written = 0;
  // Channels count from 1, slots from 0.
  const int slot = static_cast<int>(dev.Output().channel) - 1;
  return SpoolSlotWrite(dev, slot, line.data(), static_cast<DWORD>(line.size()), &written);
}

}  // namespace pallux::render
