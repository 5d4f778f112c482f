// The serving loop on Windows, in one thread: every pipe instance is overlapped, each client's
// reads and writes complete in completion routines (ReadFileEx, WriteFileEx) that run while the
// loop waits alertably, and the loop waits for three handles alone: the stop event, the wakeup
// and the listening instance's connection. So there is no limit of 64 handles to mind, however
// many clients there are, and a pass handles what completed as poll()'s loop does on Linux.
#include <windows.h>

#include <algorithm>
#include <array>
#include <functional>
#include <list>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "server/ClientSession.h"
#include "server/Platform.h"
#include "server/windows/PipeListener.h"

namespace server {
namespace {

constexpr size_t kReadChunk = 256;

// What a completion routine leaves for the loop.
struct Completion {
  DWORD error = ERROR_SUCCESS;
  DWORD bytes = 0;
};

// A connected pipe instance. A transfer that the system holds keeps its OVERLAPPED and buffer:
// the client is not destroyed until no transfer is pending.
struct PipeClient {
  PipeClient(OwnedHandle instance, DeviceState& device, int id, std::ostream* log,
             bool beyond_limit)
      : pipe(std::move(instance)), session(device, id, log, beyond_limit) {
    // Unused by ReadFileEx and WriteFileEx: the completion routines find their client in it.
    reading.hEvent = this;
    writing.hEvent = this;
  }
  PipeClient(const PipeClient&) = delete;
  PipeClient& operator=(const PipeClient&) = delete;

  size_t in_flight() const { return sending.size(); }
  bool pending() const { return read_pending || write_pending; }

  OwnedHandle pipe;
  ClientSession session;
  OVERLAPPED reading{};
  OVERLAPPED writing{};
  std::array<uint8_t, kReadChunk> chunk{};
  // The bytes handed to WriteFileEx, kept until it completes; out() collects what comes next.
  std::vector<uint8_t> sending;
  bool read_pending = false;
  bool write_pending = false;
  std::optional<Completion> read_done;
  std::optional<Completion> write_done;
  // The connection failed or is over: its transfers are cancelled, then it goes.
  bool ending = false;
  // Its token was looked at, with its first bytes.
  bool identified = false;
};

PipeClient& ClientOf(OVERLAPPED* transfer) { return *static_cast<PipeClient*>(transfer->hEvent); }

void CALLBACK ReadCompleted(DWORD error, DWORD bytes, OVERLAPPED* transfer) {
  PipeClient& client = ClientOf(transfer);
  client.read_pending = false;
  client.read_done = Completion{error, bytes};
}

void CALLBACK WriteCompleted(DWORD error, DWORD bytes, OVERLAPPED* transfer) {
  PipeClient& client = ClientOf(transfer);
  client.write_pending = false;
  client.write_done = Completion{error, bytes};
}

void End(PipeClient& client) {
  if (!client.ending && client.pending()) {
    CancelIoEx(client.pipe.get(), nullptr);
  }
  client.ending = true;
}

// Starts a read where the client's replies leave room, and a write where some wait.
void StartTransfers(PipeClient& client) {
  if (client.ending) {
    return;
  }
  if (!client.read_pending && !client.read_done && client.session.WantsInput(client.in_flight())) {
    client.reading = {};
    client.reading.hEvent = &client;
    client.read_pending = ReadFileEx(client.pipe.get(), client.chunk.data(), kReadChunk,
                                     &client.reading, ReadCompleted) != 0;
    if (!client.read_pending) {
      End(client);
      return;
    }
  }
  if (!client.write_pending && !client.write_done) {
    if (client.sending.empty()) {
      client.sending.swap(client.session.out());
    }
    if (!client.sending.empty()) {
      client.writing = {};
      client.writing.hEvent = &client;
      client.write_pending = WriteFileEx(client.pipe.get(), client.sending.data(),
                                         static_cast<DWORD>(client.sending.size()), &client.writing,
                                         WriteCompleted) != 0;
      if (!client.write_pending) {
        End(client);
      }
    }
  }
}

// A client of another user or of a lower integrity ends before anything it sent is taken.
bool Identify(PipeClient& client, std::ostream* log) {
  client.identified = true;
  if (ClientIsOfThisUser(client.pipe.get())) {
    return true;
  }
  if (log != nullptr) {
    *log << "device-server: refused a client of another user or of a lower integrity\n";
  }
  End(client);
  return false;
}

// Takes what the client's completed transfers brought. A client that hung up, or whose pipe
// failed, ends: a pipe has no half that stays open for replies.
void TakeCompletions(PipeClient& client, const std::function<void()>& tell_subscribers,
                     std::ostream* log) {
  if (client.read_done) {
    const Completion read = *client.read_done;
    client.read_done.reset();
    if (read.error != ERROR_SUCCESS) {
      End(client);
    } else if (!client.ending && (client.identified || Identify(client, log))) {
      client.session.Take({client.chunk.data(), read.bytes}, tell_subscribers);
    }
  }
  if (client.write_done) {
    const Completion written = *client.write_done;
    client.write_done.reset();
    if (written.error != ERROR_SUCCESS) {
      End(client);
    } else {
      const size_t sent = std::min<size_t>(written.bytes, client.sending.size());
      client.sending.erase(client.sending.begin(),
                           client.sending.begin() + static_cast<std::ptrdiff_t>(sent));
    }
  }
  if (client.session.Done(client.in_flight())) {
    End(client);
  }
}

// The instance that waits for the next client, with an event that the loop waits for.
class ListeningInstance {
 public:
  explicit ListeningInstance(Listener::State& listener)
      : listener_(listener), instance_(std::move(listener.first)) {
    connected_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!connected_) {
      throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                              "CreateEvent");
    }
    Listen();
  }
  ~ListeningInstance() {
    if (CancelIoEx(instance_.get(), &connecting_)) {
      DWORD ignored = 0;
      GetOverlappedResult(instance_.get(), &connecting_, &ignored, TRUE);
    }
  }
  ListeningInstance(const ListeningInstance&) = delete;
  ListeningInstance& operator=(const ListeningInstance&) = delete;

