// The device as the panel sees it: the library's nine functions with C++ truth values.
#pragma once

#include <cstdint>

#include "device/IrPacket.h"

namespace device {

class Device {
 public:
  virtual ~Device() = default;

  virtual void StartDevice() = 0;
  virtual void StopDevice() = 0;
  virtual void SetChannelCount(int32_t count) = 0;
  virtual void SetData(int32_t channel, int32_t level) = 0;
  virtual void SetAllData(int32_t level) = 0;
  virtual bool Connected() = 0;
  virtual bool EnterBootBlock() = 0;
  virtual int32_t GetMaxChanel() = 0;
  // On true, bytes holds the packet, byte 1 first; on false its contents mean nothing.
  virtual bool GetIrCode(IrPacket& bytes) = 0;
};

}  // namespace device
