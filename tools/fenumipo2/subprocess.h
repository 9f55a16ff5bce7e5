// Child programs (ffmpeg, ffprobe) with pipes to their standard input and output. Each child
// runs in a process group of its own, so Ctrl-C on the terminal reaches only this program,
// which then ends its children in order and leaves complete files behind.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

class child_process {
 public:
  child_process() = default;
  ~child_process();
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;

  // argv[0] is looked up in PATH when it holds no slash. The child's standard error goes to
  // a temporary file (read with error_text), so a talkative child never blocks on it.
  bool start(const std::vector<std::string>& argv, bool pipe_input, bool pipe_output, std::string& error);

  bool write_all(const void* data, std::size_t size);
  // Reads until size bytes or the end of the output; returns the bytes read.
  std::size_t read_up_to(void* data, std::size_t size);
  std::string read_all_output();
  void close_input();
  // Hands the pipe to the child's input over to the caller, who writes and closes it.
  int release_input();
  void close_output();
  // Waits for the child; its exit status, or 128 + signal when a signal ended it.
  int wait();
  // Asks the child to stop (SIGTERM) and waits for it.
  void stop();
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The first lines of what the child wrote to its standard error.
  std::string error_text(std::size_t max_lines = 3) const;

 private:
  pid_t pid_ = -1;
  int input_fd_ = -1;
  int output_fd_ = -1;
  int error_fd_ = -1;
  int status_ = -1;
};

// Runs a program to the end and returns its standard output; false when it could not be
// started or did not exit with status 0 (then error holds its first error lines).
bool run_for_output(const std::vector<std::string>& argv, std::string& output, std::string& error);
