// The request record is shared with separately built programs: its bytes must sit where the
// record's layout says, little-endian.
#include <gtest/gtest.h>

#include <cstring>

#include "snmp/snmpstat.h"

namespace {

// Builds the value lowest byte first, so the result does not depend on the host's byte order: 44
// 33 22 11 gives 0x11223344. The top byte is made unsigned before the shift because 0x80 or more
// would otherwise reach the sign bit of int.
std::uint32_t at32(const unsigned char* bytes, std::size_t offset) {
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}
std::uint16_t at16(const unsigned char* bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

TEST(RecordLayout, FieldsLandAtTheirOffsetsLittleEndian) {
  PxcMibReq record{};
  record.session = 0x11223344;
  record.trapSession = 0x55667788;
  record.instance = 0x01020304;
  record.window = 0x0A0B0C0D;
  std::strcpy(record.community, "zorbit");
  record.message = 0x1401;
  record.state = 6;
  record.pending = 0xCAFEF00D;
  record.trapReport.trapType = 3;
  record.trapReport.alertIndex = 7;
  record.trapReport.alertLocation = 8100;
  std::strcpy(record.trapReport.sourceAddress, "10.1.2.3");
  record.trapReport.pagesPrinted = 0x00ABCDEF;
  record.writeFlag = 1;

  unsigned char bytes[sizeof record];
  std::memcpy(bytes, &record, sizeof record);
  // The record is packed: pending is 32 bits wide yet starts at 54, which is no multiple of 4.
  EXPECT_EQ(sizeof bytes, 1223u);
  EXPECT_EQ(at32(bytes, 0), 0x11223344u);
  EXPECT_EQ(at32(bytes, 4), 0x55667788u);
  EXPECT_EQ(at32(bytes, 8), 0x01020304u);
  EXPECT_EQ(at32(bytes, 12), 0x0A0B0C0Du);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 16), "zorbit");
  EXPECT_EQ(at16(bytes, 48), 0x1401);
  EXPECT_EQ(at16(bytes, 50), 6);
  // Not set above, so it reads as the zero that record{} left.
  EXPECT_EQ(at16(bytes, 52), 0);
  EXPECT_EQ(at32(bytes, 54), 0xCAFEF00Du);
  // trapReport begins at 58 and the offsets added to that are its own. pagesPrinted ends at 58 +
  // 1157 + 4 = 1219, where writeFlag follows without a gap.
  EXPECT_EQ(at16(bytes, 58), 3);
  EXPECT_EQ(at32(bytes, 58 + 2), 7u);
  EXPECT_EQ(at32(bytes, 58 + 18), 8100u);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 58 + 278), "10.1.2.3");
  EXPECT_EQ(at32(bytes, 58 + 1157), 0x00ABCDEFu);
  EXPECT_EQ(at16(bytes, 1219), 1);
  EXPECT_EQ(at16(bytes, 1221), 0);
}

}  // namespace
