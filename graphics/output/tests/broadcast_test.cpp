#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fake_device.h"
#include "graphics/output/broadcast.h"
#include "graphics/output/slots.h"
#include "graphics/output/writer.h"
#include "platform/fs/path.h"
#include "platform/spooler/winspool.h"
#include "tests/support/temp_root.h"

namespace pallux::render {
namespace {

using testing::FakeDevice;

// Texts joined as the recipient block carries them, each with its terminator.
std::string block(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) {
    out += t;
    out += '\0';
  }
  return out;
}

std::vector<std::string> recipient(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::vector<std::string> texts = {"Begin_object", "Fields_number", std::to_string(fields.size())};
  for (const auto& [key, value] : fields) {
    texts.push_back(key);
    texts.push_back(value);
  }
  return texts;
}

std::vector<std::string> concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const auto kTcp = recipient({{"Connection Type", "TCP/IP"},
                             {"URL/IP Address", "10.0.0.5"},
                             {"Port Number", "9100"},
                             {"Default No. of Copies", "2"}});
const auto kLpd = recipient({{"Connection Type", "LPD"},
                             {"URL/IP Address", "lpdhost"},
                             {"Port Number", "515"},
                             {"LPD Queue Name", "raw"},
                             {"Default No. of Copies", "1"}});
const auto kIpp = recipient({{"Connection Type", "IPP"},
                             {"URL/IP Address", "http://ipphost/printers/office"},
                             {"Port Number", "631"},
                             {"Comment", "ignored"}});

int parse(FakeDevice& dev, const std::string& data) {
  return SpoolParseRecipients(dev, data.data(), static_cast<int>(data.size()));
}

TEST(RecipientBlock, ParsesGoodAndBadBlocks) {
  struct Case {
    const char* name;
    std::string data;
    int count;
  };
  const std::string three = block(concat({{"Recip_number", "3"}, kTcp, kLpd, kIpp}));
  const Case cases[] = {
      {"three recipients", three, 3},
      {"first text is not the count", block(concat({{"Recip_count", "1"}, kTcp})), 0},
      {"count of zero", block(concat({{"Recip_number", "0"}, kTcp})), 0},
      {"count not a number", block(concat({{"Recip_number", "x"}, kTcp})), 0},
      {"fewer recipients than counted", block(concat({{"Recip_number", "5"}, kTcp, kLpd})), 2},
      {"missing Begin_object", block(concat({{"Recip_number", "2"}, kTcp, {"Fields_number"}})), 1},
      {"cut inside a recipient", three.substr(0, three.size() - 4), 2},
      {"last text unterminated", three.substr(0, three.size() - 1), 2},
      {"empty block", std::string(), 0},
      {"line feed in an address",
       block(concat({{"Recip_number", "2"},
                     recipient({{"Connection Type", "TCP/IP"}, {"URL/IP Address", "a\nX-Evil: 1"}}),
                     kLpd})),
       1},
      {"carriage return in a queue",
       block(concat({{"Recip_number", "1"},
                     recipient({{"Connection Type", "LPD"}, {"LPD Queue Name", "q\r"}})})),
       0},
      {"line break in an ignored key's value",
       block(concat({{"Recip_number", "1"}, recipient({{"Note", "a\nb"}})})), 1},
  };
  for (const Case& c : cases) {
    FakeDevice dev;
    EXPECT_EQ(parse(dev, c.data), c.count) << c.name;
    EXPECT_EQ(dev.Output().recipientCount, static_cast<DWORD>(c.count)) << c.name;
    EXPECT_TRUE(dev.Output().broadcast) << c.name;
    SpoolFreeRecipients(dev.Output());
  }
}

TEST(RecipientBlock, ParsedWithinTheGivenLengthOnly) {
  // The block's length ends inside the second recipient, though the bytes go on.
  const std::string data = block(concat({{"Recip_number", "2"}, kTcp, kLpd}));
  FakeDevice dev;
  const int cut = static_cast<int>(block(concat({{"Recip_number", "2"}, kTcp})).size()) + 5;
  EXPECT_EQ(SpoolParseRecipients(dev, data.data(), cut), 1);
  SpoolFreeRecipients(dev.Output());
}

TEST(RecipientBlock, FieldsAndCutValues) {
  FakeDevice dev;
  const std::string longQueue(300, 'q');
  ASSERT_EQ(parse(dev, block(concat({{"Recip_number", "2"},
                                     kLpd,
                                     recipient({{"Connection Type", "TCP/IP-long"},
                                                {"LPD Queue Name", longQueue}})}))),
            2);
  const Recipient& lpd = dev.Output().recipients[0];
  EXPECT_STREQ(lpd.connectionType, "LPD");
  EXPECT_STREQ(lpd.address, "lpdhost");
  EXPECT_EQ(lpd.port, 515u);
  EXPECT_EQ(lpd.copies, 1u);
  EXPECT_STREQ(lpd.queue, "raw");
  const Recipient& cut = dev.Output().recipients[1];
  EXPECT_STREQ(cut.connectionType, "TCP/IP-");
  EXPECT_EQ(std::string(cut.queue), longQueue.substr(0, 127));
  SpoolFreeRecipients(dev.Output());
}

TEST(SplitUrl, HostAndPath) {
  struct Case {
    const char* url;
    const char* host;
    const char* path;
    DWORD port;
  };
  const Case cases[] = {
      {"http://ipphost/printers/office", "ipphost", "/printers/office", 0},
      {"ipp://host:631/printers/q", "host", "/printers/q", 631},
      {"ipp://host:631", "host", "", 631},
      {"//host//a///b/", "host", "/a/b", 0},
      {"host/queue", "host", "/queue", 0},
      {"ipp://[fe80::1]:8631/p", "[fe80::1]", "/p", 8631},
      {"ipp://host:abc/p", "host", "/p", 0},
      {"", "", "", 0},
  };
  for (const Case& c : cases) {
    std::string host;
    std::string path;
    DWORD port = 99;
    SplitUrl(host, path, c.url, &port);
    EXPECT_EQ(host, c.host) << c.url;
    EXPECT_EQ(path, c.path) << c.url;
    EXPECT_EQ(port, c.port) << c.url;
  }
}

TEST(RecipientHeaderLine, OneLinePerConnectionType) {
  FakeDevice dev;
  ASSERT_EQ(parse(dev, block(concat({{"Recip_number", "4"},
                                     kTcp,
                                     kLpd,
                                     kIpp,
                                     recipient({{"Connection Type", "IPP"},
                                                {"URL/IP Address", "ipp://h:8631/a/b"}})}))),
            4);
  const Recipient* r = dev.Output().recipients;
  EXPECT_EQ(RecipientHeaderLine(r[0], 1234), "raw://10.0.0.5:9100;1234\r\n");
  EXPECT_EQ(RecipientHeaderLine(r[1], 1000), "lpd://lpdhost:515/raw;1000\r\n");
  EXPECT_EQ(RecipientHeaderLine(r[2], 7), "ipp://ipphost:631/printers/office;7\r\n");
  // No port field: the one written in the URL.
  EXPECT_EQ(RecipientHeaderLine(r[3], 7), "ipp://h:8631/a/b;7\r\n");
  SpoolFreeRecipients(dev.Output());
}

TEST(RecipientCopies, SplitOrDefault) {
  FakeDevice dev;
  ASSERT_EQ(parse(dev, block(concat({{"Recip_number", "3"}, kTcp, kLpd, kIpp}))), 3);
  const OutputState& out = dev.Output();
  EXPECT_EQ(RecipientCopies(out, 0, 2, true), 1u);
  EXPECT_EQ(RecipientCopies(out, 2, 2, true), 1u);
  EXPECT_EQ(RecipientCopies(out, 0, 7, true), 3u);
  EXPECT_EQ(RecipientCopies(out, 1, 7, true), 2u);
  EXPECT_EQ(RecipientCopies(out, 2, 7, true), 2u);
  EXPECT_EQ(RecipientCopies(out, 0, 7, false), 2u);
  EXPECT_EQ(RecipientCopies(out, 2, 7, false), 0u);
  SpoolFreeRecipients(dev.Output());

  ASSERT_EQ(parse(dev, block(concat({{"Recip_number", "2"}, kTcp, kLpd}))), 2);
  EXPECT_EQ(RecipientCopies(out, 0, 5, true), 3u);
  EXPECT_EQ(RecipientCopies(out, 1, 5, true), 2u);
  SpoolFreeRecipients(dev.Output());
}

class BroadcastJobTest : public ::testing::Test {
 protected:
  void SetUp() override { SpoolStartJob(dev_); }
  void TearDown() override { SpoolCloseJob(dev_); }
  void text(const char* t) { ASSERT_GT(OutWrite(dev_, kOutText, 0, t), 0); }

