// What device-server needs of the system, declared once: linux/ and windows/ each define all of
// it, and the rest of the server uses nothing else of the system. On Linux the server listens on
// a Unix socket and waits with poll(); on Windows it listens on a named pipe and waits in
// alertable waits.
#pragma once

#include <chrono>
#include <cstddef>
#include <ctime>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "protocol/Transport.h"

// CLI11's, named as it names it.
namespace CLI {  // NOLINT(readability-identifier-naming)
class App;
}

namespace server {

struct ServeOptions;
class ServedClients;

// What a wait can wait for: a descriptor to poll (Linux) or a HANDLE (Windows), as a
// connection's.
using protocol::WaitHandle;

// ---- The command line (ServeOptions.cpp) ----

// What texts call the server's address, and its field in status --json; only Linux has sockets
// that systemd passes in.
#ifdef _WIN32
inline constexpr const char* kAddressName = "pipe";
inline constexpr const char* kAddressField = "name";
inline constexpr bool kSocketActivation = false;
#else
inline constexpr const char* kAddressName = "socket";
inline constexpr const char* kAddressField = "path";
inline constexpr bool kSocketActivation = true;
#endif
// The --verbose log's line for a client refused for whom it runs as: a pipe's client can also be
// of a lower integrity.
#ifdef _WIN32
inline constexpr const char* kOtherUserRefused =
    "device-server: refused a client of another user or of a lower integrity";
#else
inline constexpr const char* kOtherUserRefused = "device-server: refused a client of another user";
#endif
// The first line of --help and serve's line in it.
extern const char* const kProgramSummary;
extern const char* const kServeSummary;

// The option that names where the server listens, --socket (a Unix socket's path) or --pipe (a
// named pipe's name), defaulting to protocol::DefaultServerAddress().
void AddAddressOption(CLI::App& command, std::string& address);
// The options of serve that one system has and the other has not: --ready-fd, OLA and LIRC on
// Linux; --ready-event on Windows, where OLA's and LIRC's options are refused with the reason.
void AddSystemServeOptions(CLI::App& serve_command, ServeOptions& serve);

// ---- Requests to stop (StopSignals.cpp) ----

// SIGINT and SIGTERM (Linux); Ctrl+C, Ctrl+Break and the console's closing (Windows): from its
// creation to its end, each is noted instead of ending the process.
class StopSignals {
 public:
  // Throws std::system_error when the system cannot note them.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Ready (readable, signalled) once a stop was requested, and from then on.
  WaitHandle wait_handle() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// How watch waits: for a stop request and, when given, for input on other together.
enum class Woken { kStop, kInput, kTimeout };
Woken WaitForStopOr(const StopSignals& stop, std::optional<WaitHandle> other,
                    std::chrono::milliseconds timeout);

// ---- The serving loop's wakeup (LoopWakeup.cpp) ----

// How another thread wakes the serving loop, so that the loop sleeps until something happened
// rather than looking from time to time; what happened is posted beside it (server/LoopEvents.h).
class LoopWakeup {
 public:
  // Throws std::system_error when the system has nothing to give.
  LoopWakeup();
  ~LoopWakeup();
  LoopWakeup(const LoopWakeup&) = delete;
  LoopWakeup& operator=(const LoopWakeup&) = delete;

  // Ready from the first Wake until Clear.
  WaitHandle wait_handle() const;
  // From any thread; never waits.
  void Wake();
  // By the loop, once wait_handle() was ready.
  void Clear();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// ---- Where clients connect (Listener.cpp) ----

class Listener {
 public:
  // Linux: the socket systemd passed in (socket activation), else a Unix socket at address, as
  // linux/ListeningSocket.h makes it. Windows: the named pipe address, its first instance, for
  // this user alone (windows/PipeListener.h). Throws std::runtime_error with the reason, such as
  // a server already answering there.
  static std::unique_ptr<Listener> Open(const std::string& address);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  const std::string& address() const;
  // Passed in by systemd rather than made by the server.
  bool passed_in() const;

  // The system's own listener, for its side of RunEventLoop.
  struct State;
  State& state() { return *state_; }

 private:
  explicit Listener(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

// ---- The serving loop (EventLoop.cpp) ----

// Serves the clients that connect to listener, in one thread, until stop or until a client asks
// the server to end (server/ServedClients.h has what is done with them). The loop sleeps until
// something arrives, the input becomes readable, a time of clients' comes, or wakeup is woken,
// and hands clients what became ready.
void RunEventLoop(Listener& listener, const StopSignals& stop, LoopWakeup& wakeup,
                  ServedClients& clients);

// ---- Serving's edges (Serving.cpp) ----

// What serving needs before it starts: on Linux a client that hangs up before reading its reply
// must not end the server (SIGPIPE ignored); Windows has nothing to do.
void PrepareToServe();
// Tells whoever started the server that clients can connect: "ready\n" written to --ready-fd
// and the descriptor closed (Linux), the event named by --ready-event set (Windows); nothing
// when neither was given. Throws std::runtime_error when it cannot.
void AnnounceReady(const ServeOptions& options);

// ---- watch's screen (Screen.cpp) ----

// Standard output as watch finds it: no terminal (a file or a pipe), a terminal or console that
// redraws a view in place, or a console that cannot.
class Screen {
 public:
  enum class Kind { kNone, kRedrawable, kPlain };
  Screen();
  // Closes the view, if one was drawn, with no text.
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  Kind kind() const;
  // kRedrawable alone. The view, as many of its lines as fit, drawn over the previous one so that
  // nothing flickers: on a terminal's alternate screen, taken at the first Draw, so that the
  // normal screen's text stays as it was; in a console, in the window's height below it.
  void Draw(const std::string& view);
  // Ends the view: a terminal goes back to its normal screen and prints text there, to stay once
  // watch ends; a console keeps the last view where it was drawn, and what follows goes below.
  void Close(const std::string& text);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The local time of day of seconds, as localtime_r tells it.
std::tm LocalTime(std::time_t seconds);

}  // namespace server
