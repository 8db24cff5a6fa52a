// pallux print: prints a document through a printer device context, of blank pages, of the
// built-in test page or of a picture, with the job's device settings taken from the printer's
// defaults and changed by the options.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/core/cfgstore_api.h"
#include "graphics/core/devmode.h"
#include "graphics/core/model_desc.h"
#include "graphics/escape/driver_escapes.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/strings.h"
#include "platform/gdi/wingdi.h"
#include "platform/spooler/winspool.h"
#include "tools/pallux/commands.h"
#include "tools/pallux/image_page.h"
#include "tools/pallux/printer_handle.h"
#include "tools/pallux/test_page.h"
#include "tools/pallux/text.h"
#include "tools/pallux/text_job.h"

namespace pallux::tool {

namespace {

using render::DevmodeFull;
using render::ModelDesc;

constexpr int kMaxPages = 100000;
// 999 fits both fields that --copies ends up in, the signed 16-bit dmCopies and the unsigned
// 16-bit CopiesCopy, so the casts in applyOptions lose nothing.
constexpr int kMaxCopies = 999;

// An option that is not given succeeds and leaves out untouched, so the caller's starting value
// acts as the default: copies starts at 0 to mean "not given", pages at 1 for a test page or a
// picture. Both ends of the range are allowed, and out is written only after the checks have
// passed.
Outcome readNumber(const Invocation& call, std::string_view name, int low, int high, int& out) {
  const auto text = call.option(name);
  if (!text) return Outcome::ok();
  int value = 0;
  // from_chars stops at the first character that does not belong to the number. Comparing end with
  // the end of the text is what refuses "12x", which would otherwise read as 12; a number too
  // large for int is reported through ec.
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size() || value < low || value > high)
    return Outcome::usage("--" + std::string(name) + " must be a whole number from " +
                          std::to_string(low) + " to " + std::to_string(high) + ", not '" + *text +
                          "'");
  out = value;
  return Outcome::ok();
}

// One of the words of a choice option; index of the word in `words`, or -1 when not given.
Outcome readChoice(const Invocation& call, std::string_view name,
                   std::initializer_list<std::string_view> words, int& out) {
  out = -1;
  const auto text = call.option(name);
  if (!text) return Outcome::ok();
  int i = 0;
  // The list grows while the words are compared, so when none matches it already names them all
  // for the message. The comparison is exact: "PS" does not match "ps".
  std::string list;
  for (std::string_view w : words) {
    if (*text == w) {
      out = i;
      return Outcome::ok();
    }
    list += (i == 0 ? "" : ", ") + std::string(w);
    ++i;
  }
  return Outcome::usage("--" + std::string(name) + " must be one of " + list + ", not '" + *text +
                        "'");
}

// An extra sheet of the settings: "blank" or "printed" (the sheet carries a page of the job).
Outcome readSheet(const Invocation& call, std::string_view name, render::ExtraSheet& sheet) {
  int choice = -1;
  if (Outcome bad = readChoice(call, name, {"blank", "printed"}, choice); !bad.succeeded())
    return bad;
  if (choice >= 0) {
    sheet.enabled = 1;
    sheet.tray = 15;
    sheet.printed = choice == 1 ? 1 : 0;
  }
  return Outcome::ok();
}

// Changes the settings whose options are given, on top of the printer's defaults already in s. The
// order of the steps counts: the language is settled first because the --nup and booklet checks
// depend on it, and --nup comes before the booklet, which looks at the resulting count. A failure
// can leave s partly changed, so the caller has to drop it, as printDocument does by returning.
Outcome applyOptions(const Invocation& call, const ModelDesc& model, DevmodeFull& s) {
  render::DevmodePrivate& p = s.priv;

  int language = -1;
  if (Outcome bad = readChoice(call, "language", {"ps", "pcl", "pclxl"}, language);
      !bad.succeeded())
    return bad;
  if (language >= 0) {
    const WORD pdl[] = {render::kPdlWordPs, render::kPdlWordPcl, render::kPdlWordPclXl};
    // names runs parallel to pdl and to the words given to readChoice, so a new language has to
    // take the same place in all three.
    const char* names[] = {"PostScript", "PCL", "PCL XL"};
    // PCL is any member of the PCL5 family the model has.
    const WORD have = model.supportedPdl;
    WORD chosen = 0;
    if (language == 1)
      chosen = (have & render::kPdlWordPcl) != 0 ? (have & render::kPdlWordPcl) : 0;
    else
      chosen = (have & pdl[language]) == pdl[language] ? pdl[language] : 0;
    if (chosen == 0)
      return Outcome::failure(std::string("the printer's model does not print ") + names[language]);
    p.PdlWord = chosen;
  }
  // Judged from the settings rather than from --language, so a printer whose default is PCL5 meets
  // the same limits. A word of 0, or one with a PostScript or PCL XL bit, does not count as PCL5.
  const bool pcl5 =
      p.PdlWord != 0 && (p.PdlWord & (render::kPdlWordPs | render::kPdlWordPclXl)) == 0;

  int copies = 0;
  if (Outcome bad = readNumber(call, "copies", 1, kMaxCopies, copies); !bad.succeeded()) return bad;
  if (copies > 0) {
    s.pub.dmCopies = static_cast<SHORT>(copies);
    s.pub.dmFields |= DM_COPIES;
    p.CopiesCopy = static_cast<std::uint16_t>(copies);
  }

  int nup = 0;
  if (Outcome bad = readNumber(call, "nup", 1, 16, nup); !bad.succeeded()) return bad;
  if (nup > 0) {
    if (nup != 1 && nup != 2 && nup != 4 && nup != 6 && nup != 8 && nup != 9 && nup != 12 &&
        nup != 16)
      return Outcome::usage("--nup must be 1, 2, 4, 6, 8, 9, 12 or 16");
    if (nup > 1 && pcl5) return Outcome::failure("PCL jobs print one page per side (--nup 1)");
    p.NupCount = static_cast<std::uint16_t>(nup);
  }

  int duplex = -1;
  if (Outcome bad = readChoice(call, "duplex", {"none", "long", "short"}, duplex); !bad.succeeded())
    return bad;
  const bool booklet = call.option("booklet").has_value();
  if (booklet) {
    if (pcl5) return Outcome::failure("booklets print in PostScript or PCL XL only");
    // NupCount is read from the settings, so a printer default above 1 stops a booklet too; giving
    // --nup 1 as well lets it through.
    if (p.NupCount > 1) return Outcome::usage("--booklet and --nup cannot be combined");
    if (duplex == 0 || duplex == 1) return Outcome::usage("a booklet is bound on the short edge");
    p.BookletMode = 1;
    duplex = 2;
  }
  if (duplex >= 0) {
    if (duplex > 0 && !model.has(render::kFeatDuplex))
      return Outcome::failure("the printer's model has no duplex unit");
    // The index of the word is one below the DMDUP_ value: none, 0, becomes DMDUP_SIMPLEX (1),
    // long, 1, becomes DMDUP_VERTICAL (2), and short, 2, becomes DMDUP_HORIZONTAL (3).
    // DuplexBinding takes the index as it is. A booklet arrives here with 2.
    s.pub.dmDuplex = static_cast<SHORT>(duplex + 1);
    s.pub.dmFields |= DM_DUPLEX;
    p.DuplexBinding = static_cast<std::uint16_t>(duplex);
  }

  int orderChoice = -1;
  if (Outcome bad = readChoice(call, "page-order", {"normal", "driver", "reverse"}, orderChoice);
      !bad.succeeded())
    return bad;
  if (orderChoice >= 0) {
    // The settings' codes: 0 as printed, 1 driver-ordered, 3 reverse.
    const int order = orderChoice == 2 ? 3 : orderChoice;
    if (booklet && order != 3 && order != 0)
      return Outcome::usage("a booklet keeps its own page order");
    p.PageOrder = static_cast<std::uint32_t>(order);
  }

  if (Outcome bad = readSheet(call, "front-cover", p.ExtraSheets[2]); !bad.succeeded()) return bad;
  if (Outcome bad = readSheet(call, "back-cover", p.ExtraSheets[3]); !bad.succeeded()) return bad;
  if (Outcome bad = readSheet(call, "interleave", p.ExtraSheets[4]); !bad.succeeded()) return bad;
  if (call.option("slip")) {
    p.ExtraSheets[1].enabled = 1;
    p.ExtraSheets[1].tray = 15;
    p.ExtraSheets[1].printed = 0;
  }
  // Enabling the sheet is half of the work: printDocument also sends the banner's page through
  // printBanner once the document has started.
  if (call.option("banner")) {
    p.ExtraSheets[0].enabled = 1;
    p.ExtraSheets[0].tray = 15;
    p.ExtraSheets[0].printed = 0;
  }
  return Outcome::ok();
}

// The pages a tab sheet follows (0: before the first page), ascending and each once.
Outcome readTabSheets(const Invocation& call, int pages, std::vector<int>& keys) {
  const auto text = call.option("tab-sheet");
  if (!text) return Outcome::ok();
  std::string_view rest = *text;
  while (true) {
    const std::size_t comma = rest.find(',');
    // Without a further comma, substr takes all that is left, so the last item passes the same
    // checks. "0,3" gives 0 and then 3, while "3," leaves an empty item after the comma and is
    // refused.
    const std::string_view item = rest.substr(0, comma);
    int key = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), key);
    if (item.empty() || ec != std::errc() || end != item.data() + item.size() || key < 0 ||
        key > pages)
      return Outcome::usage("--tab-sheet takes page numbers from 0 to " + std::to_string(pages) +
                            " separated by commas, not '" + *text + "'");
    keys.push_back(key);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // printDocument walks the keys with one index beside its page counter, which works only on
  // sorted keys; a repeated key would capture a second tab for the same page.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  // The tab of the sheet after page n is captured while page n is the next to print, so the
  // sheet before the first page and the one after it would share one tab.
  if (keys.size() >= 2 && keys[0] == 0 && keys[1] == 1)
    return Outcome::usage("--tab-sheet cannot place sheets both before and after page 1");
  return Outcome::ok();
}

