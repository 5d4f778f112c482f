// The child process on Linux: fork and exec of /proc/self/exe in a session of its own,
// with a socket pair for its channel, a pipe for its standard output and error, and a pidfd for
// its end. device-check is its processes' subreaper, so that a helper that leaves the session is
// still found among its descendants, and ended.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/pidfd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <thread>

#include "check/ChildMessages.h"
#include "check/ChildRequest.h"
#include "check/Platform.h"
#include "check/linux/Descriptor.h"
#include "check/linux/ProcessTable.h"

namespace check {
namespace {

constexpr size_t kTailBytes = 8192;
// How long the ending of a library's processes may take before device-check gives up on it.
constexpr auto kKillingTime = std::chrono::seconds(2);
// How often the child's resident memory is read: a library that fills memory as fast as it can
// gets a few hundred MiB past its bound at most.
constexpr auto kMemoryWatchInterval = std::chrono::milliseconds(5);
// The child's channel sits where a library's own descriptors seldom go: at the top of the
// usual limit, far above the few a process opens from 3 on.
constexpr int kChannelDescriptor = 1023;
// How often a child whose channel has ended is looked at until it stops or ends.
constexpr int kStopPollMs = 10;
// How long a channel still held after the child's end is listened to while a process the child
// forked runs on in its session: the child's end of the channel is closed on exec, so that is a
// copy of it, and one slower than its original is heard within this.
constexpr int kCopyGraceMs = 2000;

// ---- Interrupts: a byte in a pipe, so that a wait in poll() ends at once ----

std::atomic<bool> interrupted{false};
int interrupt_write = -1;
int interrupt_read = -1;

extern "C" void NoteInterrupt(int) {
  interrupted = true;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(interrupt_write, &byte, 1);
}

std::string SignalDescription(int signal) {
  const char* name = sigabbrev_np(signal);
  const char* text = sigdescr_np(signal);
  std::string description = "signal " + std::to_string(signal);
  if (name != nullptr) {
    description +=
        std::string(" (SIG") + name + (text != nullptr ? std::string(", ") + text : "") + ")";
  }
  return description;
}

ChildEnd EndOf(int status) {
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    return {ChildEnd::How::kCrashed, static_cast<uint32_t>(signal), SignalDescription(signal)};
  }
  const int code = WEXITSTATUS(status);
  return {ChildEnd::How::kExited, static_cast<uint32_t>(code),
          "exit status " + std::to_string(code)};
}

// Once for the whole program: the processes a child's library starts and leaves behind become
// this process's, not init's.
void BecomeSubreaper() {
  static const bool kDone = [] {
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
      ThrowSystemError("cannot keep the library's processes");
    }
    return true;
  }();
  static_cast<void>(kDone);
}

// The descriptor for the child's channel: kChannelDescriptor, or below a lower limit.
int ChannelDescriptor() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur <= kChannelDescriptor) {
    return static_cast<int>(files.rlim_cur) - 1;
  }
  return kChannelDescriptor;
}

// The child's end of its channel, as a look from outside the child finds it again.
struct ChannelEnd {
  int descriptor = -1;
  dev_t device = 0;
  ino_t inode = 0;
};

ChannelEnd ChildEndOf(const Descriptor& child_channel) {
  struct stat status {};
  if (fstat(child_channel.fd(), &status) != 0) {
    ThrowSystemError("cannot read the child's channel");
  }
  return {ChannelDescriptor(), status.st_dev, status.st_ino};
}

