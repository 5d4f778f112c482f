// An infrared packet as the contract's GetIrCode hands it out: eight bytes, byte 1 first. The
// panel, the wire protocol and the server all carry this one type.
#pragma once

#include <array>
#include <cstdint>

namespace device {

using IrPacket = std::array<uint8_t, 8>;

}  // namespace device
