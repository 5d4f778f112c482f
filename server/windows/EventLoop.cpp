// The serving loop on Windows, in one thread: every pipe instance is overlapped, each client's
// reads complete in completion routines (ReadFileEx) that run while the loop waits alertably, and
// so do its writes that the pipe cannot take at once; the loop waits for three handles alone: the
// stop event, the wakeup and the listening instance's connection. So there is no limit of 64
// handles to mind, however many clients there are, and a pass handles what completed as poll()'s
// loop does on Linux.
#include <windows.h>

#include <algorithm>
#include <array>
#include <list>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "server/Platform.h"
#include "server/ServedClients.h"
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
// the link is not destroyed until no transfer is pending.
class PipeLink final : public ClientLink {
 public:
  // serving_thread is the loop's, for what a wait of the system's threads tells it.
  PipeLink(OwnedHandle instance, HANDLE serving_thread)
      : pipe(std::move(instance)),
        write_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        loop_thread(serving_thread) {
    // Unused by ReadFileEx: the completion routine finds its link in it.
    reading.hEvent = this;
  }
  PipeLink(const PipeLink&) = delete;
  PipeLink& operator=(const PipeLink&) = delete;

  // A pipe's client can be told from its token only once it has written.
  std::optional<bool> OfThisUser() const override {
    if (!written) {
      return std::nullopt;
    }
    return ClientIsOfThisUser(pipe.get());
  }
  size_t in_flight() const override { return sending.size(); }
  void Close() override {
    if (pending()) {
      CancelIoEx(pipe.get(), nullptr);
    }
  }
  bool idle() const override { return !pending(); }

  bool pending() const { return read_pending || write_pending; }

  OwnedHandle pipe;
  OVERLAPPED reading{};
  OVERLAPPED writing{};
  // The writes' event, which a wait of the system's threads watches while one is pending.
  OwnedHandle write_event;
  HANDLE write_wait = nullptr;
  HANDLE loop_thread;
  std::array<uint8_t, kReadChunk> chunk{};
  // The bytes of the pending write, kept until it completes; out() collects what comes next.
  std::vector<uint8_t> sending;
  bool read_pending = false;
  bool write_pending = false;
  std::optional<Completion> read_done;
  std::optional<Completion> write_done;
  // A read of the client's bytes completed.
  bool written = false;
};

PipeLink& PipeOf(ServedClient& client) { return static_cast<PipeLink&>(*client.link); }

PipeLink& LinkOf(OVERLAPPED* transfer) { return *static_cast<PipeLink*>(transfer->hEvent); }

void CALLBACK ReadCompleted(DWORD error, DWORD bytes, OVERLAPPED* transfer) {
  PipeLink& link = LinkOf(transfer);
  link.read_pending = false;
  link.read_done = Completion{error, bytes};
}

// Run in the loop's alertable wait, as a completion routine is.
void CALLBACK WriteCompleted(ULONG_PTR pipe_link) {
  PipeLink& link = *reinterpret_cast<PipeLink*>(pipe_link);
  DWORD bytes = 0;
  const bool written = GetOverlappedResult(link.pipe.get(), &link.writing, &bytes, FALSE) != 0;
  link.write_done = Completion{written ? ERROR_SUCCESS : GetLastError(), bytes};
  UnregisterWait(link.write_wait);
  link.write_wait = nullptr;
  link.write_pending = false;
}

// On a thread of the system's, once a pending write's event is set.
void CALLBACK WriteSignalled(void* pipe_link, BOOLEAN /*timed_out*/) {
  QueueUserAPC(WriteCompleted, static_cast<PipeLink*>(pipe_link)->loop_thread,
               reinterpret_cast<ULONG_PTR>(pipe_link));
}

void DropSent(std::vector<uint8_t>& sending, DWORD bytes) {
  sending.erase(sending.begin(), sending.begin() + static_cast<std::ptrdiff_t>(
                                                       std::min<size_t>(bytes, sending.size())));
}

// Hands the pipe what waits to be sent. A write the pipe takes at once, as it takes a reply
// while its client reads, is done with its call: no completion routine, so no wake of the loop.
// One that pends is told to the loop as a completion routine would be. False when the pipe
// failed.
bool Write(PipeLink& link, std::vector<uint8_t>& out) {
  while (!link.write_pending && !link.write_done) {
    if (link.sending.empty()) {
      link.sending.swap(out);
    }
    if (link.sending.empty()) {
      return true;
    }
    link.writing = {};
    link.writing.hEvent = link.write_event.get();
    DWORD bytes = 0;
    if (WriteFile(link.pipe.get(), link.sending.data(), static_cast<DWORD>(link.sending.size()),
                  nullptr, &link.writing)) {
      if (!GetOverlappedResult(link.pipe.get(), &link.writing, &bytes, FALSE) || bytes == 0) {
        return false;
      }
      DropSent(link.sending, bytes);
      continue;
    }
    if (GetLastError() != ERROR_IO_PENDING) {
      return false;
    }
    link.write_pending = true;
    if (!RegisterWaitForSingleObject(&link.write_wait, link.write_event.get(), WriteSignalled,
                                     &link, INFINITE, WT_EXECUTEONLYONCE)) {
      // Nothing would tell of its end: it ends now.
      CancelIoEx(link.pipe.get(), &link.writing);
      GetOverlappedResult(link.pipe.get(), &link.writing, &bytes, TRUE);
      link.write_pending = false;
      return false;
    }
  }
  return true;
}

