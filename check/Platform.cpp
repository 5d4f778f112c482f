// The Linux side of Platform.h: fork and exec of /proc/self/exe with a pipe for its output,
// /proc/self for the counts, OpenSSL for the digest, libelf for the export table.
#include "check/Platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gelf.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "check/Text.h"

namespace check {
namespace {

// Takes the reason from errno, so call it directly after the call that failed.
[[noreturn]] void ThrowSystemError(const std::string& what) {
  throw std::runtime_error(what + ": " + std::system_category().message(errno));
}

// A descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int fd() const { return fd_; }
  // Hands over ownership without closing: the caller must close the result, and the destructor
  // then does nothing.
  int Release() { return std::exchange(fd_, -1); }
  void Close() {
    if (fd_ >= 0) {
      close(fd_);
      fd_ = -1;
    }
  }

 private:
  int fd_;
};

std::string SignalDescription(int signal) {
  // Gives the name without its prefix, "SEGV" for 11, and null for a number it does not know; the
  // text is then just "signal N".
  const char* name = sigabbrev_np(signal);
  const char* text = sigdescr_np(signal);
  std::string description = "signal " + std::to_string(signal);
  if (name != nullptr) {
    description +=
        std::string(" (SIG") + name + (text != nullptr ? std::string(", ") + text : "") + ")";
  }
  return description;
}

// Owns one child and the read end of its output pipe. Once ended_ is set the child has been reaped
// and the system may give its pid to another process, so no method signals or waits for that pid
// again.
class LinuxChild final : public ChildProcess {
 public:
  LinuxChild(pid_t pid, int output_fd) : pid_(pid), output_(output_fd) {}
  ~LinuxChild() override {
    if (!ended_) {
      kill(pid_, SIGKILL);
      // Reaps the killed child so that no zombie stays behind; a wait cut short by a signal is
      // repeated.
      while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  LinuxChild(const LinuxChild&) = delete;
  LinuxChild& operator=(const LinuxChild&) = delete;

  // An empty result means the limit passed when timed_out() is true, and the end of the output
  // when it is false. Lines already buffered are returned without waiting, and one deadline covers
  // all rounds, so a child that writes in small pieces does not extend it.
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit) override {
    timed_out_ = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (std::optional<std::string> line = TakeLine()) {
        return line;
      }
      if (output_.fd() < 0) {
        return TakeRest();
      }
      if (!WaitForOutput(deadline)) {
        timed_out_ = true;
        return std::nullopt;
      }
      ReadSome();
    }
  }

  bool timed_out() const override { return timed_out_; }

  // Only sends the signal. Wait() must still follow to reap the child, and reports kKilled
  // whatever the status says.
  void Kill() override {
    if (!ended_) {
      kill(pid_, SIGKILL);
      killed_ = true;
    }
  }

  // Waits without a limit, so a child that may hang needs Kill() first. Read the output before
  // this: a child blocked on a full pipe does not end, and what is still in the pipe is dropped
  // here. Later calls return the stored end.
  ChildEnd Wait() override {
    if (ended_) {
      return end_;
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) {
        ThrowSystemError("cannot wait for the child process");
      }
    }
    ended_ = true;
    output_.Close();
    if (killed_) {
      end_ = {ChildEnd::How::kKilled, 0, "killed"};
    } else if (WIFSIGNALED(status)) {
      const int signal = WTERMSIG(status);
      end_ = {ChildEnd::How::kCrashed, static_cast<uint32_t>(signal), SignalDescription(signal)};
    } else {
      // Without WUNTRACED, waitpid reports only children that have ended, so one not ended by a
      // signal has exited.
      const int code = WEXITSTATUS(status);
      end_ = {ChildEnd::How::kExited, static_cast<uint32_t>(code),
              "exit status " + std::to_string(code)};
    }
    return end_;
  }

 private:
  std::optional<std::string> TakeLine() {
    const size_t end = buffer_.find('\n');
    if (end == std::string::npos) {
      return std::nullopt;
    }
    std::string line = buffer_.substr(0, end);
    // Removes the line break too: "ab\ncd" yields "ab" and leaves "cd".
    buffer_.erase(0, end + 1);
    return line;
  }

