#include "device/LibraryDevice.h"

#include <filesystem>

namespace device {
// Only existence is tested: a file that is there but fails to load makes Bind() fail, with no
// second try by bare name.
std::string LibraryDevice::FileToBind() {
  const std::filesystem::path beside = ProgramFolder() / DeviceLibraryFileName();
  return std::filesystem::exists(beside) ? PathText(beside) : DeviceLibraryFileName();
}

std::unique_ptr<LibraryDevice> LibraryDevice::Bind() {
  const std::string file = FileToBind();
  try {
    return BindFile(file);
  } catch (const LibraryError& error) {
    // A full path is already named in the error, so it passes unchanged; after a bare name the
    // message adds where else the library was looked for.
    if (file != DeviceLibraryFileName()) {
      throw;
    }
    throw LibraryError(std::string(error.what()) + " (and there is no " +
                       PathText(ProgramFolder() / DeviceLibraryFileName()) + ")");
  }
}

std::unique_ptr<LibraryDevice> LibraryDevice::BindFile(const std::string& file) {
  std::unique_ptr<SharedLibrary> library = SharedLibrary::Open(file);
  const Functions functions = ResolveAllFunctions(*library, file);
  return std::unique_ptr<LibraryDevice>(new LibraryDevice(std::move(library), functions));
}

LibraryDevice::LibraryDevice(std::unique_ptr<SharedLibrary> library, const Functions& functions)
    : library_(std::move(library)), functions_(functions) {}

void LibraryDevice::StartDevice() { functions_.StartDevice(); }
void LibraryDevice::StopDevice() { functions_.StopDevice(); }
void LibraryDevice::SetChannelCount(int32_t count) { functions_.SetChannelCount(count); }
void LibraryDevice::SetData(int32_t channel, int32_t level) { functions_.SetData(channel, level); }
void LibraryDevice::SetAllData(int32_t level) { functions_.SetAllData(level); }
// Any nonzero answer counts as true, here and in the two other calls that return bool.
bool LibraryDevice::Connected() { return functions_.Connected() != 0; }
bool LibraryDevice::EnterBootBlock() { return functions_.EnterBootBlock() != 0; }
int32_t LibraryDevice::GetMaxChanel() { return functions_.GetMaxChanel(); }

// The library fills eight separate bytes through eight addresses; byte 1 of the packet is element
// 0.
bool LibraryDevice::GetIrCode(IrPacket& bytes) {
  return functions_.GetIrCode(&bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4], &bytes[5],
                              &bytes[6], &bytes[7]) != 0;
}

}  // namespace device