// Starts a read where the client's replies leave room, and a write where some wait. False when
// the pipe failed.
bool StartTransfers(ServedClient& client) {
  PipeLink& link = PipeOf(client);
  if (!IsValid(link.write_event.get())) {
    return false;
  }
  if (!link.read_pending && !link.read_done && client.session.WantsInput(link.in_flight())) {
    link.reading = {};
    link.reading.hEvent = &link;
    link.read_pending = ReadFileEx(link.pipe.get(), link.chunk.data(), kReadChunk, &link.reading,
                                   ReadCompleted) != 0;
    if (!link.read_pending) {
      return false;
    }
  }
  return Write(link, client.session.out());
}

// Every client's transfers started, those whose pipe failed ended.
void StartAllTransfers(ServedClients& clients) {
  for (ServedClient& client : clients.clients()) {
    if (!client.ended && !StartTransfers(client)) {
      clients.End(client);
    }
  }
}

// Hands on what the client's completed transfers brought. A client that hung up, or whose pipe
// failed, ends: a pipe has no half that stays open for replies.
void TakeCompletions(ServedClient& client, ServedClients& clients) {
  PipeLink& link = PipeOf(client);
  if (link.read_done) {
    const Completion read = *link.read_done;
    link.read_done.reset();
    if (read.error != ERROR_SUCCESS) {
      clients.End(client);
    } else {
      link.written = true;
      clients.Receive(client, {link.chunk.data(), read.bytes});
    }
  }
  if (link.write_done) {
    const Completion written = *link.write_done;
    link.write_done.reset();
    if (written.error != ERROR_SUCCESS) {
      clients.End(client);
    } else {
      DropSent(link.sending, written.bytes);
    }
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

void AcceptClient(ListeningInstance& listening, ServedClients& clients, HANDLE loop_thread) {
  std::optional<OwnedHandle> instance = listening.TakeClient();
  if (instance) {
    clients.Admit(std::make_unique<PipeLink>(std::move(*instance), loop_thread));
  }
}

// A handle of the calling thread that other threads can queue its routines with.
OwnedHandle ThisThread() {
  HANDLE thread = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, 0,
                       FALSE, DUPLICATE_SAME_ACCESS)) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "DuplicateHandle");
  }
  return OwnedHandle(thread);
}

// The handles the loop waits for, in the order of its wait.
enum WaitSlot : DWORD { kStopHandle, kWakeupHandle, kListeningHandle, kWaitHandles };

DWORD WaitTimeoutMs(const ServedClients& clients) {
  const std::optional<std::chrono::milliseconds> wait = WaitUntil(clients.NextWakeAt());
  return wait ? static_cast<DWORD>(std::min<int64_t>(wait->count(), INFINITE - 1)) : INFINITE;
}

// Every transfer cancelled and its completion routine run, so that nothing the system holds
// outlives its client.
void EndAll(ServedClients& clients) {
  std::list<ServedClient>& all = clients.clients();
  for (ServedClient& client : all) {
    clients.End(client);
  }
  while (std::any_of(all.begin(), all.end(),
                     [](const ServedClient& client) { return !client.link->idle(); })) {
    SleepEx(INFINITE, TRUE);
  }
}

}  // namespace

void RunEventLoop(Listener& listener, const StopSignals& stop, LoopWakeup& wakeup,
                  ServedClients& clients) {
  ListeningInstance listening(listener.state());
  const OwnedHandle loop_thread = ThisThread();
  while (true) {
    const HANDLE handles[kWaitHandles] = {stop.wait_handle(), wakeup.wait_handle(),
                                          listening.event()};
    const DWORD woken =
        WaitForMultipleObjectsEx(kWaitHandles, handles, FALSE, WaitTimeoutMs(clients), TRUE);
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
      clients.TakeEvents();
    }
    // Windows has no input to wait for: one is read at its times alone.
    clients.ServeInput(false);
    for (ServedClient& client : clients.clients()) {
      TakeCompletions(client, clients);
    }
    if (woken == WAIT_OBJECT_0 + kListeningHandle) {
      AcceptClient(listening, clients, loop_thread.get());
    }
    // The replies go out before the pass's end, which ends a client once its last has gone, and
    // the updates it tells go out after it.
    StartAllTransfers(clients);
    if (!clients.EndPass()) {
      EndAll(clients);
      return;
    }
    StartAllTransfers(clients);
  }
}

}  // namespace server