// A two-sided job inserts a sheet only where a sheet ends: after an even page or the last one.
// A sheet after an odd page would be skipped without a word, so it is refused.
Outcome checkTabSheetsFitSheets(const DevmodeFull& s, int pages, const std::vector<int>& keys) {
  const bool twoSided = s.priv.DuplexBinding != 0 && s.pub.dmDuplex > DMDUP_SIMPLEX;
  // With several pages per side, an odd page number no longer means the front of a sheet, so the
  // rule below is not applied.
  if (!twoSided || s.priv.NupCount > 1) return Outcome::ok();
  // In a job of 5 pages, key 3 is refused because page 4 belongs on the back of its sheet; 5
  // passes as the last page, and 0 passes as even.
  for (int key : keys)
    if (key % 2 == 1 && key != pages)
      return Outcome::usage(
          "--tab-sheet: a two-sided job places tab sheets only after an even "
          "page or the last page, and page " +
          std::to_string(key) + " is the front of its sheet");
  return Outcome::ok();
}

// Why a job did not reach its port, from the spooler's record of it: the port, the reason and
// where the job file is kept.
std::string deliveryFailure(int jobId, DWORD error) {
  // Without a usable record, be it no valid job number, no entry found or an entry without an
  // error text, the message falls back on the error number given by the caller.
  spooler::JobRecord job;
  if (jobId <= 0 || spooler::findJob(static_cast<DWORD>(jobId), job) != ERROR_SUCCESS ||
      job.error.empty())
    return "the document could not be ended (error " + std::to_string(error) + ")";
  std::string text = "the job did not reach port '" + job.port + "': " + job.error;
  if (!job.spoolFile.empty()) text += "; the job is kept in " + job.spoolFile;
  return text;
}

