/*
 * Keeps the host's logger in an atomic pointer and passes warnings and errors to it, shortened
 * where too long; without a logger they are dropped.
 */
#include "aviutl2/host_log.h"

#include <atomic>

namespace {

std::atomic<filter2::LogHandle*> host_log{nullptr};

// The host takes at most 1024 characters a message.
constexpr std::size_t LONGEST_MESSAGE = 1000;

std::u16string shortened(const std::u16string& message) {
  return message.size() <= LONGEST_MESSAGE ? message : message.substr(0, LONGEST_MESSAGE) + u"…";
}

}  // namespace

void set_host_log(filter2::LogHandle* handle) { host_log.store(handle); }

void log_warning(const std::u16string& message) {
  // Loaded once, so the test and the call use the same pointer even if set_host_log changes it
  // meanwhile.
  filter2::LogHandle* log = host_log.load();
  if (log != nullptr && log->warn != nullptr) log->warn(log, shortened(message).c_str());
}

void log_error(const std::u16string& message) {
  filter2::LogHandle* log = host_log.load();
  if (log != nullptr && log->error != nullptr) log->error(log, shortened(message).c_str());
}
