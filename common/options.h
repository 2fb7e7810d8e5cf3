#ifndef COMMON_OPTIONS_H_
#define COMMON_OPTIONS_H_

#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// Command-line options of the programs. An option is written with one or two
// dashes, its value following as the next argument or after "=" ("-db x",
// "--db=x"). A bool option given alone is true; its value can only follow
// "=" ("-verbose=false"). A later occurrence overrides an earlier one.
// Options end at the first argument that is not an option, or after "--";
// an argument left there is refused, since a program that skipped it would run
// with settings its user did not mean ("-drop_loaded false" is true).
// "-h" and "-help" ask for the usage listing.
//
// Not thread-safe; meant for the main thread at start-up.
class OptionSet {
 public:
  // Sets the option from its text; returns an error text, or "" on success.
  using Setter = std::function<std::string(std::string_view)>;

  // `program` is the name shown in the usage listing's first line.
  explicit OptionSet(std::string program);

  // Registers an option and stores its default in the target right away. The
  // usage text may name the option's argument between back-quotes ("`name`");
  // the listing prints it after the option and drops the quotes. A secret
  // default (a password) is never shown in the listing.
  void AddString(std::string name, std::string* target, std::string default_value,
                 std::string usage, bool secret_default = false);
  void AddBool(std::string name, bool* target, bool default_value, std::string usage);
  // `set` receives every value given; `default_text` is only shown.
  void AddCustom(std::string name, Setter set, std::string default_text, std::string usage);

  enum class ParseResult { kOk, kHelp, kError };

  // Parses `args` (the arguments after the program name). kHelp: the usage
  // listing was printed to `err`. kError: one line naming the problem (an
  // unknown option, a missing or bad value, an argument left after the
  // options) and the listing were printed to `err`.
  ParseResult Parse(const std::vector<std::string>& args, std::ostream& err);

  // "Usage of <program>:" and every option in alphabetical order.
  void PrintUsage(std::ostream& out) const;

 private:
  struct Option {
    bool is_bool = false;
    Setter set;
    std::string default_text;  // shown in the listing unless empty or hidden
    bool show_default = true;
    std::string argument_name;
    std::string usage;
  };

  void Add(std::string name, Option option, std::string_view fallback_argument_name);
  // Where the options ended, for the complaint about an argument left there.
  struct End {
    bool stop = false;
    bool help = false;
    bool double_dash = false;  // "--" ended them
    std::string bool_alone;    // the last option was this bool, without "="
  };

  // Parses one option at args[i]; advances i. Returns an error text or "".
  std::string ParseOne(const std::vector<std::string>& args, std::size_t& i, End& end);

  std::string program_;
  std::map<std::string, Option, std::less<>> options_;
};

// Reads "1", "t", "T", "true", "TRUE", "True" as true and "0", "f", "F",
// "false", "FALSE", "False" as false; anything else fails.
bool ParseBoolText(std::string_view text, bool& value);

}  // namespace common

#endif  // COMMON_OPTIONS_H_
