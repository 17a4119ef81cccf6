// Runs a built program as a child process and collects what it printed.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillpost::test {

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or 128 + signal number when killed by a signal
};

struct RunOptions {
  std::string input;                                      // written to standard input, then closed
  std::map<std::string, std::optional<std::string>> env;  // set (value) or unset (nullopt)
  std::optional<std::string> cwd;
  bool close_stdout = false;  // start the child with its standard output already closed for reading
};

// Runs program with argv (argv[0] included) and waits for it to end.
RunResult run_program(const std::string& program, const std::vector<std::string>& argv,
                      const RunOptions& options = {});

// Runs the built quillpost binary; argv[0] is "quillpost".
RunResult run_quillpost(const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace quillpost::test
