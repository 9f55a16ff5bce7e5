#include "aviutl2/band_pool.h"

#include <atomic>
#include <new>

#if defined(_WIN32)
#include <windows.h>
#else
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#endif

namespace {

// More bands than threads, so that a thread slowed by the rest of the machine (or by another
// instance's job) leaves its share to the others.
constexpr int BANDS_PER_THREAD = 4;
constexpr int MIN_ROWS_PER_BAND = 8;

#if defined(_WIN32)
// The MinGW runtime of the product has no std::mutex or std::thread (win32 thread model).
class pool_mutex {
 public:
  void lock() { AcquireSRWLockExclusive(&lock_); }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }
  SRWLOCK* native() { return &lock_; }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};

class pool_signal {
 public:
  void wait(pool_mutex& mutex) { SleepConditionVariableSRW(&signal_, mutex.native(), INFINITE, 0); }
  void wake_all() { WakeAllConditionVariable(&signal_); }
  void wake_one() { WakeConditionVariable(&signal_); }

 private:
  CONDITION_VARIABLE signal_ = CONDITION_VARIABLE_INIT;
};

typedef HANDLE worker_handle;
#else
class pool_mutex {
 public:
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

class pool_signal {
 public:
  void wait(pool_mutex& mutex) { signal_.wait(mutex); }
  void wake_all() { signal_.notify_all(); }
  void wake_one() { signal_.notify_one(); }

 private:
  std::condition_variable_any signal_;
};

typedef std::thread worker_handle;
#endif

// One schedule call's bands; it lives on the caller's stack until no worker holds it.
struct band_job {
  row_band_body body;
  void* job;
  int rows;
  int bands;
  std::atomic<int> next_band{0};
  int helpers = 0;  // workers inside run_bands, under the pool's mutex
  bool queued = false;
  band_job* later = nullptr;
};

void run_bands(band_job& job) {
  const long long rows = job.rows;
  for (int band = job.next_band.fetch_add(1); band < job.bands; band = job.next_band.fetch_add(1)) {
    const int first = static_cast<int>(rows * band / job.bands);
    const int end = static_cast<int>(rows * (band + 1) / job.bands);
    job.body(first, end, job.job);
  }
}

int machine_workers() {
#if defined(_WIN32)
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const long long processors = info.dwNumberOfProcessors;
#else
  const long long processors = std::thread::hardware_concurrency();
#endif
  const long long workers = processors - 1;
  return workers < 1 ? 1 : (workers > LARGEST_BAND_POOL ? LARGEST_BAND_POOL : static_cast<int>(workers));
}

class band_pool {
 public:
  bool run(int rows, row_band_body body, void* context) {
    mutex_.lock();
    if (!started_) start();
    if (running_ == 0 || stopping_) {
      mutex_.unlock();
      return false;
    }
    const int threads = running_ + 1;
    int bands = threads * BANDS_PER_THREAD;
    if (bands > rows / MIN_ROWS_PER_BAND) bands = rows / MIN_ROWS_PER_BAND;
    if (bands < 2) {
      mutex_.unlock();
      return false;
    }
    band_job job{body, context, rows, bands};
    enqueue(job);
    // One worker is woken; each that joins a job with bands left wakes the next. Waking all
    // at once has them queue for the mutex behind each other, the caller last.
    work_.wake_one();
    mutex_.unlock();

    run_bands(job);

    mutex_.lock();
    dequeue(job);
    while (job.helpers > 0) helper_left_.wait(mutex_);
    mutex_.unlock();
    return true;
  }

  void stop() {
    mutex_.lock();
    if (!started_ || stopping_) {
      mutex_.unlock();
      return;
    }
    stopping_ = true;
    work_.wake_all();
    const int count = running_;
    mutex_.unlock();
    for (int i = 0; i < count; ++i) join(workers_[i]);
    mutex_.lock();
    running_ = 0;
    started_ = false;
    stopping_ = false;
    mutex_.unlock();
  }

