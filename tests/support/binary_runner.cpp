/*
 * Runs a program in a forked child with its three standard streams on pipes, and returns what it
 * wrote together with its exit status. run_program builds the arguments and the merged environment
 * before the fork; the parent then feeds and drains the pipes in one poll loop. A descriptor of -1
 * means closed, and the loop ends once the parent's three ends are all -1. After that the child is
 * reaped and its status decoded.
 */
#include "support/binary_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace quillpost::test {

namespace {

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    // O_CLOEXEC keeps these descriptors out of the executed program, while the copies made by dup2
    // lack the flag and stay open. Otherwise the program would hold the write end of its own input
    // and never read end of file.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read = fds[0];
    write = fds[1];
  }
};

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

std::vector<std::string> child_environment(const RunOptions& options) {
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    const auto equals = text.find('=');
    if (equals == std::string::npos) continue;
    // Split at the first '=', so "A=b=c" gives the name A and the value "b=c".
    env[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : options.env) {
    if (value) {
      env[name] = *value;
    } else {
      env.erase(name);
    }
  }
  std::vector<std::string> result;
  for (const auto& [name, value] : env) result.push_back(name + "=" + value);
  return result;
}

// The result points into texts, which must outlive it and stay unchanged. execve needs the closing
// null pointer.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& argv,
                      const RunOptions& options) {
  signal(SIGPIPE, SIG_IGN);  // the child may close its input before reading it all
  Pipe in;
  Pipe out;
  Pipe err;
  auto args = argv;
  auto env = child_environment(options);
  auto arg_pointers = pointers(args);
  auto env_pointers = pointers(env);

  // Closed before the fork, so no copy of the read end exists when the child writes.
  if (options.close_stdout) close_fd(out.read);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in.read, STDIN_FILENO);
    dup2(out.write, STDOUT_FILENO);
    dup2(err.write, STDERR_FILENO);
    if (options.cwd && chdir(options.cwd->c_str()) != 0) _exit(126);
    // Ignored signals stay ignored across execve, so the default is put back. A child killed by
    // writing to a closed pipe then reports 128 + 13 = 141.
    signal(SIGPIPE, SIG_DFL);
    execve(program.c_str(), arg_pointers.data(), env_pointers.data());
    _exit(127);
  }
  // If the parent kept a write end open, read would never return 0 and the loop would not end.
  close_fd(in.read);
  close_fd(out.write);
  close_fd(err.write);

  RunResult result;
  std::string_view pending = options.input;
  if (pending.empty()) close_fd(in.write);
  // The child may fill its output pipes before it reads all of its input, so
  // feed and drain them together.
  while (out.read >= 0 || err.read >= 0 || in.write >= 0) {
    pollfd fds[3] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {in.write, POLLOUT, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    char buffer[65536];
    int* readers[2] = {&out.read, &err.read};
    std::string* sinks[2] = {&result.out, &result.err};
    for (int i = 0; i < 2; ++i) {
      // poll skips negative descriptors and leaves their revents 0. A hang-up sets revents without
      // being asked for, and read then returns what is left, or 0.
      if (*readers[i] < 0 || fds[i].revents == 0) continue;
      const ssize_t got = read(*readers[i], buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close_fd(*readers[i]);
      }
    }
    if (in.write >= 0 && fds[2].revents != 0) {
      const ssize_t put = write(in.write, pending.data(), pending.size());
      if (put > 0) pending.remove_prefix(static_cast<size_t>(put));
      if ((put < 0 && errno != EINTR) || pending.empty()) close_fd(in.write);
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

RunResult run_quillpost(const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::string> argv{"quillpost"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(QUILLPOST_BINARY, argv, options);
}

}  // namespace quillpost::test