  pallux::testing::TempRoot root_;
  FakeDevice dev_;
};

TEST_F(BroadcastJobTest, EachRecipientGetsHeaderAndItsCopyCount) {
  ASSERT_EQ(parse(dev_, block(concat({{"Recip_number", "3"}, kTcp, kLpd, kIpp}))), 3);
  dev_.copies = 5;
  dev_.copySplit = true;
  text("HEAD@PJL SET COPIES=");
  SpoolMarkCopiesOffset(dev_);
  text("\nBODY");
  ASSERT_EQ(SpoolFlush(dev_), 1);
  EXPECT_EQ(dev_.printer, "");
  const auto jobFile = fs::toNative(dev_.Output().slots[kSlotJob].path);

  EXPECT_EQ(SpoolEndJob(dev_), 1);
  // 25 bytes of job plus one digit of copies.
  EXPECT_EQ(dev_.printer, "raw://10.0.0.5:9100;26\r\nHEAD@PJL SET COPIES=2\nBODY");
  ASSERT_EQ(dev_.documents.size(), 2u);
  EXPECT_EQ(dev_.documents[0], "lpd://lpdhost:515/raw;26\r\nHEAD@PJL SET COPIES=2\nBODY");
  EXPECT_EQ(dev_.documents[1],
            "ipp://ipphost:631/printers/office;26\r\nHEAD@PJL SET COPIES=1\nBODY");
  EXPECT_EQ(dev_.ended, 2);
  EXPECT_EQ(dev_.closed, 2);
  EXPECT_FALSE(dev_.Output().broadcast);
  EXPECT_FALSE(std::filesystem::exists(jobFile));
  EXPECT_EQ(dev_.Output().recipients, nullptr);
}

TEST_F(BroadcastJobTest, WithoutCopiesOffsetTheWholeFile) {
  ASSERT_EQ(parse(dev_, block(concat({{"Recip_number", "1"}, kLpd}))), 1);
  const std::string job(1000, 'j');
  ASSERT_EQ(OutWrite(dev_, kOutBytes, 1000, job.data()), 1000);
  ASSERT_EQ(SpoolFlush(dev_), 1);
  EXPECT_EQ(SpoolEndJob(dev_), 1);
  EXPECT_TRUE(dev_.printer == "lpd://lpdhost:515/raw;1000\r\n" + job);
}

TEST_F(BroadcastJobTest, JobLargerThanTheBufferAndOffsetFarIn) {
  ASSERT_EQ(parse(dev_, block(concat({{"Recip_number", "1"}, kTcp}))), 1);
  const std::string before(70000, 'a');
  const std::string after(9000, 'b');
  OutWrite(dev_, kOutBytes, static_cast<int>(before.size()), before.data());
  SpoolMarkCopiesOffset(dev_);
  OutWrite(dev_, kOutBytes, static_cast<int>(after.size()), after.data());
  ASSERT_EQ(SpoolFlush(dev_), 1);
  EXPECT_EQ(SpoolEndJob(dev_), 1);
  EXPECT_EQ(dev_.printer.substr(0, 27), "raw://10.0.0.5:9100;79001\r\n");
  EXPECT_TRUE(dev_.printer == "raw://10.0.0.5:9100;79001\r\n" + before + "2" + after);
}

TEST_F(BroadcastJobTest, NoRecipientsIsAFailure) {
  SpoolSetBroadcast(dev_);
  text("job");
  ASSERT_EQ(SpoolFlush(dev_), 1);
  const auto jobFile = fs::toNative(dev_.Output().slots[kSlotJob].path);
  EXPECT_EQ(SpoolEndJob(dev_), 0);
  EXPECT_EQ(dev_.printer, "");
  EXPECT_FALSE(std::filesystem::exists(jobFile));

  // A block that named nobody leaves no recipients either.
  SpoolStartJob(dev_);
  parse(dev_, block({"Recip_number", "0"}));
  text("job");
  ASSERT_EQ(SpoolFlush(dev_), 1);
  EXPECT_EQ(SpoolEndJob(dev_), 0);
  EXPECT_EQ(dev_.printer, "");
}

TEST_F(BroadcastJobTest, ARecipientThatCannotBeReachedFailsTheSendButNotTheOthers) {
  ASSERT_EQ(parse(dev_, block(concat({{"Recip_number", "3"}, kTcp, kLpd, kIpp}))), 3);
  dev_.openFailures = 1;
  text("job");
  ASSERT_EQ(SpoolFlush(dev_), 1);
  EXPECT_EQ(SpoolEndJob(dev_), 0);
  EXPECT_EQ(dev_.printer, "raw://10.0.0.5:9100;3\r\njob");
  ASSERT_EQ(dev_.documents.size(), 1u);
  EXPECT_EQ(dev_.documents[0], "ipp://ipphost:631/printers/office;3\r\njob");
}

TEST_F(BroadcastJobTest, NotBroadcastSendsNothingMore) {
  text("plain");
  ASSERT_EQ(SpoolFlush(dev_), 1);
  EXPECT_EQ(SpoolEndJob(dev_), 1);
  EXPECT_EQ(dev_.printer, "plain");
}

// A printer on a port of the broadcast port's name, the port added for the given monitor.
bool broadcastPrinterDetected(const char* monitor) {
  pallux::testing::TempRoot root;
  std::string driver = "PX Driver", env = "Linux x86-64", module = "/opt/px/rendcore.so",
              data = "C:\\px.phd", ui = "/opt/px/ui.so";
  DRIVER_INFO_2A info{3, driver.data(), env.data(), module.data(), data.data(), ui.data()};
  EXPECT_TRUE(AddPrinterDriverA(nullptr, 2, reinterpret_cast<BYTE*>(&info)));
  std::string portName = kBroadcastPortName, monitorName = monitor;
  PORT_INFO_1A port{portName.data()};
  EXPECT_TRUE(AddPortExA(nullptr, 1, reinterpret_cast<BYTE*>(&port), monitorName.data()));
  auto add = [&](std::string name, std::string portText) {
    PRINTER_INFO_2A p{};
    p.pPrinterName = name.data();
    p.pPortName = portText.data();
    p.pDriverName = driver.data();
    return AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&p));
  };
  HANDLE broadcast = add("Everyone", kBroadcastPortName);
  HANDLE file = add("To file", "FILE:");
  EXPECT_NE(broadcast, nullptr);
  EXPECT_NE(file, nullptr);
  EXPECT_EQ(IsBroadcastPort(file), 0);
  const bool detected = IsBroadcastPort(broadcast) == 1;
  ClosePrinter(broadcast);
  ClosePrinter(file);
  return detected;
}

TEST(IsBroadcastPort, ThePortNameAndItsMonitor) {
  EXPECT_TRUE(broadcastPrinterDetected(kBroadcastMonitorName));
  EXPECT_FALSE(broadcastPrinterDetected("Local Port"));
  EXPECT_EQ(IsBroadcastPort(nullptr), 0);
}

}  // namespace
}  // namespace pallux::render
