/*
 * Runs a real lircd as a child process and drives it through two channels: its log, which a reader
 * thread collects from its stderr, and its Unix socket. Start forks the daemon, hands the pipe's
 * read end to a LogReader and waits for the ready line. AwaitClients later searches that same log,
 * while Simulate opens a short connection of its own to the socket. End reaps the child before it
 * drops the reader, because the reader's destructor blocks until lircd's stderr closes. A negative
 * pid_ means that nothing is running.
 */
#include "support/LircdProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "protocol/SocketPath.h"

namespace test_support {

using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr auto kAnswerLimit = std::chrono::seconds(20);

// Overlapping hits count too, since the search resumes one character after the last hit: "aa" is
// found twice in "aaa".
int Count(const std::string& text, const std::string& word) {
  int count = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    ++count;
  }
  return count;
}

// Rounds up, so that 0.3 ms left becomes a wait of 1 ms and not a busy loop of zero waits. A
// passed deadline becomes 0, because poll takes a negative timeout as no limit at all.
int Milliseconds(Clock::duration duration) {
  return static_cast<int>(
      std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(duration).count()));
}

}  // namespace

// lircd's log, read from its stderr for as long as it runs: lircd dies of SIGPIPE once nobody
// reads it.
class LogReader {
 public:
  // Takes over fd. The thread starts during initialization, so reader_ has to stay the last
  // member: the mutex, the text and the flag must exist before Run uses them.
  explicit LogReader(int fd) : fd_(fd), reader_(&LogReader::Run, this) {}
  // Returns once lircd has closed its stderr, that is once it has ended.
  ~LogReader() {
    reader_.join();
    close(fd_);
  }
  LogReader(const LogReader&) = delete;
  LogReader& operator=(const LogReader&) = delete;

  // True once the log satisfies done, false when lircd ended or the deadline passed first.
  bool WaitFor(const std::function<bool(const std::string&)>& done, Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // ended_ also ends the wait, so a daemon that exits early fails at once and not at the
    // deadline. done is then asked again, since the wanted text may have come just before the end.
    // It runs with mutex_ held and so must not call Text.
    return grown_.wait_until(lock, deadline, [&] { return done(text_) || ended_; }) && done(text_);
  }

  std::string Text() {
    const std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  void Run() {
    char chunk[4096];
    ssize_t got;
    // The blocking read happens without the lock, so waiters can search the log while lircd is
    // silent. A result of 0 means that the last write end of the pipe is closed.
    while ((got = read(fd_, chunk, sizeof(chunk))) != 0) {
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got < 0) {
        break;
      }
      const std::lock_guard lock(mutex_);
      text_.append(chunk, static_cast<size_t>(got));
      grown_.notify_all();
    }
    const std::lock_guard lock(mutex_);
    ended_ = true;
    grown_.notify_all();
  }

  int fd_;
  std::mutex mutex_;
  std::condition_variable grown_;
  std::string text_;
  bool ended_ = false;
  std::thread reader_;
};

std::optional<std::string> FindLircd() {
  return FindInstalled({"/usr/sbin/lircd", "/usr/local/sbin/lircd"});
}

LircdProcess::LircdProcess() : socket_(folder_.File("lircd")) {
  // Empty options keep the machine's /etc/lirc/lirc_options.conf out of the test.
  WriteFile(folder_.File("lirc_options.conf"), "");
  WriteFile(folder_.File("lircd.conf"), "");
  Start();
}

LircdProcess::~LircdProcess() { End(SIGTERM); }

void LircdProcess::Kill() { End(SIGKILL); }

void LircdProcess::Signal(int signal) {
  // Without a child pid_ is -1, which kill would take as every process it may signal.
  if (pid_ >= 0) {
    kill(pid_, signal);
  }
}