  HANDLE event() const { return connected_.get(); }

  // Once event() is signalled: the instance a client connected to, if it is still there; a new
  // instance listens in its place.
  std::optional<OwnedHandle> TakeClient() {
    DWORD ignored = 0;
    const bool connected =
        at_once_ || GetOverlappedResult(instance_.get(), &connecting_, &ignored, FALSE) != 0;
    if (!connected) {
      // The client left before it was seen: the instance is made ready for the next.
      DisconnectNamedPipe(instance_.get());
      Listen();
      return std::nullopt;
    }
    OwnedHandle client = std::exchange(instance_, CreateInstance(listener_));
    Listen();
    return client;
  }

 private:
  void Listen() {
    ResetEvent(connected_.get());
    connecting_ = {};
    connecting_.hEvent = connected_.get();
    at_once_ = false;
    if (ConnectNamedPipe(instance_.get(), &connecting_)) {
      return;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_IO_PENDING) {
      return;
    }
    // A client that came between the instance's making and now is connected already; one that
    // came and went is taken and found gone.
    at_once_ = error == ERROR_PIPE_CONNECTED;
    SetEvent(connected_.get());
  }

  Listener::State& listener_;
  OwnedHandle instance_;
  OwnedHandle connected_;
  OVERLAPPED connecting_{};
  bool at_once_ = false;
};

void AcceptClient(ListeningInstance& listening, std::list<PipeClient>& clients, DeviceState& device,
                  int& next_id, std::ostream* log) {
  std::optional<OwnedHandle> instance = listening.TakeClient();
  if (!instance) {
    return;
  }
  // Those whose connection is over count no more, though their handles wait for their
  // cancelled transfers.
  size_t served = 0;
  size_t beyond = 0;
  for (const PipeClient& client : clients) {
    if (!client.ending) {
      ++(client.session.beyond_limit() ? beyond : served);
    }
  }
  if (served >= kClientLimit && beyond >= kToldOfLimit) {
    return;
  }
  clients.emplace_back(std::move(*instance), device, next_id++, log, served >= kClientLimit);
}

