// The device's state as `status` prints it and `watch` redraws it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "protocol/Protocol.h"

namespace server {

// Every field a line; the levels of the channels in use 16 a line, and of the channels above
// the count only those not at 0, the rest summed up in one line. address is where it was asked.
void PrintText(const protocol::Status& status, const std::string& address, std::ostream& out);

// Where the levels go, in a few words.
std::string OutputText(const protocol::OutputStatus& output);

// Where the IR packets come from, in a few words.
std::string InputText(const protocol::InputStatus& input);

// What changed from before to after, a line each, for every field that PrintText shows: the
// output or the input in full when any of its fields changed, a level by its channel.
std::vector<std::string> ChangeLines(const protocol::Status& before, const protocol::Status& after);

}  // namespace server
