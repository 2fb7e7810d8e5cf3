/*
 * Runs a program as a child process and returns its exit status with everything it printed. The
 * child writes to two temporary files that are read back only after it has ended, so a program
 * that prints a lot cannot block on a full pipe. RunProgram does all of this in one call, through
 * a Launch chosen by platform. BackgroundProgram splits it: the constructor forks, Wait collects
 * the result, and the caller can signal the child in between.
 */
#include "common/testing/program_run.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>

#include "common/process_id.h"
#include "common/utf8_path.h"

#if defined(_WIN32)
#include <windows.h>

#include <algorithm>
#include <cwctype>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace common {

namespace {

// A file name no other run of this or another test process uses.
std::filesystem::path CaptureFile(const char* stream) {
  // The process id separates test processes that run at the same time, the counter separates
  // captures within one process. It is atomic so that runs on several threads get different
  // numbers.
  static std::atomic<int> runs{0};
  return std::filesystem::temp_directory_path() /
         ("program-run-" + std::to_string(CurrentProcessId()) + "-" + std::to_string(runs++) + "." + stream);
}

// The environment changes in effect after applying them in order: each name
// with its final value, or nullopt when it ends up removed.
std::map<std::string, std::optional<std::string>> NetChanges(const std::vector<std::string>& changes) {
  std::map<std::string, std::optional<std::string>> net;
  for (const std::string& change : changes) {
    // The '-' is tested before '=', so "-A=1" removes a variable named "A=1" and does not set one
    // named "-A".
    if (change.rfind('-', 0) == 0) {
      net[change.substr(1)] = std::nullopt;
    } else if (const std::size_t equals = change.find('='); equals != std::string::npos) {
      // Only the first '=' splits: "A=b=c" gives A the value "b=c". A later change to the same
      // name overwrites the earlier one, and an entry of neither form changes nothing.
      net[change.substr(0, equals)] = change.substr(equals + 1);
    }
  }
  return net;
}

#if defined(_WIN32)

// One argument as the C runtime's command-line parser reads it back.
std::wstring QuotedArgument(const std::wstring& arg) {
  // An empty argument has to be quoted, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  for (auto it = arg.begin();; ++it) {
    // Backslashes are special to the parser only in front of a quote, so a run of them is counted
    // first and written once the next character is known. One backslash before a quote becomes 1 *
    // 2 + 1 = 3, which reads back as one backslash and a literal quote; one before a letter stays
    // one.
    std::size_t backslashes = 0;
    while (it != arg.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == arg.end()) {
      quoted.append(backslashes * 2, L'\\');  // they precede the closing quote
      break;
    }
    if (*it == L'"') {
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    quoted.push_back(*it);
  }
  quoted.push_back(L'"');
  return quoted;
}

// Windows ignores case in variable names, so a change to "PATH" must replace an inherited "Path"
// and not add a second entry.
struct CaseInsensitiveLess {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
      return std::towupper(x) < std::towupper(y);
    });
  }
};

// The caller's environment with `changes` applied, as a sorted block.
std::wstring EnvironmentBlock(const std::vector<std::string>& changes) {
  std::map<std::wstring, std::wstring, CaseInsensitiveLess> variables;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring text = entry;
    const std::size_t equals = text.find(L'=', 1);  // names like "=C:" begin with '='
    if (equals != std::wstring::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  FreeEnvironmentStringsW(block);
  for (const auto& [name, value] : NetChanges(changes)) {
    if (value) {
      variables[WideFromUtf8(name)] = WideFromUtf8(*value);
    } else {
      variables.erase(WideFromUtf8(name));
    }
  }
  std::wstring result;
  for (const auto& [name, value] : variables) result += name + L'=' + value + L'\0';
  // Each entry already ends with its own null; this extra one ends the block.
  result += L'\0';
  return result;
}

// The handle must be inheritable, or the child could not use it as a standard stream. The caller
// closes it.
HANDLE InheritableFile(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE file = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + Utf8FromPath(path));
  return file;
}

// Starts the program directly (no shell) with its output going to the files.
int Launch(const std::filesystem::path& program, const std::vector<std::string>& args,
           const std::filesystem::path& workdir, const std::vector<std::string>& environment,
           const std::filesystem::path& out, const std::filesystem::path& err) {
  std::wstring command_line = QuotedArgument(program.wstring());
  for (const std::string& arg : args) command_line += L' ' + QuotedArgument(WideFromUtf8(arg));
  std::wstring environment_block = EnvironmentBlock(environment);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = InheritableFile("NUL", GENERIC_READ, OPEN_EXISTING);
  startup.hStdOutput = InheritableFile(out, GENERIC_WRITE, CREATE_ALWAYS);
  startup.hStdError = InheritableFile(err, GENERIC_WRITE, CREATE_ALWAYS);
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT, environment_block.data(),
                                      workdir.c_str(), &startup, &process);
  // Read before the CloseHandle calls, which may overwrite the last error.
  const DWORD start_error = GetLastError();
  // A started child holds its own inherited handles, so these are closed whether or not the start
  // succeeded.
  CloseHandle(startup.hStdInput);
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
  if (!started) {
    throw std::runtime_error("cannot start " + Utf8FromPath(program) + ": error " +
                             std::to_string(start_error));
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

// The console streams of a Windows program end their lines with "\r\n".
std::string WithUnixLineEnds(std::string text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a '\r' directly before '\n' is dropped: "a\r\n" becomes "a\n", while a lone '\r' stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    result += text[i];
  }
  return result;
}

