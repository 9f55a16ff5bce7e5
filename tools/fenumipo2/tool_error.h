// The one way the tool reports a failure: a one-line message and the exit status.
#pragma once

#include <stdexcept>
#include <string>

enum exit_status { EXIT_OK = 0, EXIT_FAILURE_STATUS = 1, EXIT_USAGE = 2, EXIT_INTERRUPTED = 130 };

struct tool_error : std::runtime_error {
  int status;
  explicit tool_error(const std::string& message, int exit_code = EXIT_FAILURE_STATUS)
      : std::runtime_error(message), status(exit_code) {}
};

// A message about one file: "FILE: problem".
inline tool_error file_error(const std::string& path, const std::string& problem) {
  return tool_error(path + ": " + problem);
}

inline tool_error usage_error(const std::string& message) { return tool_error(message, EXIT_USAGE); }
