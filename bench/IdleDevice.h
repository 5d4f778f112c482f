// A device that does nothing and answers at once, for a benchmark's window whose figures must
// hold no library or server time.
#pragma once

#include "device/Device.h"

namespace bench {

class IdleDevice final : public device::Device {
 public:
  void StartDevice() override {}
  void StopDevice() override {}
  void SetChannelCount(int32_t /*count*/) override {}
  void SetData(int32_t /*channel*/, int32_t /*level*/) override {}
  void SetAllData(int32_t /*level*/) override {}
  bool Connected() override { return true; }
  bool EnterBootBlock() override { return true; }
  int32_t GetMaxChanel() override { return 512; }
  bool GetIrCode(device::IrPacket& /*bytes*/) override { return false; }
};

}  // namespace bench