// Where a delivered job went, from the spooler's record of it and of its port: the file it was
// written to, the address it was sent to, or the job file the port left for its monitor.
std::string deliveryReport(int jobId) {
  spooler::JobRecord job;
  if (jobId <= 0 || spooler::findJob(static_cast<DWORD>(jobId), job) != ERROR_SUCCESS)
    return "the job was printed";
  const std::string port = "port " + fromAnsi(job.port);
  // The order of the tests decides the wording. A kept job file is reported before the port is
  // even looked up; then comes a port that is unknown or has no target, then the TCP monitor, and
  // what remains is reported as written to the target.
  if (!job.spoolFile.empty()) return port + " kept the job in " + job.spoolFile;
  spooler::PortRecord record;
  if (spooler::findPort(job.port, record) != ERROR_SUCCESS || record.target.empty())
    return port + " took the job";
  if (base::equalsNoCase(record.monitor, spooler::kTcpPortMonitor))
    return port + " sent the job to " + fromAnsi(record.target);
  return port + " wrote the job to " + fromAnsi(record.target);
}

// The inserted-sheet table: a tab sheet after each listed page, ended by a key of -1.
std::vector<char> tabSheetTable(const std::vector<int>& keys) {
  using render::ExtraSheetEntry;
  // Room for one entry more than there are keys, for the closing one: keys 0 and 3 give entries
  // with 0, 3 and -1. The vector starts zero-filled and only the entries are written, so the
  // header and the slack reach the driver as zeros.
  std::vector<char> block(render::kExtraSheetHeaderBytes +
                          (keys.size() + 1) * sizeof(ExtraSheetEntry) +
                          render::kExtraSheetBlockSlack);
  char* entries = block.data() + render::kExtraSheetHeaderBytes;
  for (std::size_t i = 0; i <= keys.size(); ++i) {
    ExtraSheetEntry e{};
    e.pageKey = i < keys.size() ? keys[i] : -1;
    e.tray = 15;
    e.tab = i < keys.size() ? 1 : 0;
    std::memcpy(entries + i * sizeof e, &e, sizeof e);
  }
  return block;
}