int MillisecondsUntil(Deadline deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Deadline::clock::now());
  return static_cast<int>(std::clamp<int64_t>(left.count(), 0, 60'000));
}

class LinuxChild final : public ChildProcess {
 public:
  LinuxChild(pid_t pid, Descriptor pidfd, Descriptor channel, ChannelEnd child_end,
             Descriptor output, uint64_t memory_bound)
      : memory_bound_(memory_bound),
        pid_(pid),
        pidfd_(std::move(pidfd)),
        channel_(std::move(channel)),
        child_end_(child_end),
        output_(std::move(output)) {}

  ~LinuxChild() override {
    KillAll();
    if (!reaped_) {
      int status = 0;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  LinuxChild(const LinuxChild&) = delete;
  LinuxChild& operator=(const LinuxChild&) = delete;

  ChildEvent Next(Deadline deadline) override {
    for (;;) {
      if (std::optional<std::string> line = TakeMessageLine(channel_buffer_)) {
        if (std::optional<ChildEvent> event = FromSender(*line)) {
          return *event;
        }
        continue;
      }
      if (exited_) {
        return {ChildEvent::Kind::kEnded, {}};
      }
      if (interrupted) {
        return {ChildEvent::Kind::kInterrupted, {}};
      }
      if (const uint64_t resident = ResidentBytes();
          memory_bound_ != 0 && resident > memory_bound_) {
        return {ChildEvent::Kind::kMemory, std::to_string(resident)};
      }
      const Deadline watch = Deadline::clock::now() + kMemoryWatchInterval;
      const bool past_deadline =
          !WaitForAny(std::min(deadline, watch)) && Deadline::clock::now() >= deadline;
      if (past_deadline || (!channel_.open() && !exited_)) {
        if (std::optional<ChildEvent> lost = LostChannel(deadline)) {
          return *lost;
        }
      }
    }
  }

  std::string OutputTail() override {
    while (output_.open() && ReadInto(output_, tail_, kTailBytes)) {
    }
    return tail_;
  }

  std::vector<std::string> Helpers() override {
    std::vector<std::string> names;
    for (const ProcessEntry& entry : DescendantsOf(getpid(), ReadProcessTable())) {
      if (entry.pid != pid_ && entry.state != 'Z' && entry.state != 'X') {
        names.push_back(entry.name);
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  void Release() override {
    const char byte = 1;
    static_cast<void>(send(channel_.fd(), &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT));
  }

  void KillAll() override {
    if (!reaped_) {
      kill(pid_, SIGKILL);
      killed_ = true;
    }
    const auto give_up = std::chrono::steady_clock::now() + kKillingTime;
    while (std::chrono::steady_clock::now() < give_up) {
      const std::vector<ProcessEntry> table = ReadProcessTable();
      bool any_running = false;
      for (const ProcessEntry& entry : DescendantsOf(getpid(), table)) {
        if (entry.state == 'Z' && entry.parent == getpid() && entry.pid != pid_) {
          waitpid(entry.pid, nullptr, WNOHANG);
        } else if (entry.state != 'Z' && entry.state != 'X') {
          kill(entry.pid, SIGKILL);
          any_running = true;
        }
      }
      if (!any_running) {
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  std::optional<ChildEnd> Wait(Deadline deadline) override {
    while (!reaped_) {
      int status = 0;
      const pid_t waited = waitpid(pid_, &status, WNOHANG);
      if (waited == pid_) {
        reaped_ = true;
        end_ = killed_ ? ChildEnd{ChildEnd::How::kKilled, 0, "killed"} : EndOf(status);
        break;
      }
      if (waited < 0 && errno != EINTR) {
        ThrowSystemError("cannot wait for the child process");
      }
      pollfd end{pidfd_.fd(), POLLIN, 0};
      if (poll(&end, 1, MillisecondsUntil(deadline)) == 0) {
        return std::nullopt;
      }
    }
    return end_;
  }

 private:
  // The channel has ended, or the deadline come, while the child has not ended. A child stops
  // itself when it finds its channel gone (ParentChannel.cpp); one that ends was ending anyway,
  // and is left to Next(), as is an interrupt.
  std::optional<ChildEvent> LostChannel(Deadline deadline) {
    for (;;) {
      siginfo_t state{};
      if (waitid(P_PID, static_cast<id_t>(pid_), &state, WEXITED | WSTOPPED | WNOHANG | WNOWAIT) ==
              0 &&
          state.si_pid == pid_) {
        return state.si_code == CLD_STOPPED
                   ? std::optional(ChildEvent{ChildEvent::Kind::kChannelLost, ChannelFate()})
                   : std::nullopt;
      }
      if (interrupted) {
        return std::nullopt;
      }
      if (Deadline::clock::now() >= deadline) {
        return channel_.open() ? ChildEvent{ChildEvent::Kind::kDeadline, {}}
                               : ChildEvent{ChildEvent::Kind::kChannelLost, ChannelFate()};
      }
      pollfd end{pidfd_.fd(), POLLIN, 0};
      poll(&end, 1, std::min(kStopPollMs, MillisecondsUntil(deadline)));
    }
  }

  // What became of the child's end of its channel, read from /proc.
  std::string ChannelFate() const {
    const std::string named =
        "the check's channel (descriptor " + std::to_string(child_end_.descriptor) + ")";
    const std::string link =
        "/proc/" + std::to_string(pid_) + "/fd/" + std::to_string(child_end_.descriptor);
    struct stat now {};
    if (stat(link.c_str(), &now) != 0) {
      return "closed descriptors it does not own, " + named + " among them";
    }
    if (now.st_dev != child_end_.device || now.st_ino != child_end_.inode) {
      return "put files of its own on descriptors it does not own, " + named + " among them";
    }
    return "shut down " + named + ", which it does not own";
  }

  // A line of the child's, or of another process that has the channel; nothing for a line that
  // names no process.
  std::optional<ChildEvent> FromSender(std::string_view line) const {
    const size_t space = line.find(' ');
    pid_t sender = 0;
    const auto [end, error] =
        std::from_chars(line.data(), line.data() + std::min(space, line.size()), sender);
    if (space == std::string_view::npos || error != std::errc() || end != line.data() + space) {
      return std::nullopt;
    }
    const auto kind =
        sender == pid_ ? ChildEvent::Kind::kMessage : ChildEvent::Kind::kSecondProcess;
    return ChildEvent{kind, std::string(line.substr(space + 1))};
  }

  // The child's resident memory, 0 once it has ended.
  uint64_t ResidentBytes() const {
    const std::string statm = "/proc/" + std::to_string(pid_) + "/statm";
    const Descriptor file(open(statm.c_str(), O_RDONLY | O_CLOEXEC));
    std::array<char, 128> text{};
    unsigned long long total_pages = 0;
    unsigned long long resident_pages = 0;
    if (!file.open() || read(file.fd(), text.data(), text.size() - 1) <= 0 ||
        std::sscanf(text.data(), "%llu %llu", &total_pages, &resident_pages) != 2) {
      return 0;
    }
    return resident_pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  }

  // Appends what the descriptor holds now, keeping the last keep bytes when keep is not 0;
  // false once there is nothing more now, or ever (then the descriptor is closed).
  static bool ReadInto(Descriptor& from, std::string& into, size_t keep) {
    std::array<char, 65536> chunk{};
    const ssize_t count = read(from.fd(), chunk.data(), chunk.size());
    if (count > 0) {
      into.append(chunk.data(), static_cast<size_t>(count));
      if (keep != 0 && into.size() > keep) {
        into.erase(0, into.size() - keep);
      }
      return true;
    }
    if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
      from.Close();
    }
    return count < 0 && errno == EINTR;
  }

  // The channel once the child has ended: all it wrote, and what a copy of it that still holds
  // the channel says within kCopyGraceMs.
  void ReadToTheEnd() {
    const auto read_available = [this] {
      while (channel_.open() && ReadInto(channel_, channel_buffer_, 0)) {
      }
    };
    read_available();
    pollfd held{channel_.fd(), POLLIN, 0};
    if (channel_.open() && CopyInSession() && poll(&held, 1, kCopyGraceMs) > 0) {
      read_available();
    }
  }

  // Whether a process the child forked still runs in the child's session, as a copy of it does;
  // a helper that left the session, as daemons do, is none.
  bool CopyInSession() const {
    const std::vector<ProcessEntry> table = ReadProcessTable();
    return std::any_of(table.begin(), table.end(), [this](const ProcessEntry& entry) {
      return entry.session == pid_ && entry.pid != pid_ && entry.state != 'Z' && entry.state != 'X';
    });
  }

  // Waits for the channel, the output, the child's end or an interrupt; false at the deadline.
  // The channel is read to its end once the child has ended, since it wrote all it will.
  bool WaitForAny(Deadline deadline) {
    std::array<pollfd, 4> waiting{{{channel_.fd(), POLLIN, 0},
                                   {output_.fd(), POLLIN, 0},
                                   {pidfd_.fd(), POLLIN, 0},
                                   {interrupt_read, POLLIN, 0}}};
    const int ready = poll(waiting.data(), waiting.size(), MillisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) {
      return true;
    }
    if (ready < 0) {
      ThrowSystemError("cannot wait for the child");
    }
    if (ready == 0) {
      return false;
    }
    if (waiting[1].revents != 0) {
      ReadInto(output_, tail_, kTailBytes);
    }
    if (waiting[0].revents != 0) {
      ReadInto(channel_, channel_buffer_, 0);
    }
    if (waiting[2].revents != 0) {
      ReadToTheEnd();
      exited_ = true;
    }
    return true;
  }

  uint64_t memory_bound_;
  pid_t pid_;
  Descriptor pidfd_;
  Descriptor channel_;
  ChannelEnd child_end_;
  Descriptor output_;
  std::string channel_buffer_;
  std::string tail_;
  bool exited_ = false;
  bool killed_ = false;
  bool reaped_ = false;
  ChildEnd end_;
};

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::StartSelf(const std::vector<std::string>& arguments,
                                                      uint64_t memory_bound) {
  BecomeSubreaper();
  int channel_pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel_pair) != 0) {
    ThrowSystemError("cannot make the child's channel");
  }
  Descriptor channel(channel_pair[0]);
  Descriptor child_channel(channel_pair[1]);
  int output_pipe[2];
  if (pipe2(output_pipe, O_CLOEXEC) != 0) {
    ThrowSystemError("cannot make a pipe for the child's output");
  }
  Descriptor output(output_pipe[0]);
  Descriptor child_output(output_pipe[1]);
  Descriptor nothing(open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!nothing.open()) {
    ThrowSystemError("cannot open /dev/null");
  }

  const ChannelEnd child_end = ChildEndOf(child_channel);
  std::string program = "/proc/self/exe";
  std::vector<std::string> copies{std::string(kChannelOption),
                                  std::to_string(child_end.descriptor)};
  copies.insert(copies.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv{program.data()};
  for (std::string& argument : copies) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    ThrowSystemError("cannot start a child process");
  }
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec. A session of its own, without a
    // terminal, keeps a terminal's Ctrl+C for device-check, which ends the child itself, and
    // leaves no terminal to stop the child as a job of the background, whatever the library
    // does with its signals: a panel is the foreground job, or has no terminal at all.
    setsid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
      _exit(127);
    }
    dup2(nothing.fd(), STDIN_FILENO);
    dup2(child_output.fd(), STDOUT_FILENO);
    dup2(child_output.fd(), STDERR_FILENO);
    if (child_channel.fd() == child_end.descriptor) {
      fcntl(child_channel.fd(), F_SETFD, 0);
    } else {
      dup2(child_channel.fd(), child_end.descriptor);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  Descriptor pidfd(pidfd_open(pid, 0));
  if (!pidfd.open()) {
    const int error = errno;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    errno = error;
    ThrowSystemError("cannot follow the child process");
  }
  fcntl(output.fd(), F_SETFL, O_NONBLOCK);
  fcntl(channel.fd(), F_SETFL, O_NONBLOCK);
  return std::make_unique<LinuxChild>(pid, std::move(pidfd), std::move(channel), child_end,
                                      std::move(output), memory_bound);
}

void CatchInterrupts() {
  if (interrupt_read >= 0) {
    return;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    ThrowSystemError("cannot make a pipe for Ctrl+C");
  }
  interrupt_read = fds[0];
  interrupt_write = fds[1];
  struct sigaction action {};
  action.sa_handler = NoteInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() { return interrupted; }

std::string_view ThreadExitName() { return "pthread_exit"; }

}  // namespace check
