/*
 * Gives each installer test a computer of its own: a temporary root with a port, a driver and one
 * printer, plus an open session and the bound settings store. The current root is global, so the
 * helpers that read printer and host values see the host entered last. Message boxes are answered
 * from a queue and recorded instead of being shown. Set-up creates the host before binding and
 * opening the session, and tear-down releases the global state before the host goes away.
 */
#include "installers/tests/installer_fixture.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "installers/common/binding.h"
#include "installers/common/directory.h"
#include "installers/common/messages.h"
#include "installers/common/session.h"
#include "installers/common/text.h"
#include "platform/base/codepage.h"
#include "platform/fs/path.h"
#include "platform/fs/root.h"
#include "platform/spooler/winspool.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "settings/cfgstore.h"

namespace pallux::installers::testing {
namespace {

// The boxes' texts in the code page the installers write them in.
int recordMessage(const pallux::ui::MessageBoxRequest& box) {
  shownMessages().push_back(
      {pallux::base::wideToAnsi(box.text), pallux::base::wideToAnsi(box.caption), box.type});
  std::vector<int>& answers = messageAnswers();
  // With no answer queued the box returns 1, which is OK; each queued answer serves for one box.
  if (answers.empty()) return 1;
  const int answer = answers.front();
  answers.erase(answers.begin());
  return answer;
}

}  // namespace

// The queue and the list of messages outlive a single test, which is why SetUp empties both.
std::vector<int>& messageAnswers() {
  static std::vector<int> answers;
  return answers;
}

std::vector<ShownMessage>& shownMessages() {
  static std::vector<ShownMessage> messages;
  return messages;
}

Host::Host(int model) : root_(std::make_unique<pallux::testing::TempRoot>()) {
  const std::filesystem::path phd = root_->path() / "model.phd";
  // The stream is a temporary and closes at the end of this statement, so the model file is
  // complete before the driver that names it is registered.
  std::ofstream(phd, std::ios::binary)
      << "[General]\nModelName=" << kModelName << "\nModelID=" << model << "\n";
  // The order is fixed by the references: the printer names both the port and the driver, so these
  // two come first.
  pallux::spooler::addPort("FILE:", "Local Port", output().string());
  // The spooler structures hold plain writable pointers, so the texts are kept in local strings
  // that live until the calls are done.
  std::string driverName = "Pallux PX-T1";
  std::string environment = "Windows x64";
  std::string driverPath = (root_->path() / "rendcore.so").string();
  std::string data = phd.string();
  std::string config = (root_->path() / "ui.so").string();
  DRIVER_INFO_2A driver{3,           driverName.data(), environment.data(), driverPath.data(),
                        data.data(), config.data()};
  // A constructor cannot use the ASSERT macros, which return from the function; a failure is noted
  // and the construction goes on.
  EXPECT_TRUE(AddPrinterDriverA(nullptr, 2, reinterpret_cast<BYTE*>(&driver)));
  std::string printer = kPrinter;
  std::string port = "FILE:";
  std::string processor = "WinPrint";
  std::string datatype = "RAW";
  PRINTER_INFO_2A info{};
  info.pPrinterName = printer.data();
  info.pPortName = port.data();
  info.pDriverName = driverName.data();
  info.pPrintProcessor = processor.data();
  info.pDatatype = datatype.data();
  info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  HANDLE handle = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  EXPECT_NE(handle, nullptr);
  if (handle != nullptr) ClosePrinter(handle);
}

Host::~Host() = default;

void Host::enter() const {
  pallux::fs::setRoot(root_->path());
}

std::filesystem::path Host::dataFile(DWORD folder, const std::string& name) const {
  return pallux::fs::toNative(windowsDataFile(folder, name));
}

std::string Host::windowsDataFile(DWORD folder, const std::string& name) const {
  // Asking for a path also makes this host the current one, for dataFile as well. A test that
  // names a file of another host therefore has to enter its own host again before further printer
  // calls.
  enter();
  return JoinPath(DataFolder(folder), name);
}

void InstallerTest::SetUp() {
  shownMessages().clear();
  messageAnswers().clear();
  pallux::ui::setMessageBoxAnswerer(recordMessage);
  host_ = std::make_unique<Host>(55);
  const std::string cfg = (pallux::testing::driverDir() / "cfgstore.so").string();
  // If the store cannot be bound, set-up ends here and no session is opened.
  ASSERT_TRUE(BindCfgStoreFrom(cfg.c_str()));
  startSession(55);
}

void InstallerTest::TearDown() {
  // The directories, the session and the store binding are global and would carry over into the
  // next test. They are let go while the host still exists.
  FontDirectory::free();
  PsFontDirectory::free();
  MacroDirectory::free();
  CurrentSession() = Session{};
  UnbindCfgStore();
  pallux::ui::setMessageBoxAnswerer(nullptr);
  host_.reset();
}

void InstallerTest::startSession(int model, int flags) {
  Session& s = CurrentSession();
  // Starting from an empty session clears whatever an earlier one left, such as change flags, so
  // tests can call this repeatedly to change rights.
  s = Session{};
  s.open = true;
  CopyField(s.printer, kPrinter);
  s.model = model;
  s.flags = flags;
}

namespace {

// Opens the test printer of the current root for the length of one helper call. If opening fails
// the handle stays null and the destructor has nothing to close.
struct Printer {
  HANDLE h = nullptr;
  Printer() {
    PRINTER_DEFAULTSA all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    OpenPrinterA(const_cast<char*>(kPrinter), &h, &all);
  }
  ~Printer() {
    if (h != nullptr) ClosePrinter(h);
  }
};

}  // namespace

std::vector<std::uint8_t> InstallerTest::printerBinary(const std::string& name) {
  Printer p;
  DWORD type = 0;
  DWORD needed = 0;
  std::vector<std::uint8_t> data(8192);
  // A value longer than 8192 bytes fails like a missing one, and both give an empty vector.
  if (GetPrinterDataA(p.h, const_cast<char*>(name.c_str()), &type, data.data(),
                      static_cast<DWORD>(data.size()), &needed) != ERROR_SUCCESS)
    return {};
  data.resize(needed);
  return data;
}

std::string InstallerTest::printerText(const std::string& name) {
  const std::vector<std::uint8_t> data = printerBinary(name);
  std::string text(data.begin(), data.end());
  // The text ends at the first NUL; without one, find returns npos and the whole value is kept.
  return text.substr(0, text.find('\0'));
}

bool InstallerTest::printerValueExists(const std::string& name) {
  Printer p;
  DWORD type = 0;
  DWORD needed = 0;
  // One byte is enough to ask: a longer value answers ERROR_MORE_DATA, which also proves that it
  // exists.
  BYTE probe[1];
  const DWORD r =
      GetPrinterDataA(p.h, const_cast<char*>(name.c_str()), &type, probe, sizeof probe, &needed);
  return r == ERROR_SUCCESS || r == ERROR_MORE_DATA;
}

DWORD InstallerTest::printerDword(const std::string& name, DWORD missing) {
  const std::vector<std::uint8_t> data = printerBinary(name);
  // Data of another length than four bytes counts as missing. The bytes are joined lowest first,
  // so 05 00 00 00 gives 5, and the cast keeps the top byte out of the sign bit of an int.
  if (data.size() != 4) return missing;
  return data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24);
}

