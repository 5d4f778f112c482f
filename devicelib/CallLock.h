// The one lock around the library's calls: std::mutex, or on Windows, whose MinGW C++ library
// has no threads of its own, a slim reader/writer lock.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <mutex>
#endif

namespace devicelib {

#ifdef _WIN32
class CallLock {
 public:
  void lock() { AcquireSRWLockExclusive(&lock_); }
  bool try_lock() { return TryAcquireSRWLockExclusive(&lock_) != 0; }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};
#else
using CallLock = std::mutex;
#endif

}  // namespace devicelib
