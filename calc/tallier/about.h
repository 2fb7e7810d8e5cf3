#ifndef CALC_TALLIER_ABOUT_H_
#define CALC_TALLIER_ABOUT_H_

#include <string>
#include <vector>

// The calculator takes no arguments: ZUMEK starts it without any. An argument
// means a person started it, most likely to ask what it is; a run would
// overwrite the outputs of whatever directory they happen to be in.
namespace tallier {

// What the program is, its version and how it runs: the working directory
// `workingDirectory`, the files it reads and writes. Pure.
std::string AboutText(const std::string& workingDirectory);

// Answers a start with `args` (not empty) without touching any file: "-h",
// "-help", "--help", "-version" or "--version" alone print AboutText on
// standard output and give 0; anything else prints a line naming the
// arguments and AboutText on standard error and gives 2. Returns the exit status.
int AnswerArguments(const std::vector<std::string>& args);

}  // namespace tallier

#endif  // CALC_TALLIER_ABOUT_H_
