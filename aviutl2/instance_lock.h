// Serialises the calls for one instance. The MinGW runtime of the product has no std::mutex
// (win32 thread model), so Windows builds use a slim reader/writer lock.
#pragma once

#if defined(_WIN32)
#include <windows.h>

class instance_lock {
 public:
  void lock() { AcquireSRWLockExclusive(&lock_); }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};
#else
#include <mutex>

class instance_lock {
 public:
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};
#endif

class instance_guard {
 public:
  explicit instance_guard(instance_lock& lock) : lock_(lock) { lock_.lock(); }
  ~instance_guard() { lock_.unlock(); }
  instance_guard(const instance_guard&) = delete;
  instance_guard& operator=(const instance_guard&) = delete;

 private:
  instance_lock& lock_;
};
