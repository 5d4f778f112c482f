/*
 * Runs a real olad as a child process and reads its DMX data back over RPC. The constructor writes
 * the configuration, picks a port and calls Start, which forks the daemon and polls it with
 * short-lived OlaReader objects until a fetch succeeds for the universe. When a start fails, the
 * child is reaped and pid_ is negative again, so the constructor can try another port. OlaReader
 * turns libola's callbacks into a blocking call by running its own SelectServer until an answer or
 * a timeout stops it.
 */
#include "support/OladProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ola/Callback.h>
#include <ola/DmxBuffer.h>
#include <ola/client/OlaClient.h>
#include <ola/io/SelectServer.h>
#include <ola/network/IPV4Address.h>
#include <ola/network/SocketAddress.h>
#include <ola/network/TCPSocket.h>
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

// Every plugin olad 0.10 loads besides Dummy; each is on unless its file says otherwise, and the
// network ones would send to the machine's interfaces.
constexpr const char* kOtherPlugins[] = {
    "artnet",  "e131",    "espnet",           "ftdidmx", "gpio",     "karate",   "kinet",
    "milinst", "opendmx", "openpixelcontrol", "osc",     "pathport", "renard",   "sandnet",
    "shownet", "spi",     "stageprofi",       "uartdmx", "usbdmx",   "usbserial"};

constexpr int kStartAttempts = 3;
constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr auto kPollInterval = std::chrono::milliseconds(10);
constexpr unsigned int kFetchLimitMs = 2000;

// A loopback port nothing listens on at the moment.
uint16_t FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // The address asks for port 0, so bind lets the kernel choose a free port and getsockname reads
  // it back. If socket failed, bind fails on the descriptor -1 and the error surfaces below.
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                     getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  close(fd);
  if (!bound) {
    throw std::runtime_error("no free loopback port");
  }
  return ntohs(address.sin_port);
}

// The entry lies in storage that getpwnam owns and may overwrite at the next lookup, so it is not
// to be freed or kept for long.
const passwd* OladUser() {
  const passwd* user = getpwnam("olad");
  if (user == nullptr) {
    throw std::runtime_error("running as root, but there is no olad user to run olad as");
  }
  return user;
}

// In the child between fork and exec: olad refuses to run as root.
void DropRootTo(const passwd& user) {
  // The order is forced: once setuid has given up root, the groups can no longer be changed. On
  // failure the child exits, so olad is never started with root's rights.
  if (setgroups(0, nullptr) != 0 || setgid(user.pw_gid) != 0 || setuid(user.pw_uid) != 0) {
    _exit(126);
  }
}

// Reaps the child when it has ended. After a true result the pid may be given to another process
// and must not be signalled.
bool Exited(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == pid; }

// olad writes a file with the defaults for every plugin it finds without one, and its defaults
// enable it: a plugin missing from kOtherPlugins shows up this way.
std::optional<std::string> UnknownPluginFile(const std::filesystem::path& folder) {
  const std::string known[] = {"ola-dummy.conf", "ola-port.conf", "ola-server.conf",
                               "ola-universe.conf"};
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const bool other_plugin = std::any_of(
        std::begin(kOtherPlugins), std::end(kOtherPlugins),
        [&](const char* plugin) { return name == "ola-" + std::string(plugin) + ".conf"; });
    // With both lists as they stand, olad.log passes because of its ending and ola-osc.conf as a
    // listed plugin, while a name such as ola-new.conf would be returned.
    if (name.ends_with(".conf") && !other_plugin &&
        std::find(std::begin(known), std::end(known), name) == std::end(known)) {
      return name;
    }
  }
  return std::nullopt;
}

// Opens a new reader for each try, since one whose fetch timed out cannot be used again. A refused
// connection, a timeout and a universe olad does not know yet all count as no answer.
bool Answers(uint16_t port, uint32_t universe) {
  try {
    OlaReader reader(port);
    return reader.Fetch(universe).has_value();
  } catch (const std::runtime_error&) {
    return false;
  }
}

}  // namespace

std::optional<std::string> FindOlad() {
  return FindInstalled({"/usr/bin/olad", "/usr/local/bin/olad"});
}

OladProcess::OladProcess(uint32_t universe) : universe_(universe) {
  WriteConfiguration();
  // Another program may take the free port before olad binds it.
  for (int attempt = 1;; ++attempt) {
    // Picked anew for each attempt, as the last port may be what made the start fail. The error of
    // the third attempt goes to the caller.
    port_ = FreeLoopbackPort();
    try {
      Start();
      return;
    } catch (const std::runtime_error&) {
      if (attempt == kStartAttempts) {
        throw;
      }
    }
  }
}

OladProcess::~OladProcess() { End(SIGTERM); }

void OladProcess::Kill() { End(SIGKILL); }

void OladProcess::Signal(int signal) {
  // kill would take a pid of -1 as every process it may signal.
  if (pid_ >= 0) {
    kill(pid_, signal);
  }
}

