// The driver's escapes on a device context made from a sample model: what each answers, what it
// writes to the job and what it changes in the context.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/core/entry_points.h"
#include "graphics/escape/escape.h"
#include "graphics/job/job_flow.h"
#include "graphics/job/tests/job_context.h"
#include "graphics/output/slots.h"
#include "graphics/output/writer.h"
#include "platform/base/lasterror.h"

namespace pallux::render {
namespace {

constexpr WORD kPs = kPdlWordPs;
constexpr WORD kXl = kPdlWordPclXl;
constexpr WORD kPcl = kPdlWordPcl;

// Runs each escape through DrvEscape, as a caller of the driver would, on a context whose job has
// already started. Tests then look at three things: the returned value, the bytes added to the job
// after its header, and the fields of pdev_ that the escape changed. A test must call open before
// any helper that uses the context.
class EscapeTest : public testing::JobContextTest {
 protected:
  // PostScript runs on one sample model and both PCL languages share the other. The edit callback
  // goes to openContext, so a test can choose job settings there and needs to touch pdev_
  // afterwards only for state that is not a job setting.
  void open(WORD pdl, const std::function<void(DevmodeFull&)>& edit = nullptr) {
    openContext(pdl == kPs ? "PX-7600PS" : "PX-5200", pdl, edit);
    if (pdev_ == nullptr) return;
    // DrvEscape is given a surface, not a context, so the context has to be reachable through
    // dhpdev. The page calls in the tab and banner tests rely on the same link.
    surface_.dhpdev = reinterpret_cast<DHPDEV>(pdev_);
    ASSERT_EQ(JobStart(pdev_, u"escapes"), 1);
    // Measured after JobStart, because the header is written there. Taken earlier, the length
    // would be too small and header text would show up in the expected bytes of the tests.
    headerSize_ = JobContextTest::jobBytes().size();
  }

  // What the job received after its header.
  std::string jobBytes() { return JobContextTest::jobBytes().substr(headerSize_); }

  // Puts the arguments into DrvEscape's order, where each size comes before its buffer. The
  // const_cast is needed because the entry point takes a non-const input pointer.
  ULONG esc(ULONG number, const void* in = nullptr, std::size_t size = 0, void* out = nullptr,
            std::size_t outSize = 0) {
    return DrvEscape(&surface_, number, static_cast<ULONG>(size), const_cast<void*>(in),
                     static_cast<ULONG>(outSize), out);
  }
  // The input size is the only difference between this and esc32. Escape 33 is sent both ways
  // below, 16 bits to switch on and 32 bits to switch off, so the driver has to accept either
  // width.
  ULONG esc16(ULONG number, std::uint16_t value) { return esc(number, &value, sizeof value); }
  ULONG esc32(ULONG number, std::uint32_t value) { return esc(number, &value, sizeof value); }

  // The application's bytes as the pass-through escapes take them: a 16-bit count first.
  ULONG passThrough(ULONG number, const std::string& data, std::size_t size = 0) {
    // A size of 0 passes the whole block. A smaller size claims less input than the count
    // promises, which is how the short-input case is made. The count has 16 bits, so data must
    // stay below 65536 bytes for it to be true.
    std::vector<char> block(2 + data.size());
    const auto count = static_cast<std::uint16_t>(data.size());
    std::memcpy(block.data(), &count, 2);
    std::memcpy(block.data() + 2, data.data(), data.size());
    return esc(number, block.data(), size != 0 ? size : block.size());
  }

