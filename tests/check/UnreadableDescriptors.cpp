// Preloaded into device-check by a test: no process can list its own descriptors, so that
// device-check's own count of what its process holds fails, as nothing the library does.
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool ListsOwnDescriptors(const std::string& folder) {
  return folder == "/proc/self/fd" || folder == "/proc/" + std::to_string(getpid()) + "/fd";
}

}  // namespace

extern "C" DIR* fdopendir(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  char target[4096] = {};
  const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
  if (length > 0 && ListsOwnDescriptors(std::string(target, static_cast<size_t>(length)))) {
    errno = EACCES;
    return nullptr;
  }
  using Next = DIR* (*)(int);
  static const auto kNext = reinterpret_cast<Next>(dlsym(RTLD_NEXT, "fdopendir"));
  return kNext(fd);
}

extern "C" DIR* opendir(const char* name) {
  if (ListsOwnDescriptors(name)) {
    errno = EACCES;
    return nullptr;
  }
  using Next = DIR* (*)(const char*);
  static const auto kNext = reinterpret_cast<Next>(dlsym(RTLD_NEXT, "opendir"));
  return kNext(name);
}
