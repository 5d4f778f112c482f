// Windows' listener: the pipe's first instance, made only where no server answers yet and
// nobody else has the name.
#include <utility>

#include "device/WindowsText.h"
#include "protocol/ServerAddress.h"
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

// Wine lets a second server make a first instance of a name that is taken, so a server already
// there is looked for first, as a client would find it.
void RefuseWhereAServerAnswers(const Listener::State& listener) {
  // For identification only: whoever holds the name learns who asked, and can never act as them.
  const OwnedHandle probe(CreateFileW(listener.name.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, OPEN_EXISTING,
                                      SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
  const DWORD error = GetLastError();
  if (IsValid(probe.get()) || error == ERROR_PIPE_BUSY) {
    throw std::runtime_error("a device server already listens on the pipe " + listener.address);
  }
  if (error == ERROR_ACCESS_DENIED) {
    throw std::runtime_error("the pipe " + listener.address +
                             " is taken by a program of another user");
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
  RefuseWhereAServerAnswers(*state);
  // FILE_FLAG_FIRST_PIPE_INSTANCE: whoever made an instance of the name first, a server or
  // anyone else, keeps it.
  state->first.reset(NewInstance(*state, FILE_FLAG_FIRST_PIPE_INSTANCE));
  if (!IsValid(state->first.get())) {
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY) {
      throw std::runtime_error("the pipe " + address +
                               " is taken already, by another device server or another program");
    }
    Fail("cannot make the pipe " + address, error);
  }
  return std::unique_ptr<Listener>(new Listener(std::move(state)));
}

const std::string& Listener::address() const { return state_->address; }

bool Listener::passed_in() const { return false; }

}  // namespace server
