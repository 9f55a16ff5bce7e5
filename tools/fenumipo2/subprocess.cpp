/*
 * Starts a child program with posix_spawnp, moves data through optional pipes, and collects its
 * exit status and error lines. start() makes the descriptors and enters the child with
 * register_child; wait() reaps it and takes it out with forget_child. A positive pid_ marks a
 * child not yet reaped, and -1 marks a closed descriptor. With piped output the caller reads to
 * the end before wait(), as run_for_output does, because a child blocked on a full pipe would
 * never exit.
 */
#include "tools/fenumipo2/subprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/fenumipo2/interrupt.h"

extern char** environ;

namespace {

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

child_process::~child_process() {
  if (pid_ > 0) stop();
  close_fd(input_fd_);
  close_fd(output_fd_);
  close_fd(error_fd_);
}

bool child_process::start(const std::vector<std::string>& argv, bool pipe_input, bool pipe_output,
                          std::string& error) {
  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  std::FILE* error_file = std::tmpfile();
  if (error_file == nullptr) {
    error = std::string("cannot create a temporary file: ") + std::strerror(errno);
    return false;
  }
  // The duplicate keeps the file's contents reachable after fclose has closed the stream's own
  // descriptor.
  error_fd_ = ::dup(fileno(error_file));
  std::fclose(error_file);
  if ((pipe_input && ::pipe2(in_pipe, O_CLOEXEC) != 0) || (pipe_output && ::pipe2(out_pipe, O_CLOEXEC) != 0)) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    close_fd(in_pipe[0]);
    close_fd(in_pipe[1]);
    return false;
  }
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_input ? in_pipe[0] : null_fd, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_output ? out_pipe[1] : null_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, error_fd_, 2);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  // Ignored signals stay ignored across exec, so both go back to their default action; the empty
  // mask also unblocks what this process may have blocked.
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const int rc = posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // While this process held the write end of the output itself, read_up_to would never see the end
  // of the output.
  close_fd(in_pipe[0]);
  close_fd(out_pipe[1]);
  int unused = null_fd;
  close_fd(unused);
  // posix_spawnp returns the error number instead of setting errno, hence strerror(rc).
  if (rc != 0) {
    pid_ = -1;
    close_fd(in_pipe[1]);
    close_fd(out_pipe[0]);
    error = "cannot run " + argv[0] + ": " + std::strerror(rc);
    return false;
  }
  input_fd_ = in_pipe[1];
  output_fd_ = out_pipe[0];
  register_child(pid_);
  return true;
}

bool child_process::write_all(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(input_fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::size_t child_process::read_up_to(void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(output_fd_, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::string child_process::read_all_output() {
  std::string text;
  char buffer[4096];
  for (;;) {
    const std::size_t n = read_up_to(buffer, sizeof(buffer));
    text.append(buffer, n);
    // A short count means the end of the output or a read error: 10000 bytes arrive as 4096, 4096
    // and 1808, and the third ends the loop.
    if (n < sizeof(buffer)) break;
  }
  return text;
}

void child_process::close_input() { close_fd(input_fd_); }

// Clearing the field passes ownership on; otherwise wait() would close the caller's descriptor.
int child_process::release_input() {
  const int fd = input_fd_;
  input_fd_ = -1;
  return fd;
}
void child_process::close_output() { close_fd(output_fd_); }

int child_process::wait() {
  if (pid_ <= 0) return status_;
  // A child that reads its input to the end exits only once this end is closed.
  close_input();
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  forget_child(pid_);
  pid_ = -1;
  close_output();
  // A child ended by SIGTERM, signal 15, gives 128 + 15 = 143.
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
  return status_;
}

void child_process::stop() {
  if (pid_ <= 0) return;
  // Closing the pipe first frees a child blocked on writing to it, which could otherwise delay the
  // wait.
  close_output();
  ::kill(pid_, SIGTERM);
  wait();
}

std::string child_process::error_text(std::size_t max_lines) const {
  if (error_fd_ < 0) return "";
  std::string text;
  char buffer[4096];
  ssize_t n;
  off_t at = 0;
  // The child's standard error shares this descriptor's file offset, so pread reads at positions
  // of its own and leaves the child's writing position alone.
  while ((n = ::pread(error_fd_, buffer, sizeof(buffer), at)) > 0 && text.size() < 65536) {
    text.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
  std::string lines;
  std::size_t count = 0, start = 0;
  while (start < text.size() && count < max_lines) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) {
      lines += (lines.empty() ? "" : "; ") + line;
      ++count;
    }
    start = end + 1;
  }
  return lines;
}

bool run_for_output(const std::vector<std::string>& argv, std::string& output, std::string& error) {
  child_process child;
  if (!child.start(argv, false, true, error)) return false;
  output = child.read_all_output();
  const int status = child.wait();
  if (status != 0) {
    error = child.error_text();
    if (error.empty()) error = argv[0] + " ended with status " + std::to_string(status);
    return false;
  }
  return true;
}
