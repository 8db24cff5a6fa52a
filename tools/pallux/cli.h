// The command-line framework of the `pallux` program: a tree of commands, each with its
// arguments and options, parsed into an Invocation and run by one function per command.
// Adding a command is adding a row to a table (see commands.h).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pallux::tool {

// Exit codes: 0 done, 1 the command could not be carried out, 2 the command line is wrong.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// What a command ends with. A failure carries one line for the user.
struct Outcome {
  int exitCode = kExitOk;
  std::string message;

  static Outcome ok() { return {}; }
  static Outcome failure(std::string message) { return {kExitFailure, std::move(message)}; }
  static Outcome usage(std::string message) { return {kExitUsage, std::move(message)}; }
  bool succeeded() const { return exitCode == kExitOk; }
};

struct Option {
  std::string_view name;     // without the leading "--"
  std::string_view metavar;  // what the value is called in help; empty for a flag
  std::string_view help;
  bool required = false;
};

class Invocation;

struct Command {
  std::string_view name;
  std::string_view summary;
  // Leaf commands: the required positional arguments, in order, and the options.
  std::span<const std::string_view> arguments = {};
  std::span<const Option> options = {};
  Outcome (*run)(const Invocation&) = nullptr;
  // Groups: the commands below this one (run is null).
  std::span<const Command> children = {};
  // Extra help text shown under the usage line (may be empty).
  std::string_view details = {};
};

// Settings that hold for the whole run.
struct Context {
  std::filesystem::path programDir;  // the folder of the pallux program: the driver folder
};

class Invocation {
 public:
  Invocation(const Context& context, std::string path)
      : context_(context), path_(std::move(path)) {}

  const Context& context() const { return context_; }
  // The command as typed, e.g. "printer add".
  const std::string& path() const { return path_; }
  const std::string& argument(std::size_t index) const { return arguments_.at(index); }
  std::optional<std::string> option(std::string_view name) const;

  void addArgument(std::string value) { arguments_.push_back(std::move(value)); }
  bool setOption(std::string_view name, std::string value);
  std::size_t argumentCount() const { return arguments_.size(); }

 private:
  const Context& context_;
  std::string path_;
  std::vector<std::string> arguments_;
  std::map<std::string, std::string, std::less<>> options_;
};

// Finds the command named by args in the tree under root, parses its arguments and runs it.
// "--help" or "-h" at any level prints that level's help to `out`. Usage errors name the
// command and point at its help.
Outcome dispatch(const Command& root, const Context& context, std::span<const std::string> args,
                 std::ostream& out);

// The help text of a command (group or leaf); `path` is the command as typed, e.g. "pallux port".
std::string helpFor(const Command& command, std::string_view path);

}  // namespace pallux::tool
