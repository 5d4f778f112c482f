// Linux's listener: the socket systemd passed in, or one of the server's own.
#include <utility>

#include "server/Platform.h"
#include "server/linux/ListeningSocket.h"

namespace server {

Listener::Listener(std::unique_ptr<State> state) : state_(std::move(state)) {}

Listener::~Listener() = default;

std::unique_ptr<Listener> Listener::Open(const std::string& address) {
  auto state = std::make_unique<State>();
  state->socket = ListeningSocket::FromSystemd();
  if (!state->socket) {
    state->socket = std::make_unique<ListeningSocket>(address);
  }
  return std::unique_ptr<Listener>(new Listener(std::move(state)));
}

const std::string& Listener::address() const { return state_->socket->path(); }

bool Listener::passed_in() const { return state_->socket->from_systemd(); }

}  // namespace server