// Sends an escape that only passes data to the driver, with no output buffer. The callers here
// take a negative result as failure.
int escape(HDC dc, unsigned number, const void* in, std::size_t size) {
  return ExtEscape(dc, static_cast<int>(number), static_cast<int>(size), static_cast<LPCSTR>(in), 0,
                   nullptr);
}

// A tab sheet's tab, captured while the driver holds the pages: a page of its own that the
// driver keeps and prints on the inserted sheet.
bool captureTab(HDC dc, int tab) {
  const std::int32_t on = 1;
  render::TabBlock start{tab, 0, 1};
  render::TabBlock end{tab, 0, 3};
  return escape(dc, render::DRVESC_TAB_CAPTURE, &on, sizeof on) >= 0 &&
         escape(dc, render::DRVESC_TAB_START, &start, sizeof start) >= 0 &&
         escape(dc, render::DRVESC_TAB_END, &end, sizeof end) >= 0 &&
         escape(dc, render::DRVESC_END_TAB_CAPTURE, nullptr, 0) >= 0;
}

// The banner: a sheet of its own before the document's pages.
bool printBanner(HDC dc) {
  // Nothing is drawn between StartPage and EndPage, so the sheet's page is blank. The two escapes
  // have to enclose the page, and the document must have been started, since StartPage needs that.
  return escape(dc, render::DRVESC_BEGIN_EXTRA_SHEET, nullptr, 0) >= 0 && StartPage(dc) > 0 &&
         EndPage(dc) > 0 && escape(dc, render::DRVESC_END_EXTRA_SHEET, nullptr, 0) >= 0;
}

