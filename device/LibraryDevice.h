// The device reached through a loaded device library, with all nine functions bound up front.
#pragma once

#include <memory>
#include <string>

#include "device/ContractFunctions.h"
#include "device/Device.h"
#include "device/SharedLibrary.h"

namespace device {

class LibraryDevice final : public Device {
 public:
  // Binds the device library from the program's own folder when the file is there, otherwise
  // by name from the system's library path. Throws LibraryError naming the file tried, the
  // system's reason or every missing function; nothing is bound from a partial library.
  static std::unique_ptr<LibraryDevice> Bind();
  // The file Bind() binds: the library in the program's own folder when it is there, otherwise
  // its bare name, for the system's library path.
  static std::string FileToBind();
  // Binds the library in the given file (a bare name is searched on the system's path).
  static std::unique_ptr<LibraryDevice> BindFile(const std::string& file);

  void StartDevice() override;
  void StopDevice() override;
  void SetChannelCount(int32_t count) override;
  void SetData(int32_t channel, int32_t level) override;
  void SetAllData(int32_t level) override;
  bool Connected() override;
  bool EnterBootBlock() override;
  int32_t GetMaxChanel() override;
  bool GetIrCode(IrPacket& bytes) override;

 private:
  LibraryDevice(std::unique_ptr<SharedLibrary> library, const Functions& functions);

  std::unique_ptr<SharedLibrary> library_;
  Functions functions_;
};

}  // namespace device