void OladProcess::WriteConfiguration() const {
  WriteFile(folder_.File("ola-dummy.conf"), "enabled = true\ndummy_device_count = 1\n");
  WriteFile(folder_.File("ola-port.conf"), "1-1-O-0 = " + std::to_string(universe_) + "\n");
  for (const char* plugin : kOtherPlugins) {
    WriteFile(folder_.File("ola-" + std::string(plugin) + ".conf"), "enabled = false\n");
  }
  // Comes after all files are written, so that each of them changes hands. The folder has to
  // follow, because mkdtemp opens it to its owner alone and olad adds files of its own there.
  if (geteuid() == 0) {
    const passwd* user = OladUser();
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      if (chown(entry.path().c_str(), user->pw_uid, user->pw_gid) != 0) {
        throw std::runtime_error("cannot hand " + entry.path().string() + " to olad");
      }
    }
    if (chown(folder_.path().c_str(), user->pw_uid, user->pw_gid) != 0) {
      throw std::runtime_error("cannot hand " + folder_.path().string() + " to olad");
    }
  }
}

void OladProcess::Start() {
  const std::optional<std::string> olad = FindOlad();
  if (!olad) {
    throw std::runtime_error("olad is not installed");
  }
  // The lookup and the strings below come before the fork: in the child of a threaded process, a
  // lock another thread held at that moment would never be released.
  const passwd* user = geteuid() == 0 ? OladUser() : nullptr;
  const std::string log = folder_.File("olad.log");
  const std::string port = std::to_string(port_);
  pid_ = fork();
  if (pid_ < 0) {
    throw std::runtime_error("cannot start olad");
  }
  if (pid_ == 0) {
    // Opened before root is given up. Append mode keeps the output of earlier attempts and runs.
    const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log_fd >= 0) {
      dup2(log_fd, STDOUT_FILENO);
      dup2(log_fd, STDERR_FILENO);
    }
    // Has to come before prctl, because Linux clears the parent-death signal when a process
    // changes its user or group.
    if (user != nullptr) {
      DropRootTo(*user);
    }
    // A test that dies still takes its olad with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    execl(olad->c_str(), "olad", "--config-dir", folder_.path().c_str(), "--rpc-port", port.c_str(),
          "--no-http", "--no-register-with-dns-sd", "--log-level", "2",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  const Clock::time_point limit = Clock::now() + kStartLimit;
  // The clock is read only after a try, and a try can last as long as the fetch limit of two
  // seconds, so the ten seconds may be overrun by about that much.
  while (!Answers(port_, universe_)) {
    if (Exited(pid_)) {
      // Exited has already reaped the child, so End must not signal this pid any more.
      pid_ = -1;
      throw std::runtime_error("olad exited at start; its log: " + log);
    }
    if (Clock::now() > limit) {
      End(SIGKILL);
      throw std::runtime_error("olad did not answer within ten seconds; its log: " + log);
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  if (const std::optional<std::string> file = UnknownPluginFile(folder_.path())) {
    End(SIGKILL);
    // A logic_error passes the constructor's handler, which catches runtime_error alone: another
    // port would not help here.
    throw std::logic_error("olad loaded a plugin left enabled, see " + *file +
                           "; add it to kOtherPlugins");
  }
}

void OladProcess::End(int signal) {
  if (pid_ < 0) {
    return;
  }
  EndChild(pid_, signal);
  pid_ = -1;
}

// The client and the select server use the socket through raw pointers. It is declared before them
// and so destroyed after them.
OlaReader::OlaReader(uint16_t port)
    : socket_(ola::network::TCPSocket::Connect(
          ola::network::IPV4SocketAddress(ola::network::IPV4Address::Loopback(), port))),
      select_server_(std::make_unique<ola::io::SelectServer>()) {
  if (!socket_) {
    throw std::runtime_error("no olad on port " + std::to_string(port));
  }
  select_server_->AddReadDescriptor(socket_.get());
  client_ = std::make_unique<ola::client::OlaClient>(socket_.get());
  if (!client_->Setup()) {
    throw std::runtime_error("cannot set up an OLA client on port " + std::to_string(port));
  }
}

OlaReader::~OlaReader() {
  client_->Stop();
  select_server_->RemoveReadDescriptor(socket_.get());
}

std::optional<DmxSlots> OlaReader::Fetch(uint32_t universe) {
  if (broken_) {
    throw std::runtime_error("olad did not answer an earlier FetchDMX");
  }
  struct Request {
    ola::io::SelectServer* select_server;
    bool answered = false;
    std::optional<DmxSlots> slots;

    void Answer(const ola::client::Result& result, const ola::client::DMXMetadata&,
                const ola::DmxBuffer& buffer) {
      // Set for a failed result too: answered with empty slots means that olad replied without
      // data, which differs from silence.
      answered = true;
      if (result.Success()) {
        slots.emplace();
        slots->fill(0);
        // Get copies no more than length slots and no more than the buffer holds: a frame of 24
        // fills slots 0 to 23, and the rest keep the 0 from fill.
        unsigned int length = static_cast<unsigned int>(slots->size());
        buffer.Get(slots->data(), &length);
      }
      select_server->Terminate();
    }
  };
  Request request{select_server_.get(), false, std::nullopt};
  client_->FetchDMX(universe, ola::NewSingleCallback(&request, &Request::Answer));
  const ola::thread::timeout_id timeout = select_server_->RegisterSingleTimeout(
      kFetchLimitMs,
      ola::NewSingleCallback(select_server_.get(), &ola::io::SelectServer::Terminate));
  // Blocks until Answer or the timeout calls Terminate; answered then tells which of them it was.
  select_server_->Run();
  if (!request.answered) {
    // The answer may still come and find request gone, so this client is done with.
    broken_ = true;
    throw std::runtime_error("olad did not answer FetchDMX");
  }
  // Left in place, the timeout would go off during a later Fetch on this reader and cut it short.
  select_server_->RemoveTimeout(timeout);
  return request.slots;
}

}  // namespace test_support