  // What the child wrote after its last line break, once its output has ended.
  std::optional<std::string> TakeRest() {
    if (buffer_.empty()) {
      return std::nullopt;
    }
    // Leaves the buffer empty, so the next ReadLine() returns nothing and a reading loop ends.
    return std::exchange(buffer_, {});
  }

  // False when nothing arrived by the deadline.
  bool WaitForOutput(std::chrono::steady_clock::time_point deadline) const {
    for (;;) {
      // Rounds down, so less than a millisecond left counts as passed. A negative time must not
      // reach poll, which would wait for ever.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        return false;
      }
      pollfd waiting{output_.fd(), POLLIN, 0};
      const int ready = poll(&waiting, 1, static_cast<int>(left.count()));
      // Also true when the writers have closed the pipe; the read that follows then returns 0.
      if (ready > 0) {
        return true;
      }
      // After an interruption by a signal the loop works out the time left afresh.
      if (ready < 0 && errno != EINTR) {
        ThrowSystemError("cannot wait for the child's output");
      }
    }
  }

  void ReadSome() {
    std::array<char, 4096> chunk{};
    const ssize_t count = read(output_.fd(), chunk.data(), chunk.size());
    if (count > 0) {
      buffer_.append(chunk.data(), static_cast<size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      // The closed descriptor is what tells ReadLine() that no more output comes.
      output_.Close();
    }
  }

  pid_t pid_;
  Descriptor output_;
  // Bytes read but not yet returned: perhaps several lines and the start of another.
  std::string buffer_;
  bool timed_out_ = false;
  bool killed_ = false;
  bool ended_ = false;
  ChildEnd end_;
};

// The value of a "Name:  value kB" line of /proc/self/status, or 0.
int64_t StatusField(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == name + ":") {
      int64_t value = 0;
      status >> value;
      return value;
    }
    // Skips the rest of the line, so that the next word read is a field name again.
    status.ignore(4096, '\n');
  }
  return 0;
}

std::string Sha256Of(const std::filesystem::path& file) {
  std::ifstream input(file, std::ios::binary);
  if (!input) {
    throw std::runtime_error("cannot read " + file.string());
  }
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                        EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("cannot start a SHA-256 digest");
  }
  std::array<char, 65536> chunk{};
  // The last read falls short and fails, yet its bytes count: a file of 70000 bytes gives 65536,
  // then 4464.
  while (input.read(chunk.data(), chunk.size()) || input.gcount() > 0) {
    EVP_DigestUpdate(context.get(), chunk.data(), static_cast<size_t>(input.gcount()));
  }
  if (input.bad()) {
    throw std::runtime_error("cannot read " + file.string());
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned length = 0;
  EVP_DigestFinal_ex(context.get(), digest.data(), &length);
  return HexText(std::span(digest.data(), length));
}

// Keeps what other modules can bind to. SHN_UNDEF marks a symbol this file imports, and local or
// hidden ones cannot be looked up from outside.
bool IsExported(const GElf_Sym& symbol) {
  const unsigned binding = GELF_ST_BIND(symbol.st_info);
  const unsigned visibility = GELF_ST_VISIBILITY(symbol.st_other);
  return symbol.st_shndx != SHN_UNDEF && symbol.st_name != 0 &&
         (binding == STB_GLOBAL || binding == STB_WEAK) &&
         (visibility == STV_DEFAULT || visibility == STV_PROTECTED);
}

