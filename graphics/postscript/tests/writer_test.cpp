// The PostScript writers that decide something of their own: how the page-device dictionary
// counts and lays out its entries and where a broadcast job's copies go, and where long paths
// and clips break their lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/output/slots.h"
#include "graphics/output/tests/fake_device.h"
#include "graphics/postscript/ps_writer.h"

namespace pallux::render {
namespace {

using testing::FakeDevice;

std::string flushed(FakeDevice& dev) {
  SpoolFlush(dev);
  return dev.printer;
}

TEST(PsPageDevice, CountsEveryEntryPutAndPadsTheKeys) {
  PsPageDevice dict;
  const int size[] = {595, 842};
  dict.PutInts("PageSize", size);
  dict.PutString("MediaType", "Plain (80g)\\\x01");
  dict.PutEdgeToEdge(true);  // two entries: the enhancement and its details
  dict.PutTrayIfKnown(3);    // eight: the lookup, the copied attributes and the switch
  FakeDevice dev;
  ASSERT_GT(dict.Write(&dev, [] {}), 0);
  const std::string text = flushed(dev);
  EXPECT_EQ(text.rfind("\n12 dict dup\n/PageSize           [595 842] put dup\n"
                       "/MediaType          (Plain \\(80g\\)\\\\) put dup\n",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("/InputAttributes <</Priority [3]>> put"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 15), "\nsetpagedevice\n");
}

TEST(PsPageDevice, BroadcastCopiesAreMarkedWhereTheCountGoes) {
  PsPageDevice dict;
  dict.PutBool("Collate", true);
  dict.PutLater("NumCopies");
  dict.Put("Jog", 1);
  FakeDevice dev;
  std::string atMark;
  ASSERT_GT(dict.Write(&dev, [&] { atMark = flushed(dev); }), 0);
  EXPECT_EQ(atMark, "\n3 dict dup\n/Collate            true put dup\n/NumCopies          ");
  EXPECT_EQ(flushed(dev), atMark + " put dup\n/Jog                1 put\nsetpagedevice\n");
}

TEST(PsWriters, LongPathsAndClipsBreakTheirLines) {
  struct Case {
    const char* name;
    int count;
    std::size_t lineBreaks;
  };
  // Sixteen line pieces a line; eight clip rectangles a line (besides the clip's own lines).
  const Case paths[] = {{"fifteen pieces", 16, 0}, {"sixteen", 17, 1}, {"thirty-two", 33, 2}};
  for (const Case& c : paths) {
    std::vector<POINTL> points;
    for (int i = 0; i < c.count; ++i) points.push_back({i * 10, i});
    FakeDevice dev;
    PsPolylineRel(&dev, points);
    const std::string text = flushed(dev);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(c.lineBreaks))
        << c.name;
    EXPECT_EQ(text.substr(0, 14), " 10 1 L 10 1 L") << c.name;
  }
  const Case clips[] = {{"seven rectangles", 7, 2}, {"eight", 8, 3}, {"nine", 9, 3}};
  for (const Case& c : clips) {
    std::vector<RECTL> rects(static_cast<std::size_t>(c.count), RECTL{10, 20, 40, 60});
    FakeDevice dev;
    PsRegionClipPush(&dev, rects);
    const std::string text = flushed(dev);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(c.lineBreaks))
        << c.name;
    EXPECT_EQ(text.rfind("gs\n 30 40 10 20 B", 0), 0u) << c.name;
    EXPECT_EQ(text.substr(text.size() - 11), " eoclip np\n") << c.name;
  }
}

}  // namespace
}  // namespace pallux::render