  int size() {
#if defined(FM2_POOL_SIZE_SWITCH)
    if (const char* text = std::getenv("FM2_FILTER2_WORKERS")) {
      char* end = nullptr;
      const long value = std::strtol(text, &end, 10);
      if (end != text && *end == '\0' && value >= 0 && value <= LARGEST_BAND_POOL) return static_cast<int>(value);
    }
#endif
    return machine_workers();
  }

  bool may_split() {
    mutex_.lock();
    if (!started_ && !stopping_) start();
    const bool split = running_ > 0 && !stopping_;
    mutex_.unlock();
    return split;
  }

  int running() {
    mutex_.lock();
    const int count = running_;
    mutex_.unlock();
    return count;
  }

#if !defined(_WIN32)
  // A host that unloads the module without UninitializePlugin: no worker may outlive its code.
  ~band_pool() { stop(); }
#endif

 private:
  // Under mutex_. Workers that cannot be started leave the work to the others.
  void start() {
    started_ = true;
    const int wanted = size();
    while (running_ < wanted && launch(workers_[running_])) ++running_;
  }

  void enqueue(band_job& job) {
    band_job** end = &queue_;
    while (*end != nullptr) end = &(*end)->later;
    *end = &job;
    job.queued = true;
  }

  void dequeue(band_job& job) {
    if (!job.queued) return;
    for (band_job** at = &queue_; *at != nullptr; at = &(*at)->later)
      if (*at == &job) {
        *at = job.later;
        break;
      }
    job.queued = false;
  }

  void work() {
    mutex_.lock();
    for (;;) {
      if (stopping_) break;
      band_job* job = queue_;
      if (job == nullptr) {
        work_.wait(mutex_);
        continue;
      }
      ++job->helpers;
      if (job->next_band.load() < job->bands) work_.wake_one();
      mutex_.unlock();
      run_bands(*job);
      mutex_.lock();
      // Every band of the job is taken: no one else need look at it.
      dequeue(*job);
      if (--job->helpers == 0) helper_left_.wake_all();
    }
    mutex_.unlock();
  }

#if defined(_WIN32)
  // Each worker holds a reference to the module and leaves through FreeLibraryAndExitThread:
  // a host that frees the module without UninitializePlugin keeps it loaded while a worker
  // runs, and no destructor has to wait for a thread under the loader lock at detach (where
  // the thread could never finish leaving).
  struct launch_data {
    band_pool* pool;
    HMODULE module;
  };

  static DWORD WINAPI worker_entry(void* parameter) {
    launch_data* data = static_cast<launch_data*>(parameter);
    band_pool* pool = data->pool;
    const HMODULE module = data->module;
    delete data;
    pool->work();
    FreeLibraryAndExitThread(module, 0);
    return 0;
  }

  bool launch(worker_handle& handle) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&worker_entry), &module))
      return false;
    launch_data* data = new (std::nothrow) launch_data{this, module};
    if (data != nullptr) handle = CreateThread(nullptr, 0, worker_entry, data, 0, nullptr);
    if (data == nullptr || handle == nullptr) {
      delete data;
      FreeLibrary(module);
      return false;
    }
    return true;
  }

  static void join(worker_handle& handle) {
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
    handle = nullptr;
  }
#else
  bool launch(worker_handle& handle) {
    try {
      handle = std::thread([this] { work(); });
    } catch (...) {
      return false;
    }
    return true;
  }

  static void join(worker_handle& handle) { handle.join(); }
#endif

  pool_mutex mutex_;
  pool_signal work_;         // a job was queued, or the workers are to leave
  pool_signal helper_left_;  // a worker left a job
  band_job* queue_ = nullptr;
  bool started_ = false;
  bool stopping_ = false;
  int running_ = 0;
  worker_handle workers_[LARGEST_BAND_POOL] = {};
};

band_pool pool;

}  // namespace

bool run_on_band_pool(int rows, row_band_body body, void* job, void*) { return pool.run(rows, body, job); }

void stop_band_pool() { pool.stop(); }

int band_pool_size() { return pool.size(); }

int band_pool_running() { return pool.running(); }

bool band_pool_may_split() { return pool.may_split(); }