// The defined, visible names of the dynamic symbol table that section holds.
void AddDynamicSymbols(Elf* elf, Elf_Scn* section, const GElf_Shdr& header,
                       std::vector<std::string>& names) {
  Elf_Data* data = elf_getdata(section, nullptr);
  // An entry size of 0 would make the division below fail.
  if (data == nullptr || header.sh_entsize == 0) {
    return;
  }
  const size_t count = header.sh_size / header.sh_entsize;
  for (size_t i = 0; i < count; ++i) {
    GElf_Sym symbol;
    if (gelf_getsym(data, static_cast<int>(i), &symbol) == nullptr || !IsExported(symbol)) {
      continue;
    }
    // For a symbol table, sh_link is the index of the section that holds its names.
    if (const char* name = elf_strptr(elf, header.sh_link, symbol.st_name)) {
      names.emplace_back(name);
    }
  }
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::StartSelf(const std::vector<std::string>& arguments) {
  std::string program = "/proc/self/exe";
  // execv takes pointers to writable characters, hence the copies; argv points into them, so they
  // must stay unchanged until the exec.
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv{program.data()};
  for (std::string& argument : copies) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  int fds[2];
  // Neither end survives the exec under its own number; the copy that dup2 makes on standard
  // output does, as it does not inherit the flag.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ThrowSystemError("cannot create a pipe");
  }
  Descriptor read_end(fds[0]);
  // The parent's copy closes when this function returns. Were it kept open, the parent would never
  // see the output end.
  Descriptor write_end(fds[1]);
  const pid_t pid = fork();
  if (pid < 0) {
    ThrowSystemError("cannot start a child process");
  }
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    dup2(write_end.fd(), STDOUT_FILENO);
    execv(program.c_str(), argv.data());
    // Reached only when the exec failed. _exit runs no destructors or exit handlers and flushes no
    // streams copied from the parent; the parent sees exit status 127.
    _exit(127);
  }
  return std::make_unique<LinuxChild>(pid, read_end.Release());
}

ResourceCounts CountResources() {
  ResourceCounts counts;
  // The iteration holds a descriptor open itself, which is counted too, so compare counts with one
  // another.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++counts.handles;
  }
  counts.threads = StatusField("Threads");
  counts.memory_bytes = StatusField("VmRSS") * 1024;
  return counts;
}

LibraryIdentity IdentifyLibrary(const std::filesystem::path& file) {
  LibraryIdentity identity;
  identity.path = std::filesystem::absolute(file);
  std::error_code error;
  identity.size = std::filesystem::file_size(identity.path, error);
  if (error) {
    throw std::runtime_error("cannot read " + identity.path.string() + ": " + error.message());
  }
  identity.sha256 = Sha256Of(identity.path);
  return identity;
}

std::filesystem::path LoadedFileOf(const void* exported_symbol) {
  Dl_info info{};
  if (dladdr(exported_symbol, &info) == 0 || info.dli_fname == nullptr) {
    throw std::runtime_error("the system does not say which file holds the library");
  }
  // A library found through a run path is named as "/usr/bin/../lib/...".
  return std::filesystem::absolute(info.dli_fname).lexically_normal();
}

std::vector<std::string> ExportedNames(const std::filesystem::path& file) {
  // Declared before the Elf handle, so that it is closed after elf_end has run.
  const Descriptor fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.fd() < 0) {
    ThrowSystemError("cannot read " + file.string());
  }
  // libelf refuses to open anything until it has been told the version in use.
  elf_version(EV_CURRENT);
  const std::unique_ptr<Elf, decltype(&elf_end)> elf(elf_begin(fd.fd(), ELF_C_READ, nullptr),
                                                     elf_end);
  // elf_begin also accepts files of other kinds, so the kind has to be asked for.
  if (!elf || elf_kind(elf.get()) != ELF_K_ELF) {
    throw std::runtime_error(file.string() + " is not an ELF file");
  }
  std::vector<std::string> names;
  bool has_dynamic_symbols = false;
  for (Elf_Scn* section = elf_nextscn(elf.get(), nullptr); section != nullptr;
       section = elf_nextscn(elf.get(), section)) {
    GElf_Shdr header;
    if (gelf_getshdr(section, &header) != nullptr && header.sh_type == SHT_DYNSYM) {
      has_dynamic_symbols = true;
      AddDynamicSymbols(elf.get(), section, header, names);
    }
  }
  // A table that exports nothing gives an empty list; having no table at all is an error.
  if (!has_dynamic_symbols) {
    throw std::runtime_error(file.string() + " has no dynamic symbol table");
  }
  return names;
}

std::optional<uint32_t> BytesLeftOnStack(const void*, std::span<const uint32_t>) {
  return std::nullopt;
}

}  // namespace check