// The text job of --text FILE, --font and --size: the file read as UTF-8.
Outcome readTextJob(const Invocation& call, TextJob& job) {
  const std::string file = *call.option("text");
  job.font = base::utf8ToUtf16(call.option("font").value_or("Courier New"));
  if (job.font.empty() || job.font.size() >= LF_FACESIZE)
    return Outcome::usage("--font must name a face of 1 to 31 characters");
  if (Outcome bad = readNumber(call, "size", 1, 500, job.points); !bad.succeeded()) return bad;
  std::ifstream in(file, std::ios::binary);
  if (!in) return Outcome::failure("cannot read the text file '" + file + "'");
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  if (in.bad()) return Outcome::failure("cannot read the text file '" + file + "'");
  const int length = static_cast<int>(bytes.size());
  if (bytes.size() > 0x7FFFFFFF) return Outcome::failure("the text file '" + file + "' is too big");
  // The first call only counts the UTF-16 units and, because of MB_ERR_INVALID_CHARS, returns 0
  // for malformed input. An empty file is handled apart, as MultiByteToWideChar fails on a length
  // of 0 and the file would be taken for bad text.
  const int units = length == 0 ? 0
                                : MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                                      length, nullptr, 0);
  if (length > 0 && units <= 0)
    return Outcome::failure("the text file '" + file + "' is not UTF-8 text");
  job.text.assign(static_cast<std::size_t>(units), u'\0');
  if (units > 0)
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), length, job.text.data(),
                        units);
  if (!job.text.empty() && job.text.front() == u'\xFEFF')
    job.text.erase(0, 1);  // a byte-order mark
  return Outcome::ok();
}

// The text's pages as the printer lays them out, on an information device context of the job's
// settings.
Outcome layOutTextJob(const std::u16string& printer, const DevmodeFull& settings,
                      const TextJob& job, std::vector<TextPage>& pages) {
  // Uses the settings after the options were applied, so the lines are broken for the same device
  // settings that the job prints with. No document is started on this context; printDocument
  // creates another one for the job.
  HDC dc = CreateDCW(u"WINSPOOL", printer.c_str(), nullptr, &settings.pub);
  if (dc == nullptr)
    return Outcome::failure("cannot open the printer to lay out the text (error " +
                            std::to_string(GetLastError()) + ")");
  pages = LayOutText(dc, job);
  // Read before DeleteDC, which could replace the error left by the layout.
  const DWORD error = GetLastError();
  DeleteDC(dc);
  if (pages.empty())
    return Outcome::failure("cannot make the font of the text (error " + std::to_string(error) +
                            ")");
  return Outcome::ok();
}

