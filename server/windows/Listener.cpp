// Windows' listener: the pipe's first instance, made only where no server answers yet and
// nobody else has the name.
#include <utility>

#include "device/WindowsText.h"
#include "protocol/ServerAddress.h"
#include "protocol/windows/UserIdentity.h"
#include "server/windows/PipeListener.h"

namespace server {
namespace {

// Room for several replies and updates; a client that reads none of them fills it and then
// kOutputLimit, which pauses its reading.
constexpr DWORD kOutputBytes = 64 * 1024;
constexpr DWORD kInputBytes = 4096;

[[noreturn]] void Fail(const std::string& what, DWORD error) {
  throw std::runtime_error(what + ": " + device::ErrorText(error));
}

[[noreturn]] void RefuseHeld(const std::string& address, const std::string& holder) {
  throw std::runtime_error("the pipe " + address + " is held by " + holder +
                           "; serve on a pipe of another name with --pipe, and set %Z7315D_PIPE% "
                           "to that name for the panel and the other commands");
}

// Wine lets a second server make a first instance of a name that is taken, so whoever holds it
// is looked for first, as a client would find them: this user's own server, or another.
void RefuseWhereTheNameIsHeld(const Listener::State& listener) {
  // For identification only: whoever holds the name learns who asked, and can never act as them.
  const OwnedHandle probe(CreateFileW(listener.name.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, OPEN_EXISTING,
                                      SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
  const DWORD error = GetLastError();
  if (error == ERROR_ACCESS_DENIED ||
      (IsValid(probe.get()) && !protocol::PipeServedForCurrentUser(probe.get()))) {
    RefuseHeld(listener.address, "a program of another user or of a lower integrity");
  }
  if (IsValid(probe.get()) || error == ERROR_PIPE_BUSY) {
    throw std::runtime_error("a device server already listens on the pipe " + listener.address);
  }
}

HANDLE NewInstance(Listener::State& listener, DWORD first_flag) {
  return CreateNamedPipeW(
      listener.name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | first_flag,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
      PIPE_UNLIMITED_INSTANCES, kOutputBytes, kInputBytes, 0, listener.security.attributes());
}

}  // namespace

OwnedHandle CreateInstance(Listener::State& listener) {
  OwnedHandle instance(NewInstance(listener, 0));
  if (!IsValid(instance.get())) {
    Fail("cannot make an instance of the pipe " + listener.address, GetLastError());
  }
  return instance;
}

Listener::Listener(std::unique_ptr<State> state) : state_(std::move(state)) {}

Listener::~Listener() = default;

std::unique_ptr<Listener> Listener::Open(const std::string& address) {
  auto state = std::make_unique<State>();
  state->name = device::Utf16(address);
  if (!protocol::IsPipeName(state->name)) {
    throw std::runtime_error("not a pipe's name (" + std::string(protocol::kPipeNameRule) +
                             "): " + address);
  }
  state->address = address;
  RefuseWhereTheNameIsHeld(*state);
  // FILE_FLAG_FIRST_PIPE_INSTANCE: whoever made an instance of the name first, a server or
  // anyone else, keeps it.
  state->first.reset(NewInstance(*state, FILE_FLAG_FIRST_PIPE_INSTANCE));
  if (!IsValid(state->first.get())) {
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY) {
      RefuseHeld(address, "another program");
    }
    Fail("cannot make the pipe " + address, error);
  }
  return std::unique_ptr<Listener>(new Listener(std::move(state)));
}

const std::string& Listener::address() const { return state_->address; }

bool Listener::passed_in() const { return false; }

}  // namespace server