// The handles the loop waits for, in the order of its wait.
enum WaitSlot : DWORD { kStopHandle, kWakeupHandle, kListeningHandle, kWaitHandles };

DWORD WaitTimeoutMs(const Input& input, const std::list<PipeClient>& clients,
                    const DeviceState& device) {
  std::optional<LoopClock::time_point> due = input.Due();
  for (const PipeClient& client : clients) {
    KeepEarlierUpdate(due, client.session, device, client.sending.empty());
  }
  const std::optional<std::chrono::milliseconds> wait = WaitUntil(due);
  return wait ? static_cast<DWORD>(std::min<int64_t>(wait->count(), INFINITE - 1)) : INFINITE;
}

void TellSubscribers(std::list<PipeClient>& clients, const DeviceState& device) {
  SubscriberTelling telling(device);
  for (PipeClient& client : clients) {
    if (!client.ending) {
      telling.Tell(client.session, client.sending.empty());
    }
  }
}

// Every transfer cancelled and its completion routine run, so that nothing the system holds
// outlives its client.
void EndAll(std::list<PipeClient>& clients) {
  for (PipeClient& client : clients) {
    End(client);
  }
  while (std::any_of(clients.begin(), clients.end(),
                     [](const PipeClient& client) { return client.pending(); })) {
    SleepEx(INFINITE, TRUE);
  }
}

}  // namespace

void RunEventLoop(Listener& listener, const StopSignals& stop, DeviceState& device, Input& input,
                  LoopWakeup& wakeup, std::ostream* log) {
  ListeningInstance listening(listener.state());
  std::list<PipeClient> clients;
  int next_id = 1;
  while (true) {
    for (PipeClient& client : clients) {
      StartTransfers(client);
    }
    const bool ending_server =
        std::any_of(clients.begin(), clients.end(), [](const PipeClient& client) {
          return client.ending && !client.pending() && client.session.ends_server();
        });
    std::erase_if(clients,
                  [](const PipeClient& client) { return client.ending && !client.pending(); });
    // Asked by a client, once its Ok has gone.
    if (ending_server) {
      EndAll(clients);
      return;
    }
    const HANDLE handles[kWaitHandles] = {stop.wait_handle(), wakeup.wait_handle(),
                                          listening.event()};
    const DWORD woken = WaitForMultipleObjectsEx(kWaitHandles, handles, FALSE,
                                                 WaitTimeoutMs(input, clients, device), TRUE);
    if (woken == WAIT_FAILED) {
      throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                              "WaitForMultipleObjectsEx");
    }
    // A wait that ran completion routines asks after no handle, so that a request's read and its
    // reply's write cost the pass nothing more: a handle signalled meanwhile ends the next wait at
    // once. A wait that a handle ended may have left routines queued by then, as a client that
    // hung up before the next one connected: they run first, so that the pass sees what happened
    // in order.
    if (woken < WAIT_OBJECT_0 + kWaitHandles) {
      SleepEx(0, TRUE);
    }
    if (woken == WAIT_OBJECT_0 + kStopHandle) {
      EndAll(clients);
      return;
    }
    if (woken == WAIT_OBJECT_0 + kWakeupHandle) {
      // Only the output's thread wakes the loop: what it reports of itself changed.
      wakeup.Clear();
      device.CountChange();
    }
    if (IsDue(input)) {
      QueueFrom(input, device, log);
    }
    const auto tell_subscribers = [&clients, &device] { TellSubscribers(clients, device); };
    for (PipeClient& client : clients) {
      TakeCompletions(client, tell_subscribers, log);
    }
    if (woken == WAIT_OBJECT_0 + kListeningHandle) {
      AcceptClient(listening, clients, device, next_id, log);
    }
    // Every change of the pass, and the updates that waited for their time or for a slow
    // subscriber to catch up.
    TellSubscribers(clients, device);
  }
}

}  // namespace server