// Checks the combinations of options, reads the input file, loads the printer's settings, applies
// the options and only then starts the document, so a refusal up to that point prints nothing.
// Once the device context for the job exists, failures are kept in outcome instead of being
// returned, so that control still reaches DeleteDC, and EndDoc if the document was started.
Outcome printDocument(const Invocation& call) {
  const bool testPage = call.option("test-page").has_value();
  const auto imageFile = call.option("image");
  if (testPage && imageFile) return Outcome::usage("--image and --test-page cannot be combined");
  int fitChoice = -1;
  if (Outcome bad = readChoice(call, "fit", {"page", "actual"}, fitChoice); !bad.succeeded())
    return bad;
  if (fitChoice >= 0 && !imageFile) return Outcome::usage("--fit goes with --image");
  const ImageFit fit = fitChoice == 1 ? ImageFit::Actual : ImageFit::Page;
  const bool text = call.option("text").has_value();
  if (text && imageFile) return Outcome::usage("--image and --text cannot be combined");
  if (text && (testPage || call.option("pages")))
    return Outcome::usage("--text makes its own pages: leave out --pages and --test-page");
  if (!text && (call.option("font") || call.option("size")))
    return Outcome::usage("--font and --size go with --text");
  TextJob textJob;
  if (text) {
    if (Outcome bad = readTextJob(call, textJob); !bad.succeeded()) return bad;
  }
  // A test page or picture starts with one page, which --pages replaces. Otherwise the count
  // starts at 0, a value that --pages cannot give because its lowest is 1, so 0 below still means
  // that no count was given.
  int pages = testPage || imageFile ? 1 : 0;
  if (Outcome bad = readNumber(call, "pages", 1, kMaxPages, pages); !bad.succeeded()) return bad;
  if (pages == 0 && !text)
    return Outcome::usage("print needs --pages N, --test-page, --image FILE or --text FILE");
  // The picture is read before anything is printed: a file that is not one prints nothing.
  QImage picture;
  if (imageFile) {
    std::string error;
    picture = ReadPicture(std::string(*imageFile), error);
    if (picture.isNull()) return Outcome::failure(error);
  }

  PrinterHandle printer;
  const std::string shown = *call.option("printer");
  if (Outcome bad = openPrinter(shown, PRINTER_ACCESS_USE, printer); !bad.succeeded()) return bad;
  std::string name;
  if (Outcome bad = ansiArgument(shown, "printer name", name); !bad.succeeded()) return bad;

  // The printer's own defaults, as the driver makes them, are the start of the job's settings.
  const std::string driverFolder = render::PrinterDriverFolder(printer.get());
  if (driverFolder.empty() || !render::CfgStoreBind(driverFolder))
    return Outcome::failure("cannot load the settings library of printer '" + shown + "'");
  auto model = render::ModelDescGet(printer.get(), name.c_str(), false);
  if (!model)
    return Outcome::failure("cannot read the model description of printer '" + shown + "'");
  auto settings = std::make_unique<DevmodeFull>();
  const std::u16string wide = base::ansiToWide(name);
  render::DevmodeContext ctx{printer.get(), model, nullptr};
  if (!render::DevmodeGetPrinterDefault(ctx, wide.c_str(), settings.get()))
    return Outcome::failure("cannot read the device settings of printer '" + shown + "'");
  // The settings have to be final before the text is laid out, because the layout gives the page
  // count, and the tab sheets are checked against both that count and the duplex setting.
  if (Outcome bad = applyOptions(call, *model, *settings); !bad.succeeded()) return bad;
  std::vector<TextPage> textPages;
  if (text) {
    if (Outcome bad = layOutTextJob(wide, *settings, textJob, textPages); !bad.succeeded())
      return bad;
    pages = static_cast<int>(textPages.size());
  }
  std::vector<int> tabKeys;
  if (Outcome bad = readTabSheets(call, pages, tabKeys); !bad.succeeded()) return bad;
  if (Outcome bad = checkTabSheetsFitSheets(*settings, pages, tabKeys); !bad.succeeded())
    return bad;
  // Has to happen before CreateDCW, which is where the settings are handed to the driver.
  if (!tabKeys.empty()) settings->priv.ChapterMode = 1;

  HDC dc = CreateDCW(u"WINSPOOL", wide.c_str(), nullptr, &settings->pub);
  if (dc == nullptr)
    return Outcome::failure("cannot open printer '" + shown + "' for printing (error " +
                            std::to_string(GetLastError()) + ")");
  const std::u16string docName = u"pallux print";
  DOCINFOW doc{static_cast<int>(sizeof(DOCINFOW)), docName.c_str(), nullptr, nullptr, 0};
  Outcome outcome = Outcome::ok();
  if (!tabKeys.empty()) {
    const std::vector<char> table = tabSheetTable(tabKeys);
    // The table goes to the driver before the document starts. If it is refused, StartDocW is not
    // called, neither branch below runs, and the context is simply deleted.
    if (escape(dc, render::DRVESC_SET_EXTRA_SHEETS, table.data(), table.size()) < 0)
      outcome = Outcome::failure("the driver refused the tab sheets");
  }
  const int jobId = outcome.succeeded() ? StartDocW(dc, &doc) : 0;
  if (outcome.succeeded() && jobId <= 0) {
    outcome = Outcome::failure("the printer refused the document (error " +
                               std::to_string(GetLastError()) + ")");
  } else if (outcome.succeeded()) {
    if (call.option("banner") && !printBanner(dc))
      outcome =
          Outcome::failure("the banner page failed (error " + std::to_string(GetLastError()) + ")");
    // nextTab only moves forward. With keys 0 and 3, key 0 is raised to 1 and captured before page
    // 1 as tab 0, and key 3 is captured before page 3 as tab 2, since two pages have been printed
    // by then.
    std::size_t nextTab = 0;
    for (int page = 1; page <= pages && outcome.succeeded(); ++page) {
      // The tab of the sheet after page n (n >= 1) or before page 1 (0) is captured before page
      // n and numbered by the pages printed so far.
      while (nextTab < tabKeys.size() && std::max(tabKeys[nextTab], 1) == page) {
        if (!captureTab(dc, page - 1))
          outcome = Outcome::failure("the tab sheet after page " +
                                     std::to_string(tabKeys[nextTab]) + " failed");
        ++nextTab;
      }
      // The chain runs the steps of a page in order: start it, draw what the job has, end it. The
      // first step that fails skips the rest, and the loop condition then stops further pages.
      // Without a test page, picture or text nothing is drawn, which gives the blank pages.
      if (outcome.succeeded() &&
          (StartPage(dc) <= 0 || (testPage && !DrawTestPage(dc)) ||
           (imageFile && !DrawPicture(dc, picture, fit)) ||
           (text && !DrawTextPage(dc, textJob, textPages[static_cast<std::size_t>(page - 1)])) ||
           EndPage(dc) <= 0))
        outcome = Outcome::failure("page " + std::to_string(page) + " failed (error " +
                                   std::to_string(GetLastError()) + ")");
    }
    // EndDoc stands to the left of && so that it also runs after a failed page. The earlier
    // failure is then kept, and EndDoc's own error becomes the message only when everything before
    // it went well.
    if (EndDoc(dc) <= 0 && outcome.succeeded())
      outcome = Outcome::failure(deliveryFailure(jobId, GetLastError()));
    else if (outcome.succeeded())
      std::cout << deliveryReport(jobId) << "\n";
  }
  DeleteDC(dc);
  return outcome;
}