void LircdProcess::Start() {
  const std::optional<std::string> lircd = FindLircd();
  if (!lircd) {
    throw std::runtime_error("lircd is not installed");
  }
  const std::vector<std::string> arguments = {"lircd",
                                              "--nodaemon",
                                              "--options-file=" + folder_.File("lirc_options.conf"),
                                              "--driver=file",
                                              "--device=/dev/null",
                                              "--allow-simulate",
                                              "--output=" + socket_,
                                              "--pidfile=" + folder_.File("lircd.pid"),
                                              "--logfile=/dev/stderr",
                                              folder_.File("lircd.conf")};
  std::vector<char*> argv;
  // The pointers borrow from arguments, which must stay unchanged until the exec.
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  int log[2];
  // Close-on-exec keeps both pipe ends out of the daemon. The copy dup2 puts on stderr does not
  // carry the flag and survives the exec.
  if (pipe2(log, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot create a pipe for lircd's log");
  }
  pid_ = fork();
  if (pid_ == 0) {
    dup2(log[1], STDERR_FILENO);
    // A test that dies still takes its lircd with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    execv(lircd->c_str(), argv.data());
    _exit(127);
  }
  // Were the parent to keep its write end, the reader would never see end of file and End would
  // hang in joining it.
  close(log[1]);
  if (pid_ < 0) {
    close(log[0]);
    throw std::runtime_error("cannot start lircd");
  }
  log_ = std::make_unique<LogReader>(log[0]);
  // The new reader starts with an empty log, so the count of own connections in it starts over
  // too.
  own_clients_ = 0;
  const std::string ready = "ready, using " + socket_;
  if (!log_->WaitFor([&](const std::string& text) { return text.find(ready) != std::string::npos; },
                     Clock::now() + kStartLimit)) {
    // Copied before End, which destroys the reader holding the text.
    const std::string text = log_->Text();
    End(SIGKILL);
    throw std::runtime_error("lircd did not become ready; its log:\n" + text);
  }
}

void LircdProcess::End(int signal) {
  if (pid_ < 0) {
    return;
  }
  EndChild(pid_, signal);
  pid_ = -1;
  log_.reset();
}

void LircdProcess::AwaitClients(int clients) const {
  if (!log_) {
    throw std::logic_error("lircd is not running");
  }
  const bool taken = log_->WaitFor(
      [&](const std::string& text) {
        // Simulate's connections appear in the log as well and are added to the target: waiting
        // for 2 clients after 3 Simulate calls takes 5 such lines. Clients that have left since
        // still count.
        return Count(text, "accepted new client") >= clients + own_clients_;
      },
      Clock::now() + kAnswerLimit);
  if (!taken) {
    throw std::runtime_error("lircd did not take in " + std::to_string(clients) +
                             " clients; its log:\n" + log_->Text());
  }
}

void LircdProcess::Simulate(const std::vector<std::string>& events) {
  sockaddr_un address;
  protocol::FillAddress(socket_, address);
  // Non-blocking, so that a full send buffer hands control back to the loop, which can then read
  // replies.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    if (fd >= 0) {
      close(fd);
    }
    throw std::runtime_error("cannot connect to lircd at " + socket_);
  }
  ++own_clients_;
  std::string commands;
  for (const std::string& event : events) {
    commands += "SIMULATE " + event + "\n";
  }
  // lircd also sends this connection every press it simulates, and would drop it, were these
  // left unread while the commands go out.
  std::string replies;
  size_t sent = 0;
  const Clock::time_point limit = Clock::now() + kAnswerLimit;
  int answered = 0;
  while (answered < static_cast<int>(events.size())) {
    // POLLOUT is asked for only while commands remain; a writable socket would otherwise make poll
    // return at once in every round.
    pollfd entry{fd, static_cast<short>(POLLIN | (sent < commands.size() ? POLLOUT : 0)), 0};
    if (poll(&entry, 1, Milliseconds(limit - Clock::now())) <= 0) {
      break;
    }
    if ((entry.revents & POLLOUT) != 0) {
      const ssize_t wrote = send(fd, commands.data() + sent, commands.size() - sent, MSG_NOSIGNAL);
      sent += wrote > 0 ? static_cast<size_t>(wrote) : 0;
    }
    if ((entry.revents & POLLIN) == 0) {
      // A hang-up ends the loop only when there is nothing to read, so replies still in the buffer
      // are collected first.
      if ((entry.revents & (POLLERR | POLLHUP)) != 0) {
        break;
      }
      continue;
    }
    char chunk[4096];
    const ssize_t got = read(fd, chunk, sizeof(chunk));
    if (got == 0) {
      break;
    }
    replies.append(chunk, static_cast<size_t>(std::max<ssize_t>(got, 0)));
    // Counting over the whole text finds a marker split between two reads. Two SUCCESS and one
    // ERROR for three events give 3 and end the loop, and the check after it then throws because
    // of the ERROR.
    answered = Count(replies, "\nSUCCESS\n") + Count(replies, "\nERROR\n");
  }
  close(fd);
  if (answered < static_cast<int>(events.size()) || Count(replies, "\nERROR\n") > 0) {
    throw std::runtime_error("lircd did not take every SIMULATE; it answered:\n" + replies);
  }
}

}  // namespace test_support