#else

// Appends `text` as one word of a POSIX shell command.
void AppendQuoted(std::string& command, const std::string& text) {
  command += '\'';
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one is
      // added and a new quote opens: it's becomes 'it'\''s'.
      command += "'\\''";
    } else {
      command += c;
    }
  }
  command += '\'';
}

// Builds one command such as cd 'dir' && env -u 'A' 'B=1' 'program' 'arg' >'out' 2>'err'
// </dev/null, and std::system waits for it. The redirections belong to env alone: when cd fails,
// the capture files are not created and both outputs read as empty.
int Launch(const std::filesystem::path& program, const std::vector<std::string>& args,
           const std::filesystem::path& workdir, const std::vector<std::string>& environment,
           const std::filesystem::path& out, const std::filesystem::path& err) {
  const auto changes = NetChanges(environment);
  std::string command = "cd ";
  AppendQuoted(command, workdir.string());
  command += " && env";
  for (const auto& [name, value] : changes) {  // env takes its options first
    if (value) continue;
    command += " -u ";
    AppendQuoted(command, name);
  }
  for (const auto& [name, value] : changes) {
    if (!value) continue;
    command += ' ';
    AppendQuoted(command, name + "=" + *value);
  }
#if defined(ZUMEK_PROGRAM_LAUNCHER)
  // Programs built for another processor start under the emulator that runs
  // this test too.
  command += ' ';
  AppendQuoted(command, ZUMEK_PROGRAM_LAUNCHER);
#endif
  command += ' ';
  AppendQuoted(command, program.string());
  for (const std::string& arg : args) {
    command += ' ';
    AppendQuoted(command, arg);
  }
  command += " >";
  AppendQuoted(command, out.string());
  command += " 2>";
  AppendQuoted(command, err.string());
  command += " </dev/null";

  const int raw = std::system(command.c_str());
  // A shell reports a command ended by a signal as 128 plus the signal number. The second branch
  // gives the same value when the signal ended the shell process itself, so SIGKILL (9) reads as
  // 137 either way.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

std::string WithUnixLineEnds(std::string text) { return text; }

#endif

}  // namespace

ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& workdir,
                      const std::vector<std::string>& environment) {
  const std::filesystem::path out = CaptureFile("out");
  const std::filesystem::path err = CaptureFile("err");
  ProgramRun run;
  // The child runs in workdir, so a relative program path is resolved here, against the caller's
  // directory.
  run.status = Launch(std::filesystem::absolute(program), args, workdir, environment, out, err);
  run.out = WithUnixLineEnds(ReadFile(out));
  run.err = WithUnixLineEnds(ReadFile(err));
  // With an error code, remove does not throw, so a file that cannot be deleted does not cost the
  // caller the result.
  std::error_code ignored;
  std::filesystem::remove(out, ignored);
  std::filesystem::remove(err, ignored);
  return run;
}

#if !defined(_WIN32)
BackgroundProgram::BackgroundProgram(const std::filesystem::path& program,
                                     const std::vector<std::string>& args,
                                     const std::filesystem::path& workdir)
    : out_(CaptureFile("out")), err_(CaptureFile("err")) {
  // Everything the child needs is prepared before fork: after it only
  // async-signal-safe calls are allowed.
  std::vector<std::string> words;
#if defined(ZUMEK_PROGRAM_LAUNCHER)
  words.push_back(ZUMEK_PROGRAM_LAUNCHER);
#endif
  words.push_back(std::filesystem::absolute(program).string());
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of words, which must not change or grow from here until
  // execvp.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string out = out_.string();
  const std::string err = err_.string();
  const std::string dir = workdir.string();
  const pid_t pid = fork();
  if (pid == 0) {
    const int in_fd = open("/dev/null", O_RDONLY);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || chdir(dir.c_str()) != 0 || dup2(in_fd, 0) < 0 ||
        dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) {
      // _exit skips the exit handlers and stream buffers copied from the test process. A child
      // that cannot be set up or started shows up in Wait as status 127, not as an exception.
      _exit(127);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  pid_ = pid;
}

BackgroundProgram::~BackgroundProgram() {
  // Wait sets pid_ to -1, so this runs only for a child not yet collected. Without waitpid the
  // killed child would remain as a zombie.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove(out_, ignored);
  std::filesystem::remove(err_, ignored);
}

void BackgroundProgram::Signal(int signal) { kill(pid_, signal); }

ProgramRun BackgroundProgram::Wait() {
  int raw = 0;
  waitpid(pid_, &raw, 0);
  // Once collected, the process number may go to another process, which the destructor must not
  // kill.
  pid_ = -1;
  ProgramRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  run.out = ReadFile(out_);
  run.err = ReadFile(err_);
  return run;
}
#endif

// Binary mode leaves line ends as the program wrote them; RunProgram converts them afterwards.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace common