// Each entry holds the name, the placeholder of the value and the help text; an empty placeholder
// goes with an option that is a plain switch. The true after --printer marks it as required, and
// printDocument relies on that when it dereferences the option without a test. Names and limits
// are repeated in the code above, so both have to change together.
constexpr Option kPrintOptions[] = {
    {"printer", "NAME", "the printer to print on", true},
    {"pages", "N", "the number of pages of the document (blank unless --test-page)"},
    {"test-page", "", "print the built-in test page (on every page; one page by default)"},
    {"image", "FILE", "print a BMP, PNG or JPEG picture (on every page; one page by default)"},
    {"fit", "FIT", "the picture's size: page (the printable area, the default) or actual"},
    {"text", "FILE", "print a UTF-8 text file, long lines wrapped, as many pages as it takes"},
    {"font", "NAME", "the face of --text (default: Courier New)"},
    {"size", "PT", "the size of --text in points, 1 to 500 (default: 10)"},
    {"language", "LANG", "ps, pcl or pclxl (default: the printer's)"},
    {"copies", "N", "copies of the document (1 to 999)"},
    {"nup", "N", "pages per side: 1, 2, 4, 6, 8, 9, 12 or 16 (PostScript and PCL XL)"},
    {"booklet", "", "fold the pages into a booklet (PostScript and PCL XL, short-edge duplex)"},
    {"duplex", "MODE", "none, long or short (edge of the binding)"},
    {"page-order", "ORDER", "normal, reverse, or driver (the driver replays the pages)"},
    {"front-cover", "KIND", "add a front cover: blank, or printed (page 1 on it)"},
    {"back-cover", "KIND", "add a back cover: blank, or printed (the last page on it)"},
    {"interleave", "KIND", "a transparency slip sheet after each page: blank or printed"},
    {"slip", "", "end the job with a slip sheet"},
    {"banner", "", "start the job with a banner page"},
    {"tab-sheet", "LIST",
     "insert a tab sheet after each listed page (0: before the first), e.g. 0,3"},
};

}  // namespace

const Command& printCommand() {
  static const Command command{
      .name = "print",
      .summary =
          "Print a document of blank pages, the test page, a picture or a text file on a printer.",
      .options = kPrintOptions,
      .run = printDocument,
      .details =
          "The job goes through the printer's driver to its port, with the printer's "
          "device settings\nchanged by the options."};
  return command;
}

}  // namespace pallux::tool
