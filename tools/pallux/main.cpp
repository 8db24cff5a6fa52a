// pallux: sets up and looks after the printers of this driver on this machine (the work the
// driver's installer does on the original platform) and reads and writes their settings.
#include <array>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/fs/root.h"
#include "tools/pallux/cli.h"
#include "tools/pallux/commands.h"

namespace {

namespace stdfs = std::filesystem;
using pallux::tool::Command;
using pallux::tool::Outcome;

constexpr std::string_view kTopDetails =
    "Global options (before or after the command):\n"
    "  --root DIR  the root folder that holds the spooler, the registry and the Windows drive\n"
    "              (default: $PALLUX_ROOT, else ~/.local/share/pallux)";

// Takes "--root DIR" / "--root=DIR" out of the arguments (up to a "--"). Returns false with a
// message when it is given without a folder or twice.
bool takeRootOption(std::vector<std::string>& args, std::optional<std::string>& root,
                    std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") break;
    std::optional<std::string> value;
    std::size_t taken = 0;
    if (args[i] == "--root") {
      if (i + 1 == args.size()) {
        error = "option --root needs a value DIR (see 'pallux --help')";
        return false;
      }
      value = args[i + 1];
      taken = 2;
    } else if (args[i].rfind("--root=", 0) == 0) {
      value = args[i].substr(7);
      taken = 1;
    }
    if (!value) continue;
    if (root) {
      error = "option --root given twice (see 'pallux --help')";
      return false;
    }
    if (value->empty()) {
      error = "option --root needs a folder (see 'pallux --help')";
      return false;
    }
    root = value;
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
               args.begin() + static_cast<std::ptrdiff_t>(i + taken));
    --i;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::optional<std::string> root;
  std::string error;
  if (!takeRootOption(args, root, error)) {
    std::cerr << "pallux: " << error << "\n";
    return pallux::tool::kExitUsage;
  }

  std::error_code ec;
  if (root) {
    stdfs::path folder = stdfs::absolute(*root, ec);
    pallux::fs::setRoot(folder);
    // Programs this one starts find the same root.
    ::setenv("PALLUX_ROOT", folder.c_str(), 1);
  }
  stdfs::create_directories(pallux::fs::root(), ec);
  if (ec) {
    std::cerr << "pallux: cannot create the root folder " << pallux::fs::root().string() << ": "
              << ec.message() << "\n";
    return pallux::tool::kExitFailure;
  }

  pallux::tool::Context context;
  context.programDir = stdfs::read_symlink("/proc/self/exe", ec).parent_path();

  const std::array<Command, 7> groups = {
      pallux::tool::printerCommands(), pallux::tool::portCommands(),   pallux::tool::dataCommands(),
      pallux::tool::printCommand(),    pallux::tool::folderCommands(), pallux::tool::fontsCommand(),
      pallux::tool::macrosCommand()};
  const Command top{.name = "pallux",
                    .summary =
                        "Set up the printers of this driver and read or write their "
                        "settings.",
                    .children = groups,
                    .details = kTopDetails};

  Outcome outcome = pallux::tool::dispatch(top, context, args, std::cout);
  std::cout.flush();
  if (!outcome.succeeded()) std::cerr << "pallux: " << outcome.message << "\n";
  return outcome.exitCode;
}
