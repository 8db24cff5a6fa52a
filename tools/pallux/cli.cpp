/*
 * Turns a list of words into a call of one command's function. dispatch descends from the root by
 * matching child names, parses the remaining words into an Invocation, checks them against the
 * leaf's tables and calls its run. The path grows with each matched name and feeds both help and
 * usage errors, which come back as Outcomes. Help is built from the same tables that parsing
 * reads, so a new option row takes effect in both.
 */
#include "tools/pallux/cli.h"

#include <algorithm>
#include <cctype>

namespace pallux::tool {

std::optional<std::string> Invocation::option(std::string_view name) const {
  auto it = options_.find(name);
  if (it == options_.end()) return std::nullopt;
  return it->second;
}

// emplace leaves an existing entry alone and reports false, which is how dispatch notices an
// option given twice.
bool Invocation::setOption(std::string_view name, std::string value) {
  return options_.emplace(std::string(name), std::move(value)).second;
}

namespace {

bool isHelp(std::string_view arg) {
  return arg == "--help" || arg == "-h";
}

// "-5" is a value (a negative number), not an option.
bool looksLikeOption(std::string_view arg) {
  // A lone "-" is too short to count and stays a positional argument. The cast matters because
  // isdigit is undefined for negative char values other than EOF.
  return arg.size() > 1 && arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1]));
}

std::string seeHelp(std::string_view path) {
  return " (see '" + std::string(path) + " --help')";
}

// "pallux printer add" -> "printer add": the prefix that usage messages carry.
std::string_view commandOnly(std::string_view path) {
  // The bare program name has no space and gives an empty view, so errors at the top level carry
  // no prefix.
  auto space = path.find(' ');
  return space == std::string_view::npos ? std::string_view{} : path.substr(space + 1);
}

Outcome usageError(std::string_view path, const std::string& what) {
  std::string_view command = commandOnly(path);
  std::string line = command.empty() ? what : std::string(command) + ": " + what;
  return Outcome::usage(line + seeHelp(path));
}

const Option* findOption(const Command& command, std::string_view name) {
  for (const Option& option : command.options)
    if (option.name == name) return &option;
  return nullptr;
}

std::string synopsis(const Command& command, std::string_view path) {
  std::string line = "usage: " + std::string(path);
  if (command.run == nullptr) return line + " COMMAND [ARGS...]";
  for (std::string_view argument : command.arguments) line += " " + std::string(argument);
  for (const Option& option : command.options) {
    std::string text = "--" + std::string(option.name);
    if (!option.metavar.empty()) text += " " + std::string(option.metavar);
    // Required options stand bare, the others in brackets, such as [--type TYPE].
    line += option.required ? " " + text : " [" + text + "]";
  }
  return line;
}

// Two columns; the second is wrapped at word boundaries to keep lines within a terminal.
void appendRows(std::string& text, const std::vector<std::pair<std::string, std::string>>& rows) {
  constexpr std::size_t kLineWidth = 96;
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.first.size());
  const std::size_t indent = width + 4;
  // With a first column of 20 the indent is 24 and the room 72. The floor of 20 keeps the second
  // column usable, and the unsigned subtraction from wrapping, when the first column is very wide.
  const std::size_t room = kLineWidth > indent + 20 ? kLineWidth - indent : 20;
  for (const auto& row : rows) {
    text += "  " + row.first + std::string(width - row.first.size() + 2, ' ');
    std::string_view rest = row.second;
    while (rest.size() > room) {
      // Searching up to and including room lets a word that ends exactly at the limit stay on the
      // line. A word longer than the room is not split: the line runs on to the next space, or to
      // the end of the text.
      std::size_t cut = rest.rfind(' ', room);
      if (cut == std::string_view::npos || cut == 0) cut = rest.find(' ');
      if (cut == std::string_view::npos) break;
      text += std::string(rest.substr(0, cut)) + "\n" + std::string(indent, ' ');
      rest = rest.substr(cut + 1);
    }
    text += std::string(rest) + "\n";
  }
}

}  // namespace

