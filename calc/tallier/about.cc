/*
 * Builds the program's help text and answers a start that carried arguments, without doing a run.
 * AnswerArguments finds the current directory, has AboutText put it into the text, then picks
 * stream and status: a lone help or version request succeeds on standard output, everything else
 * is a usage error on standard error.
 */
#include "calc/tallier/about.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/utf8_path.h"
#include "common/version.h"

namespace tallier {

std::string AboutText(const std::string& workingDirectory) {
  return std::string("tallier ") + common::VersionText() +
         ": the ZUMEK calculator. It post-processes the output of one ZUMEK worker run.\n"
         "\n"
         "Usage: tallier\n"
         "  It takes no arguments: ZUMEK starts it in the working directory of a worker run.\n"
         "  Any argument only prints this text (status 0 for -h, -help and -version, else 2).\n"
         "\n"
         "It works in the current working directory, now " + workingDirectory + ":\n"
         "  reads   extmodules (the module list), zumekworkeroutput, zumekworkeractivityoutput,\n"
         "          the support, fuel and fuel supply tables (extconstants, extfueltype, ...),\n"
         "          and the base rate and setup tables of the modules that extmodules names\n"
         "  writes  newzumekworkeroutput, newzumekworkeroutput_detail (module outputfulldetail),\n"
         "          newbaserateoutput and newzumekworkeractivityoutput, each under the name\n"
         "          <name>.tmp until it is complete, then in place of the previous one\n"
         "  holds   tallier.lock, so that one run at a time works in the directory\n";
}

int AnswerArguments(const std::vector<std::string>& args) {
  // With an error code, current_path reports a failure instead of throwing, so the text still
  // prints; the reason then takes the place of the directory.
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::current_path(error);
  const std::string about =
      AboutText(error ? "(unknown: " + error.message() + ")" : common::Utf8FromPath(directory));
  // A request counts only on its own: "-h" gives 0, but "-h x" goes on to status 2.
  if (args.size() == 1) {
    for (const char* asked : {"-h", "-help", "--help", "-version", "--version"}) {
      if (args[0] == asked) {
        std::fputs(about.c_str(), stdout);
        return 0;
      }
    }
  }
  // Each argument brings its own leading space, which is why the format below has none before %s.
  std::string given;
  for (const std::string& arg : args) given += " \"" + arg + "\"";
  std::fprintf(stderr, "tallier takes no arguments; it was given%s and touched no file.\n\n%s",
               given.c_str(), about.c_str());
  return 2;
}

}  // namespace tallier