std::vector<std::uint8_t> InstallerTest::hostBinary(DWORD store, const std::string& name) {
  Printer p;
  std::vector<std::uint8_t> data(8192);
  // The size goes in as the room available and comes back as the length of the data.
  DWORD size = static_cast<DWORD>(data.size());
  if (Cfg().GetData(p.h, store, kHostSection, name.c_str(), data.data(), &size) != ERROR_SUCCESS)
    return {};
  data.resize(size);
  return data;
}

std::string InstallerTest::hostText(DWORD store, const std::string& name) {
  Printer p;
  char text[4096] = {};
  DWORD size = sizeof text;
  if (Cfg().GetString(p.h, store, kHostSection, name.c_str(), text, &size) != ERROR_SUCCESS)
    return {};
  return text;
}

bool InstallerTest::hostValueExists(DWORD store, const std::string& name) {
  Printer p;
  BYTE probe[1];
  DWORD size = sizeof probe;
  const DWORD r = Cfg().GetData(p.h, store, kHostSection, name.c_str(), probe, &size);
  return r == ERROR_SUCCESS || r == ERROR_MORE_DATA;
}

DWORD InstallerTest::hostDword(DWORD store, const std::string& name, DWORD missing) {
  Printer p;
  DWORD value = 0;
  if (Cfg().GetDword(p.h, store, kHostSection, name.c_str(), &value) != ERROR_SUCCESS)
    return missing;
  return value;
}

std::string InstallerTest::output() const {
  return readFile(host_->output());
}

std::vector<std::uint8_t> InstallerTest::writeMetricFile(DWORD folder, const std::string& name,
                                                         const std::string& face, int weight) {
  std::vector<std::uint8_t> record(689, 0);
  // Eight bytes take in the closing NUL of the seven-letter mark.
  std::memcpy(record.data(), "PalxPFM", 8);
  record[8] = 1;
  // The face is copied without a length check. It must be at most 64 characters, so that a zero
  // byte from the fill still ends it before offset 75.
  std::memcpy(record.data() + 10, face.data(), face.size());
  record[75] = 10;
  // The weight is stored low byte first: 700 is 0x02BC and becomes BC 02.
  record[96] = static_cast<std::uint8_t>(weight & 0xFF);
  record[97] = static_cast<std::uint8_t>(weight >> 8);
  record[102] = 0x20;
  const std::filesystem::path path = host_->dataFile(folder, name);
  std::filesystem::create_directories(path.parent_path());
  writeFile(path, std::string(record.begin(), record.end()));
  return record;
}

void InstallerTest::writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  // Binary mode keeps line ends and high bytes as given, and an existing file is replaced.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string InstallerTest::readFile(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

FontRecord makeFontRecord(int id, int type, const std::string& metric, const std::string& file,
                          int flags) {
  FontRecord r{};
  r.id = id;
  r.type = type;
  r.flags = flags;
  CopyField(r.metricFile, metric);
  CopyField(r.file, file);
  // The value -1 marks a font that does not come from a catalogue, since 0 would be a valid record
  // index.
  r.catalogIndex = -1;
  return r;
}

MacroRecord makeMacroRecord(int id, int type, const std::string& name, const std::string& file,
                            int flags) {
  MacroRecord r{};
  r.id = id;
  r.type = type;
  r.flags = flags;
  CopyField(r.name, name);
  CopyField(r.file, file);
  return r;
}

}  // namespace pallux::installers::testing