std::string helpFor(const Command& command, std::string_view path) {
  std::string text = synopsis(command, path) + "\n\n" + std::string(command.summary) + "\n";
  if (!command.details.empty()) text += "\n" + std::string(command.details) + "\n";
  if (command.run == nullptr) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const Command& child : command.children)
      rows.emplace_back(std::string(child.name), std::string(child.summary));
    text += "\nCommands:\n";
    appendRows(text, rows);
    text += "\nRun '" + std::string(path) + " COMMAND --help' for the help of one command.\n";
  } else {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const Option& option : command.options) {
      std::string name = "--" + std::string(option.name);
      if (!option.metavar.empty()) name += " " + std::string(option.metavar);
      rows.emplace_back(name, std::string(option.help));
    }
    rows.emplace_back("-h, --help", "show this help");
    text += "\nOptions:\n";
    appendRows(text, rows);
  }
  return text;
}

Outcome dispatch(const Command& root, const Context& context, std::span<const std::string> args,
                 std::ostream& out) {
  const Command* command = &root;
  std::string path = std::string(root.name);
  std::size_t index = 0;

  while (command->run == nullptr) {
    if (index == args.size()) return usageError(path, "missing command");
    const std::string& word = args[index];
    if (isHelp(word)) {
      out << helpFor(*command, path);
      return Outcome::ok();
    }
    if (looksLikeOption(word)) return usageError(path, "unknown option '" + word + "'");
    auto it = std::find_if(command->children.begin(), command->children.end(),
                           [&](const Command& child) { return child.name == word; });
    if (it == command->children.end()) return usageError(path, "unknown command '" + word + "'");
    command = &*it;
    path += " " + word;
    ++index;
  }

  Invocation invocation(context, std::string(commandOnly(path)));
  bool optionsEnded = false;
  for (; index < args.size(); ++index) {
    const std::string& word = args[index];
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && isHelp(word)) {
      out << helpFor(*command, path);
      return Outcome::ok();
    }
    if (!optionsEnded && looksLikeOption(word)) {
      if (word.rfind("--", 0) != 0) return usageError(path, "unknown option '" + word + "'");
      std::string_view body = std::string_view(word).substr(2);
      std::optional<std::string> value;
      if (auto equals = body.find('='); equals != std::string_view::npos) {
        // Only the first "=" splits, so --name=a=b gives the value a=b, and --name= gives an empty
        // value that still counts as given. The value is copied out before body is cut short.
        value = std::string(body.substr(equals + 1));
        body = body.substr(0, equals);
      }
      const Option* option = findOption(*command, body);
      if (option == nullptr)
        return usageError(path, "unknown option '--" + std::string(body) + "'");
      if (option->metavar.empty()) {
        if (value) return usageError(path, "option --" + std::string(body) + " takes no value");
        // A flag is stored with an empty text, so a command must test whether option() holds a
        // value, not what it contains.
        value = std::string();
      } else if (!value) {
        if (index + 1 == args.size())
          return usageError(path, "option --" + std::string(body) + " needs a value " +
                                      std::string(option->metavar));
        // The next word is taken whatever it looks like, so a value may start with a dash; after
        // "--type", even --help is the value.
        value = args[++index];
      }
      if (!invocation.setOption(option->name, std::move(*value)))
        return usageError(path, "option --" + std::string(body) + " given twice");
      continue;
    }
    invocation.addArgument(word);
  }

  // The count picks the name to report: one word given to a command that wants PRINTER SECTION KEY
  // makes arguments[1], SECTION, the missing one.
  if (invocation.argumentCount() < command->arguments.size())
    return usageError(path,
                      "missing " + std::string(command->arguments[invocation.argumentCount()]));
  if (invocation.argumentCount() > command->arguments.size())
    return usageError(
        path, "unexpected argument '" + invocation.argument(command->arguments.size()) + "'");
  // Checked after the whole line has been parsed, so --help works without the required options.
  for (const Option& option : command->options) {
    if (option.required && !invocation.option(option.name))
      return usageError(
          path, "missing --" + std::string(option.name) + " " + std::string(option.metavar));
  }
  return command->run(invocation);
}

}  // namespace pallux::tool
