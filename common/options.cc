/*
 * Command-line options are registered under a name with a setter, then parsed strictly: an
 * argument that belongs to no option is an error. The Add methods build an Option and store it in
 * options_, where ParseOne looks names up and PrintUsage lists them. Parse runs ParseOne over the
 * arguments, sharing with it an index and an End record that tells why parsing stopped. The string
 * and bool setters write straight to the caller's variables, so options before a bad one have
 * already taken effect.
 */
#include "common/options.h"

#include <ostream>
#include <utility>

namespace common {

namespace {

// Splits "the `name` of it" into "name" and "the name of it".
void TakeArgumentName(const std::string& usage, std::string& name, std::string& plain) {
  // A missing or lone backquote leaves the text as it is and `name` untouched. `name` must not be
  // the same string as `usage`, which is read again after `name` is written.
  const auto open = usage.find('`');
  const auto close = open == std::string::npos ? open : usage.find('`', open + 1);
  if (close == std::string::npos) {
    plain = usage;
    return;
  }
  name = usage.substr(open + 1, close - open - 1);
  plain = usage.substr(0, open) + name + usage.substr(close + 1);
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

// Accepts exactly the spellings listed, so "yes" and "tRue" fail; on failure `value` keeps what it
// had.
bool ParseBoolText(std::string_view text, bool& value) {
  for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (text == yes) return value = true, true;
  }
  for (std::string_view no : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (text == no) return value = false, true;
  }
  return false;
}

OptionSet::OptionSet(std::string program) : program_(std::move(program)) {}

void OptionSet::Add(std::string name, Option option, std::string_view fallback_argument_name) {
  std::string usage;
  TakeArgumentName(option.usage, option.argument_name, usage);
  if (option.argument_name.empty()) option.argument_name = fallback_argument_name;
  option.usage = std::move(usage);
  // A second registration under the same name replaces the first.
  options_[std::move(name)] = std::move(option);
}

void OptionSet::AddString(std::string name, std::string* target, std::string default_value,
                          std::string usage, bool secret_default) {
  *target = default_value;
  Option option;
  // The setter keeps the pointer, so the target must outlive every later Parse.
  option.set = [target](std::string_view value) {
    target->assign(value);
    return std::string();
  };
  option.default_text = secret_default || default_value.empty() ? "" : Quoted(default_value);
  option.usage = std::move(usage);
  Add(std::move(name), std::move(option), "string");
}

void OptionSet::AddBool(std::string name, bool* target, bool default_value, std::string usage) {
  *target = default_value;
  Option option;
  option.is_bool = true;
  option.set = [target](std::string_view value) {
    return ParseBoolText(value, *target) ? std::string() : std::string("parse error");
  };
  option.default_text = default_value ? "true" : "";
  option.usage = std::move(usage);
  Add(std::move(name), std::move(option), "");
}

void OptionSet::AddCustom(std::string name, Setter set, std::string default_text,
                          std::string usage) {
  Option option;
  option.set = std::move(set);
  option.default_text = default_text.empty() ? "" : Quoted(default_text);
  option.usage = std::move(usage);
  Add(std::move(name), std::move(option), "value");
}

// Handles the argument at `i` and moves `i` past what it consumed. The returned text is the
// problem, empty when there is none. A stray argument is left at `i` for Parse to report.
std::string OptionSet::ParseOne(const std::vector<std::string>& args, std::size_t& i, End& end) {
  const std::string& arg = args[i];
  if (arg.size() < 2 || arg[0] != '-') {
    end.stop = true;
    return "";
  }
  // A stray argument has already returned above without clearing this, so Parse sees a name here
  // only when a bool option without a value came directly before the stray.
  end.bool_alone.clear();
  std::size_t dashes = 1;
  if (arg[1] == '-') {
    dashes = 2;
    if (arg.size() == 2) {  // "--" ends the options and is consumed
      ++i;
      end.stop = true;
      end.double_dash = true;
      return "";
    }
  }
  std::string name = arg.substr(dashes);
  if (name.empty() || name[0] == '-' || name[0] == '=') return "bad flag syntax: " + arg;
  ++i;

  std::string value;
  // The first "=" splits, so "-a=b=c" gives a the value "b=c".
  const auto equals = name.find('=');
  const bool has_value = equals != std::string::npos;
  if (has_value) {
    value = name.substr(equals + 1);
    name.resize(equals);
  }
  const auto found = options_.find(name);
  // Registered names are looked up first, so a program may define its own -h or -help.
  if (found == options_.end()) {
    if (name == "h" || name == "help") {
      end.help = true;
      return "";
    }
    return "flag provided but not defined: -" + name;
  }
  const Option& option = found->second;
  if (option.is_bool) {
    if (!has_value) {
      value = "true";
      end.bool_alone = name;
    }
    if (!option.set(value).empty()) {
      return "invalid boolean value " + Quoted(value) + " for -" + name + ": parse error";
    }
    return "";
  }
  if (!has_value) {
    if (i >= args.size()) return "flag needs an argument: -" + name;
    // The next argument is taken whatever it looks like: in "-name -x" the value is "-x".
    value = args[i++];
  }
  const std::string problem = option.set(value);
  if (!problem.empty()) return "invalid value " + Quoted(value) + " for flag -" + name + ": " + problem;
  return "";
}

OptionSet::ParseResult OptionSet::Parse(const std::vector<std::string>& args, std::ostream& err) {
  std::size_t i = 0;
  End end;
  std::string problem;
  while (i < args.size() && !end.stop && problem.empty()) {
    problem = ParseOne(args, i, end);
    if (end.help) {
      PrintUsage(err);
      return ParseResult::kHelp;
    }
  }
  // Arguments are left over without a problem only after a stop. For "-v false" with a bool v, v
  // is already true and "false" is the stray, so the message suggests "-v=false".
  if (problem.empty() && i < args.size()) {
    const std::string& stray = args[i];
    bool ignored = false;
    problem = "unexpected argument " + Quoted(stray);
    if (end.double_dash) {
      problem += " after \"--\": only options are accepted";
    } else if (!end.bool_alone.empty() && ParseBoolText(stray, ignored)) {
      problem += " after -" + end.bool_alone + ", whose value can only follow \"=\": write -" +
                 end.bool_alone + "=" + stray;
    } else {
      problem += ": only options are accepted (-name value or -name=value)";
    }
  }
  if (!problem.empty()) {
    err << problem << '\n';
    PrintUsage(err);
    return ParseResult::kError;
  }
  return ParseResult::kOk;
}

void OptionSet::PrintUsage(std::ostream& out) const {
  out << "Usage of " << program_ << ":\n";
  for (const auto& [name, option] : options_) {
    std::string line = "  -" + name;
    if (!option.argument_name.empty()) line += " " + option.argument_name;
    // One-letter options without an argument keep their text on the same line.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    for (char c : option.usage) {
      line += c;
      // Keeps the later lines of a multi-line text indented under their option.
      if (c == '\n') line += "    \t";
    }
    if (!option.default_text.empty()) line += " (default " + option.default_text + ")";
    out << line << '\n';
  }
}

}  // namespace common