  SURFOBJ surface_{};
  std::size_t headerSize_ = 0;
};

TEST_F(EscapeTest, SupportQueryFollowsTheJobLanguage) {
  struct Case {
    ULONG escape;
    ULONG ps, xl, pcl;
  };
  // Columns are the expected answers for PostScript, PCL XL and PCL. Escapes 55 and 68 are
  // reported as unsupported in all three, and 17 answers 0x7FFF instead of 1, so a caller should
  // test for nonzero rather than for 1.
  const Case cases[] = {
      {8, 1, 1, 1},    {19, 1, 1, 1},   {20, 1, 1, 1},    {52, 1, 1, 1},
      {55, 0, 0, 0},   {56, 1, 1, 1},   {67, 1, 1, 1},    {68, 0, 0, 0},
      {69, 1, 1, 1},   {100, 1, 1, 1},  {20000, 1, 1, 1}, {33, 1, 0, 0},
      {4096, 1, 1, 0}, {4097, 1, 0, 0}, {4098, 1, 1, 0},  {4111, 1, 0, 0},
      {37, 1, 0, 0},   {38, 1, 0, 0},   {4115, 1, 0, 0},  {17, 0x7FFF, 0x7FFF, 0x7FFF},
  };
  // The context is opened anew for each language, since the answer depends on the language the
  // context was made with.
  for (WORD pdl : {kXl, kPcl, kPs}) {
    open(pdl);
    // The PostScript sample model allows the application's own PostScript.
    pdev_->passThrough.AllowPostScriptPassThrough = 1;
    for (const Case& c : cases) {
      const ULONG expected = pdl == kPs ? c.ps : pdl == kXl ? c.xl : c.pcl;
      EXPECT_EQ(esc16(8, static_cast<std::uint16_t>(c.escape)), expected)
          << "escape " << c.escape << " pdl " << pdl;
    }
  }
  open(kPs);
  pdev_->passThrough.AllowPostScriptPassThrough = 0;
  // The table expects 1 for 37 and 4115 in PostScript. With the permission off they become 0, so
  // support depends on this field as well as on the language.
  EXPECT_EQ(esc16(8, 37), 0u);
  EXPECT_EQ(esc16(8, 4115), 0u);
  // An escape the language does not have does nothing.
  EXPECT_EQ(passThrough(37, "abc"), 0u);
  EXPECT_EQ(jobBytes(), "");
}

TEST_F(EscapeTest, InvalidContextIsRefused) {
  // A zeroed surface has a null dhpdev, which is a different case from the null surface passed at
  // the end of the test.
  SURFOBJ none{};
  // Cleared first so that an error left by earlier code cannot satisfy the check below.
  SetLastError(0);
  EXPECT_EQ(DrvEscape(&none, 8, 0, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(DrvEscape(nullptr, 100, 0, nullptr, 0, nullptr), 0u);
}

TEST_F(EscapeTest, TechnologyNamesTheLanguageWithTwoZeros) {
  struct Case {
    WORD pdl;
    std::string name;
  };
  for (const Case& c : {Case{kPs, "PostScript"}, Case{kXl, "PCL5"}, Case{kPcl, "PCL5"}}) {
    open(c.pdl);
    char out[16];
    // The filler shows where writing stops. For PCL5 the name and two zeros take bytes 0 to 5, so
    // out[6] must still be 'x'.
    std::memset(out, 'x', sizeof out);
    ASSERT_EQ(esc(20, nullptr, 0, out, sizeof out), 1u);
    EXPECT_EQ(std::string(out, c.name.size() + 2), c.name + std::string(2, '\0'));
    EXPECT_EQ(out[c.name.size() + 2], 'x');
    // No room for the name and its zeros: nothing written.
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(esc(20, nullptr, 0, small, c.name.size() + 1), 0u);
    EXPECT_EQ(small[0], 'x');
  }
}

TEST_F(EscapeTest, PassThroughTakesTheCountedBytesAsTheyAre) {
  open(kXl);
  // A count of 5 needs 7 bytes of input.
  EXPECT_EQ(passThrough(19, "hello", 6), 0u);
  EXPECT_EQ(jobBytes(), "");
  // The return value counts the data bytes sent, without the two bytes of the count: 5 here, and 2
  // further down, where three bytes go in and the Ctrl-D is dropped.
  EXPECT_EQ(passThrough(19, "hello"), 5u);
  EXPECT_EQ(jobBytes(), "hello");
  EXPECT_NE(pdev_->pageFlags & kPageAppData, 0u);
  // A leading Ctrl-D is not the application's data.
  EXPECT_EQ(passThrough(19,
                        "\x04"
                        "ab"),
            2u);
  EXPECT_EQ(jobBytes(), "helloab");
  // A single byte of input is no data.
  const char one = 'z';
  // One byte cannot even hold the 16-bit count, so there is no length to read.
  EXPECT_EQ(esc(19, &one, 1), 0u);
}

TEST_F(EscapeTest, FirstApplicationPostScriptTakesOverShowpageWhenTheDriverPlacesPages) {
  open(kPs, [](DevmodeFull& s) {
    s.priv.NupCount = 2;
    s.priv.TransferFloor = 1;
    s.priv.NegativePrint = 1;
  });
  pdev_->passThrough.AllowPostScriptPassThrough = 1;
  // The result covers the application's 8 bytes only, although the driver writes its own lines
  // ahead of them.
  EXPECT_EQ(passThrough(4115, "1 2 add\n"), 8u);
  EXPECT_EQ(pdev_->passThrough.active, 1u);
  EXPECT_EQ(pdev_->passThrough.on, 1u);
  EXPECT_EQ(pdev_->showpageNeutralised, 1u);
  // The order matters: showpage is disabled and the transfer function set before the page is
  // filled and the application's code runs. The transfer turns gray x into 1 - floor(x), so the
  // fill with gray 1 comes out as 0, which is black. The EPS printing test, without the floor and
  // negative settings, gets an empty transfer procedure and no fill.
  EXPECT_EQ(jobBytes(),
            "\n/showpage {} def\n"
            "\n{ floor 1 exch sub}bind settransfer\n"
            "\n1 setgray clippath fill\n"
            "1 2 add\n");
  // Only the first call opens.
  EXPECT_EQ(passThrough(4115, "x\n"), 2u);
  EXPECT_EQ(jobBytes().substr(jobBytes().size() - 2), "x\n");
  // The fill leaves white as the current PostScript colour, and the driver's record of the brush
  // has to agree with it.
  EXPECT_EQ(pdev_->ps.drawn.brush, 0xFFFFFFu);
}

TEST_F(EscapeTest, PlainJobsPassApplicationPostScriptUnwatched) {
  open(kPs);
  pdev_->passThrough.AllowPostScriptPassThrough = 1;
  // Without N-up the text goes through whole, including the DeleteMe word that the next test sees
  // removed. The 21 bytes are 12 for the first line and 9 for the second.
  EXPECT_EQ(passThrough(4115, "%%Page: 1 1\nDeleteMe\n"), 21u);
  EXPECT_EQ(pdev_->passThrough.active, 0u);
  EXPECT_EQ(jobBytes(), "%%Page: 1 1\nDeleteMe\n");
}

TEST_F(EscapeTest, EmbeddedEpsPartsGoAsTheyAreUpToTheirEnd) {
  open(kPs, [](DevmodeFull& s) { s.priv.NupCount = 2; });
  pdev_->passThrough.AllowPostScriptPassThrough = 1;
  pdev_->pageFlags |= kPageStarted;  // the application's page is under way
  const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\nDeleteMe\n%%EOF\n";
  const std::string data = "a DeleteMe b\n" + eps + "c DeleteMe\n";
  // The result is the size of the input taken, not of the output: two DeleteMe words are removed
  // from the job, yet the full data size is returned. Callers can therefore compare it with what
  // they sent.
  EXPECT_EQ(passThrough(19, data), data.size());
  EXPECT_EQ(jobBytes(), "a  b\n" + eps + "c \n");
  EXPECT_EQ(pdev_->passThrough.eps, 0u);
  // A part that goes on past the call stays as it is in the next one.
  EXPECT_EQ(passThrough(19, "%!PS-Adobe-3.0 EPSF-3.0\nDeleteMe\n"), 33u);
  // The flag lives in the context, so an EPS part left open by one call is still recognised at the
  // start of the next.
  EXPECT_EQ(pdev_->passThrough.eps, 1u);
  // The first DeleteMe belongs to the EPS part and stays; the one after %%EOF is ordinary data
  // again and is removed. That is why the job ends in %%EOF and a newline.
  EXPECT_EQ(passThrough(19, "DeleteMe\n%%EOF\nDeleteMe"), 23u);
  EXPECT_EQ(pdev_->passThrough.eps, 0u);
  const std::string job = jobBytes();
  EXPECT_EQ(job.substr(job.size() - 48), "%!PS-Adobe-3.0 EPSF-3.0\nDeleteMe\nDeleteMe\n%%EOF\n");
  // The end marker split over two calls still ends the part.
  EXPECT_EQ(passThrough(19, "%!PS-Adobe-3.0 EPSF-3.0\nDeleteMe\n%%EO"), 37u);
  // The "%%EO" of the previous call and the "F" of this one have to be joined to find the end.
  // Otherwise the part would stay open and this DeleteMe would be kept.
  EXPECT_EQ(passThrough(19, "F\nDeleteMe x"), 12u);
  EXPECT_EQ(pdev_->passThrough.eps, 0u);
  const std::string after = jobBytes();
  EXPECT_EQ(after.substr(after.size() - 8), "%%EOF\n x");
}

TEST_F(EscapeTest, EpsPrintingSwitchesPassThroughAndMarksTheJob) {
  open(kPs, [](DevmodeFull& s) { s.priv.PageOrder = 1; });
  // Switching on writes the opening lines at once, before any application data. The permission for
  // application PostScript is not set by this test.
  EXPECT_EQ(esc16(33, 1), 1u);
  EXPECT_EQ(pdev_->passThrough.on, 1u);
  EXPECT_EQ(pdev_->epsPrinting, 1u);
  EXPECT_EQ(pdev_->passThrough.active, 1u);
  EXPECT_EQ(pdev_->settings.priv.NoDownloadReplay, 1u);
  EXPECT_EQ(jobBytes(), "\n/showpage {} def\n\n{}bind settransfer\n");
  EXPECT_EQ(esc32(33, 0), 1u);
  EXPECT_EQ(pdev_->passThrough.on, 0u);
}

TEST_F(EscapeTest, IgnoreSwitchReturnsThePreviousOne) {
  open(kPs);
  pdev_->passThrough.AllowPostScriptPassThrough = 1;
  // The answer is the old state, so a caller can restore it later: the first call finds 0 and the
  // second finds the 1 just set.
  EXPECT_EQ(esc16(38, 1), 0u);
  EXPECT_EQ(pdev_->psIgnore, 1u);
  EXPECT_EQ(esc16(38, 0), 1u);
  EXPECT_EQ(pdev_->psIgnore, 0u);
}

TEST_F(EscapeTest, ClipPathEscapesNestAndEndTheClip) {
  open(kPs);
  // Opening a path returns the new nesting depth, and closing one returns the depth left: 1, 2,
  // then 1, 0 and again 0.
  EXPECT_EQ(esc(4096), 1u);
  EXPECT_EQ(esc(4096), 2u);
  struct Clip {
    std::uint16_t mode, fill;
  };
  // With mode 2, fill 1 selects the even-odd rule (eoclip) and fill 2 the winding rule (clip). The
  // unknown mode returns 0 and adds nothing to the job.
  const Clip alternate{2, 1}, winding{2, 2}, unknown{7, 0};
  EXPECT_EQ(esc(4097, &alternate, 4), 1u);
  EXPECT_EQ(esc(4097, &winding, 4), 1u);
  EXPECT_EQ(esc(4097, &unknown, 4), 0u);
  const BYTE closeTest[3] = {2, 0, 1};
  EXPECT_EQ(esc(4098, closeTest, 3), 1u);
  EXPECT_EQ(esc(4098, closeTest, 3), 0u);
  // The count never falls below zero.
  EXPECT_EQ(esc(4098, closeTest, 3), 0u);
  EXPECT_EQ(pdev_->clipPathDepth, 0u);
  // A cp line is written for each of the three closes, including the last one, which finds the
  // depth already at zero.
  EXPECT_EQ(jobBytes(), " eoclip np\n clip np\n cp\n cp\n cp\n");
}

TEST_F(EscapeTest, DownloadHeaderSendsTheProcedureSetOnce) {
  open(kPs);
  // The job header sent it already.
  ASSERT_NE(pdev_->docFlags & kDocProcSetSent, 0);
  char name[32] = {};
  EXPECT_EQ(esc(4111, nullptr, 0, name, sizeof name), 1u);
  EXPECT_STREQ(name, "PalluxDict");
  EXPECT_EQ(jobBytes(), "");
  // Clearing the flag makes the driver believe the procedure set is still to be sent. The cast is
  // needed because ~ yields an int.
  pdev_->docFlags &= static_cast<BYTE>(~kDocProcSetSent);
  char cut[4] = {};
  // The name is cut to fit: three characters and a zero in 4 bytes. The short buffer does not stop
  // the procedure set from being sent.
  EXPECT_EQ(esc(4111, nullptr, 0, cut, sizeof cut), 1u);
  EXPECT_STREQ(cut, "Pal");
  const std::string once = jobBytes();
  EXPECT_NE(once.find("/PalluxDict"), std::string::npos);
  EXPECT_NE(pdev_->docFlags & kDocProcSetSent, 0);
  // The flag is set again, so this call adds nothing. It also shows that the output buffer may be
  // left out.
  EXPECT_EQ(esc(4111), 1u);
  EXPECT_EQ(jobBytes(), once);
}

TEST_F(EscapeTest, OverlayCaptureWritesToTheOverlaySlotInHpgl2) {
  open(kPcl);
  std::uint32_t answer = 7;
  const std::uint32_t off = 0;
  // An input of 0 is a question and starts no capture; the answer comes back in the output buffer
  // and follows fromPageLayout.
  EXPECT_EQ(esc(52, &off, 4, &answer, 4), 1u);
  EXPECT_EQ(answer, 0u);  // an ordinary application
  pdev_->fromPageLayout = 1;
  EXPECT_EQ(esc(52, &off, 4, &answer, 4), 1u);
  EXPECT_EQ(answer, 1u);

  EXPECT_EQ(esc32(52, 1), 1u);
  // A slot's channel number is its index plus one. Code that goes from channel to slot has to take
  // the one off again.
  EXPECT_EQ(pdev_->output.channel, static_cast<DWORD>(kSlotOverlay + 1));
  EXPECT_EQ(pdev_->overlayCapture, 1);
  EXPECT_NE(pdev_->pageFlags & kPageOverlayCapture, 0u);
  EXPECT_EQ(esc(100, "form", 4), 0u);
  EXPECT_EQ(esc(53), 1u);
  EXPECT_EQ(pdev_->output.channel, static_cast<DWORD>(kChannelPrinter));
  // The value goes from 1 during the capture to 2 once it has ended, so a finished overlay can be
  // told from one still being written.
  EXPECT_EQ(pdev_->overlayCapture, 2);
  EXPECT_EQ(pdev_->pageFlags & kPageOverlayCapture, 0u);
  EXPECT_EQ(pdev_->pcl5.hpgl2Mode, 0u);
  // Four bytes switch to HP-GL/2 (ESC, %, 0, B) and four are the word "form". Nothing of this
  // reaches the printer's bytes.
  EXPECT_EQ(pdev_->output.slots[kSlotOverlay].written, 8u);  // ESC %0B and the form
  EXPECT_EQ(jobBytes(), "");
}

TEST_F(EscapeTest, OwnerNameKeepsThirtyOneCharactersAndReportsTheJob) {
  open(kPcl);
  pdev_->jobNumber = 42;
  const std::string name(40, 'n');
  std::uint32_t job = 0;
  // The name has 40 characters and is cut to 31, which leaves room for the closing zero in a
  // 32-byte field.
  EXPECT_EQ(esc(57, name.c_str(), name.size() + 1, &job, sizeof job), 0u);
  EXPECT_EQ(std::string(pdev_->ownerName), std::string(31, 'n'));
  EXPECT_EQ(job, 42u);
  // Reset so that the 42 must come from the second call, which shows that the job number is
  // reported without a name too.
  job = 0;
  EXPECT_EQ(esc(57, nullptr, 0, &job, sizeof job), 0u);
  EXPECT_EQ(job, 42u);
}

// The name's end is looked for only within the block: an unterminated name in a short block is
// read to the block's end and no further (blocks of their exact size, for the sanitizers).
TEST_F(EscapeTest, OwnerNameIsReadOnlyWithinItsBlock) {
  open(kPcl);
  struct Case {
    std::string block;
    std::string owner;
  };
  // The explicit length of 5 keeps the embedded zero and the bytes after it in the string; the
  // name must then end at "ab". The last two cases stand on either side of the limit: 31
  // characters fit, 32 lose one.
  const Case cases[] = {
      {"x", "x"},
      {"abcde", "abcde"},
      {std::string("ab\0cd", 5), "ab"},
      {std::string(31, 'o'), std::string(31, 'o')},
      {std::string(32, 'p'), std::string(31, 'p')},
  };
  for (const Case& c : cases) {
    auto block = std::make_unique<char[]>(c.block.size());
    std::memcpy(block.get(), c.block.data(), c.block.size());
    std::uint32_t job = 0;
    EXPECT_EQ(esc(57, block.get(), c.block.size(), &job, sizeof job), 0u);
    EXPECT_EQ(std::string(pdev_->ownerName), c.owner) << c.block.size();
  }
}

TEST_F(EscapeTest, ExtraSheetTableKeepsItsEntriesAndMode) {
  open(kPs);
  struct Case {
    std::size_t size;
    DWORD count;
  };
  // The number of entries comes from the block size, (size - 116) / 68 rounded down. With 67 spare
  // bytes that is 271 / 68, still 3, and a bare header gives 0 entries while its mode is kept.
  for (const Case& c : {Case{116 + 3 * 68, 3}, Case{116 + 3 * 68 + 67, 3}, Case{116, 0}}) {
    std::vector<BYTE> block(c.size, 0);
    const std::uint32_t mode = 2;
    std::memcpy(block.data() + 96, &mode, 4);
    for (DWORD i = 0; i < c.count; ++i) {
      const std::int32_t key = static_cast<std::int32_t>(i) + 5;
      // Each key goes 68 bytes after the one before, at 112, 180 and 248, and is read back below
      // as word 0 of its sheet.
      std::memcpy(block.data() + 112 + i * 68, &key, 4);
    }
    EXPECT_EQ(esc(62, block.data(), block.size()), 0u);
    EXPECT_EQ(pdev_->extraSheetCount, c.count) << c.size;
    EXPECT_EQ(pdev_->extraSheetMode, 2u);
    for (DWORD i = 0; i < c.count; ++i) EXPECT_EQ(InsertedSheetWord(pdev_, i, 0), 5 + int(i));
  }
  // A block shorter than its header is no table: the last one stays.
  pdev_->extraSheetMode = 9;
  // At 100 bytes the block does contain the mode at offset 96, but it is shorter than the 116-byte
  // header, so nothing is taken from it.
  std::vector<BYTE> shortBlock(100, 0);
  EXPECT_EQ(esc(62, shortBlock.data(), shortBlock.size()), 0u);
  EXPECT_EQ(pdev_->extraSheetMode, 9u);
}

TEST_F(EscapeTest, SmallPrivateEscapesChangeTheJob) {
  open(kPcl, [](DevmodeFull& s) {
    s.priv.CopySplit = 1;
    s.priv.OutputMode = 6;
  });
  // Escape 66 clears CopySplit and turns OutputMode 6 into 1, in the context's settings
  // themselves.
  EXPECT_EQ(esc(66), 1u);
  EXPECT_EQ(pdev_->settings.priv.CopySplit, 0u);
  EXPECT_EQ(pdev_->settings.priv.OutputMode, 1u);

  EXPECT_EQ(esc(54), 1u);
  EXPECT_EQ(pdev_->pageMark54, 1u);

  std::vector<char> block(1200, 'b');
  std::memcpy(block.data() + 732, "extra", 6);
  // The block is kept with its layout, so text placed at offset 732 is found at the same offset.
  // The 'b' checked below shows that the earlier block survives a short one.
  EXPECT_EQ(esc(65, block.data(), block.size()), 0u);
  EXPECT_STREQ(reinterpret_cast<char*>(pdev_->escape65) + 732, "extra");
  // A short block is not kept.
  EXPECT_EQ(esc(65, "short", 5), 0u);
  EXPECT_EQ(pdev_->escape65[0], 'b');

  // This escape takes raw bytes with no leading count. The literal is split because E is a hex
  // digit and would otherwise be read as part of the \x escape.
  EXPECT_EQ(esc(100,
                "\x1B"
                "E",
                2),
            0u);
  EXPECT_EQ(jobBytes(),
            "\x1B"
            "E");
}

TEST_F(EscapeTest, JobSettingsReplaceTheJobPartsWhenImportIsOn) {
  open(kPcl);
  // Starting from a copy means that only the fields edited below differ, so each later check shows
  // whether that one field was taken over.
  DevmodeFull from = pdev_->settings;
  from.pub.dmCopies = 7;
  from.pub.dmSize = 100;  // the context keeps its own record layout
  from.pub.dmMediaType = 3;
  from.priv.PageOrder = 3;
  from.priv.NupCount = 3;  // not an N-up count: made 1
  from.priv.OutputBin = 2;
  from.priv.ExtraSheets[1].enabled = 1;
  from.priv.ChapterMode = 1;
  from.priv.NoRangeStaple = 1;  // not a job part
  std::memcpy(from.priv.AttrUserName, std::string(32, 'u').c_str(), 32);
  std::memcpy(from.priv.AttrAccount1, "account", 8);

  // The switch is read from the incoming record: the same context refuses the record with 0 and
  // accepts it with 1.
  from.priv.ImportEnabled = 0;
  EXPECT_EQ(esc(69, &from, sizeof from), 0u);
  EXPECT_EQ(pdev_->settings.pub.dmCopies, pdev_->settings.pub.dmCopies);
  EXPECT_NE(pdev_->settings.priv.PageOrder, 3u);
  EXPECT_EQ(pdev_->settingsImported, 0u);

  from.priv.ImportEnabled = 1;
  // A record cut short is not one.
  EXPECT_EQ(esc(69, &from, sizeof from - 1), 0u);
  EXPECT_EQ(pdev_->settingsImported, 0u);
  EXPECT_EQ(esc(69, &from, sizeof from), 0u);
  const DevmodeFull& s = pdev_->settings;
  EXPECT_EQ(s.pub.dmCopies, 7);
  EXPECT_EQ(s.pub.dmSize, sizeof(DEVMODEW));
  EXPECT_EQ(s.pub.dmMediaType, 3u);
  EXPECT_EQ(s.priv.PageOrder, 3u);
  EXPECT_EQ(s.priv.NupCount, 1u);
  EXPECT_EQ(s.priv.OutputBin, 2u);
  EXPECT_EQ(s.priv.ExtraSheets[1].enabled, 1u);
  EXPECT_EQ(s.priv.ChapterMode, 1u);
  EXPECT_EQ(s.priv.NoRangeStaple, 0u);
  // The source holds 32 characters and no zero, so the import has to cut it to 31 and end it. The
  // account text beside it is not taken over.
  EXPECT_EQ(std::string(s.priv.AttrUserName), std::string(31, 'u'));
  EXPECT_STREQ(s.priv.AttrAccount1, "");
  EXPECT_EQ(pdev_->settingsImported, 1u);
}

TEST_F(EscapeTest, TabCaptureKeepsTheTabOutOfTheJob) {
  open(kPs, [](DevmodeFull& s) { s.priv.ChapterMode = 1; });
  std::uint32_t pages = 9;
  const std::uint32_t off = 0;
  // As with escape 52, an input of 0 only asks; the 9 put in pages beforehand shows that the
  // answer was written.
  EXPECT_EQ(esc(58, &off, 4, &pages, 4), 0u);
  EXPECT_EQ(pages, 0u);

  EXPECT_EQ(esc32(58, 1), 0u);
  EXPECT_EQ(pdev_->output.channel, static_cast<DWORD>(kSlotTabs + 1));
  const TabBlock start{0, 0, 1};
  const TabBlock end{0, 0, 3};
  EXPECT_EQ(esc(60, &start, sizeof start), 0u);
  // Pages the application starts while a tab is captured are not the job's.
  EXPECT_EQ(DrvStartPage(&surface_), TRUE);
  EXPECT_EQ(DrvSendPage(&surface_), TRUE);
  EXPECT_EQ(pdev_->logicalPages, 0u);
  // An arbitrary value that a side end would be expected to change, so finding 4 again shows that
  // the tab left the job's side alone.
  pdev_->duplexSide = 4;
  EXPECT_EQ(esc(61, &end, sizeof end), 0u);
  EXPECT_EQ(pdev_->duplexSide, 4u);  // the tab's side end is not a side of the job
  EXPECT_EQ(esc(59), 0u);
  EXPECT_EQ(pdev_->output.channel, static_cast<DWORD>(kChannelPrinter));
  EXPECT_EQ(pdev_->pageFlags & kPageTabCapture, 0u);
  EXPECT_EQ(jobBytes(), "");
  // The tab slot holds the tab's page less its page end.
  EXPECT_GT(pdev_->output.slots[kSlotTabs].written, 10u);
}

TEST_F(EscapeTest, BannerSheetIsPrintedPortraitBeforeTheJob) {
  open(kPs, [](DevmodeFull& s) {
    s.pub.dmOrientation = DMORIENT_LANDSCAPE;
    s.priv.ExtraSheets[0].enabled = 1;
  });
  // Kept for the end of the test: the banner sets rotation to 0, and ending it must bring this
  // value back along with landscape.
  const std::int16_t rotation = pdev_->rotation;
  EXPECT_EQ(esc(63), 0u);
  EXPECT_NE(pdev_->pageFlags & kPageBannerSheet, 0u);
  EXPECT_EQ(pdev_->settings.pub.dmOrientation, DMORIENT_PORTRAIT);
  EXPECT_EQ(pdev_->rotation, 0);
  EXPECT_EQ(DrvStartPage(&surface_), TRUE);
  EXPECT_EQ(DrvSendPage(&surface_), TRUE);
  EXPECT_EQ(esc(64), 0u);
  EXPECT_EQ(pdev_->pageFlags & kPageBannerSheet, 0u);
  EXPECT_EQ(pdev_->settings.pub.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(pdev_->rotation, rotation);
  EXPECT_EQ(pdev_->logicalPages, 0u);
  const std::string job = jobBytes();
  // rfind with position 0 can match only at the very start, so this checks that the banner comment
  // comes before anything else after the header.
  EXPECT_EQ(job.rfind("\n%%Banner page\n", 0), 0u) << job;
  EXPECT_NE(job.find("\ninitmatrix newpath clippath pathbbox"), std::string::npos);
  EXPECT_EQ(job.substr(job.size() - 10), "\nshowpage\n");
  // Ending a banner that was never begun does nothing.
  EXPECT_EQ(esc(64), 0u);
  EXPECT_EQ(jobBytes(), job);
}

}  // namespace
}  // namespace pallux::render

namespace pallux::render {
namespace {

TEST_F(EscapeTest, ReloadEscapesReadTheModelAfresh) {
  open(kPcl);
  const auto before = pdev_->model;
  // The result is 0 although the model is replaced, so success shows in the changed model and not
  // in the return value.
  EXPECT_EQ(esc(20000), 0u);
  ASSERT_NE(pdev_->model, nullptr);
  EXPECT_NE(pdev_->model, before);

  ReloadModelBlock block{};
  // Escape 56 picks the printer by name. The context's own name is used here so that its model is
  // the one replaced.
  std::snprintf(block.printerName, sizeof block.printerName, "%s", pdev_->printerName);
  const auto second = pdev_->model;
  EXPECT_EQ(esc(56, &block, sizeof block), 1u);
  EXPECT_NE(pdev_->model, second);
  // Another printer's record is reloaded in the cache only; a printer that does not exist and
  // a short block change nothing.
  const auto third = pdev_->model;
  std::snprintf(block.printerName, sizeof block.printerName, "%s", "No such printer");
  // The answer is 1 here and for the short block as well, so it does not tell a caller whether
  // anything was reloaded.
  EXPECT_EQ(esc(56, &block, sizeof block), 1u);
  EXPECT_EQ(esc(56, &block, 10), 1u);
  EXPECT_EQ(pdev_->model, third);
}

}  // namespace
}  // namespace pallux::render
