// Binds the test DLLs the way the panel does and calls them, under Wine. Prints one line per
// check and a closing count; the exit status is the result. The whole DLL lies beside this
// program; without-GetIrCode/ and, on 32-bit, cdecl/ hold the faulty ones.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

#include "device/LibraryDevice.h"
#include "device/WindowsText.h"
#include "format/IntToBase.h"
#include "tests/windows/Checks.h"
#ifdef __i386__
#include "check/StackCheck.h"
#endif

namespace {

// The binding calls every function the Windows API way, with 32-bit arguments and byte-wide truth
// results; a wrong declaration stops the build here, before any stack can be corrupted.
using Functions = device::Functions;
static_assert(std::is_same_v<decltype(Functions::StartDevice), void(WINAPI*)()>);
static_assert(std::is_same_v<decltype(Functions::StopDevice), void(WINAPI*)()>);
static_assert(std::is_same_v<decltype(Functions::SetChannelCount), void(WINAPI*)(int32_t)>);
static_assert(std::is_same_v<decltype(Functions::SetData), void(WINAPI*)(int32_t, int32_t)>);
static_assert(std::is_same_v<decltype(Functions::SetAllData), void(WINAPI*)(int32_t)>);
static_assert(std::is_same_v<decltype(Functions::Connected), uint8_t(WINAPI*)()>);
static_assert(std::is_same_v<decltype(Functions::EnterBootBlock), uint8_t(WINAPI*)()>);
static_assert(std::is_same_v<decltype(Functions::GetMaxChanel), int32_t(WINAPI*)()>);
static_assert(std::is_same_v<decltype(Functions::GetIrCode),
                             uint8_t(WINAPI*)(uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint8_t*,
                                              uint8_t*, uint8_t*, uint8_t*)>);

// What the test DLLs answer.
constexpr uint8_t kDllTrue = 2;
constexpr int32_t kDllMaxChannels = 4242;
const device::IrPacket kDllIrPacket = {0, 30, 60, 90, 120, 150, 180, 210};
// What a test DLL records for the calls each check makes, in the order it makes them.
constexpr const char* kDllJournal =
    "StartDevice SetChannelCount(512) SetData(3,255) SetAllData(7) Connected EnterBootBlock "
    "GetMaxChanel GetIrCode StopDevice";

std::string LibraryIn(const char* folder) {
  return (device::ProgramFolder() / folder / device::DeviceLibraryFileName())
      .lexically_normal()
      .string();
}

// The calls the DLL at file has seen, through its test-only export.
std::string JournalOf(const std::string& file) {
  auto library = device::SharedLibrary::Open(file);
  auto journal = reinterpret_cast<const char* (*)()>(library->Symbol("TestJournal"));
  return journal ? journal() : "(no TestJournal)";
}

// The log's way of writing an IR packet: two hexadecimal digits a byte.
std::string Hex(const device::IrPacket& bytes) {
  std::string text;
  for (uint8_t byte : bytes) {
    text += (text.empty() ? "" : " ") + IntToBaseFixed(byte, 16, 2);
  }
  return text;
}

void CheckBindsBesideProgram(Checks& checks) {
  std::unique_ptr<device::LibraryDevice> device;
  try {
    device = device::LibraryDevice::Bind();
  } catch (const device::LibraryError& error) {
    checks.Expect(false, std::string("binds Z7315d.dll beside the program: ") + error.what());
    return;
  }
  checks.Expect(true, "binds Z7315d.dll beside the program");

  device->StartDevice();
  device->SetChannelCount(512);
  device->SetData(3, 255);
  device->SetAllData(7);
  checks.Expect(device->Connected(), "Connected: 2 reads as true");
  checks.Expect(device->EnterBootBlock(), "EnterBootBlock: 2 reads as true");
  const int32_t max_channels = device->GetMaxChanel();
  checks.Expect(max_channels == kDllMaxChannels, "GetMaxChanel: " + std::to_string(max_channels));
  device::IrPacket bytes{};
  const bool packet = device->GetIrCode(bytes);
  checks.Expect(packet && bytes == kDllIrPacket, "GetIrCode: bytes in order, " + Hex(bytes));
  device->StopDevice();

  const std::string journal = JournalOf(LibraryIn("."));
  checks.Expect(journal.ends_with(kDllJournal),
                "the DLL saw every call with its arguments: " + journal);
}

// The binding must refuse file, with a message that holds named.
void CheckRefused(Checks& checks, const std::string& file, const std::string& named) {
  const std::string what = "refuses " + file;
  try {
    device::LibraryDevice::BindFile(file);
    checks.Expect(false, what + ": it was bound");
  } catch (const device::LibraryError& error) {
    const std::string message = error.what();
    checks.Expect(message.find(named) != std::string::npos,
                  what + ": \"" + message + "\" names " + named);
  }
}

// The system's text for the error up to its first full stop, as a message quoting it holds it.
std::string SystemText(DWORD error) {
  wchar_t text[512] = {};
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                 text, 512, nullptr);
  const std::string reason = device::Utf8(text);
  return reason.substr(0, reason.find_first_of(".\r\n"));
}

// A refusal quotes the system's reason for the file that failed, not a later call's: a missing
// file, and a file that is no program at all.
void CheckRefusalReasons(Checks& checks) {
  const std::string absent = LibraryIn("absent");
  CheckRefused(checks, absent, "cannot load " + absent + ": " + SystemText(ERROR_MOD_NOT_FOUND));
  const std::filesystem::path text = std::filesystem::temp_directory_path() / "not-a-library.dll";
  std::ofstream(text) << "no program, only text\n";
  const std::string file = text.string();
  CheckRefused(checks, file, "cannot load " + file + ": " + SystemText(ERROR_BAD_EXE_FORMAT));
  std::filesystem::remove(text);
}

#ifdef __i386__
struct StackProbe {
  const char* function;
  std::vector<uint32_t> arguments;
  uint32_t result_mask;  // the bits of eax the result occupies; 0 for no result
  uint32_t result;
};

// Calls each contract function of the DLL at file with the stack pointer watched. Every result
// and argument must arrive right whatever the convention; the bytes of arguments left on the
// stack tell the convention: none for stdcall, all of them for cdecl. True when every check
// passed.
bool CheckStack(Checks& checks, const std::string& file, bool built_cdecl) {
  bool all_passed = true;
  auto expect = [&checks, &all_passed](bool passed, const std::string& what) {
    checks.Expect(passed, what);
    all_passed = all_passed && passed;
  };
  auto library = device::SharedLibrary::Open(file);
  device::IrPacket bytes{};
  std::vector<uint32_t> byte_addresses;
  for (uint8_t& byte : bytes) {
    byte_addresses.push_back(reinterpret_cast<uint32_t>(&byte));
  }
  const StackProbe probes[] = {
      {"StartDevice", {}, 0, 0},
      {"SetChannelCount", {512}, 0, 0},
      {"SetData", {3, 255}, 0, 0},
      {"SetAllData", {7}, 0, 0},
      {"Connected", {}, 0xFF, kDllTrue},
      {"EnterBootBlock", {}, 0xFF, kDllTrue},
      {"GetMaxChanel", {}, 0xFFFFFFFF, kDllMaxChannels},
      {"GetIrCode", byte_addresses, 0xFF, kDllTrue},
      {"StopDevice", {}, 0, 0},
  };
  std::printf("-- stack check of %s, built %s: %s\n", file.c_str(),
              built_cdecl ? "cdecl" : "stdcall",
              built_cdecl ? "the check must find every argument left behind"
                          : "every function must pop its arguments");
  for (const StackProbe& probe : probes) {
    const void* function = library->Symbol(probe.function);
    if (function == nullptr) {
      expect(false, file + " exports " + probe.function);
      continue;
    }
    uint32_t bytes_left = 0;
    const uint32_t eax =
        CallCountingStack(function, probe.arguments.data(),
                          static_cast<uint32_t>(probe.arguments.size()), &bytes_left);
    const size_t argument_bytes = 4 * probe.arguments.size();
    std::string what = probe.function;
    if (probe.result_mask != 0) {
      what += " answers " + std::to_string(eax & probe.result_mask) + ",";
    }
    what += " leaves " + std::to_string(bytes_left) + " of its " + std::to_string(argument_bytes) +
            " bytes of arguments on the stack";
    expect((eax & probe.result_mask) == probe.result &&
               bytes_left == (built_cdecl ? argument_bytes : 0),
           what);
  }
  expect(bytes == kDllIrPacket, "GetIrCode wrote " + Hex(bytes));
  const std::string journal = JournalOf(file);
  expect(journal.ends_with(kDllJournal), "the DLL saw every argument: " + journal);
  return all_passed;
}
#endif

}  // namespace

int main() {
  Checks checks;
  CheckRefused(checks, LibraryIn("without-GetIrCode"), "does not export GetIrCode");
  CheckRefusalReasons(checks);
  checks.Expect(IntToBaseFixed(255, 16, 3) == "0FF" && IntToBaseFixed(1234, 10, 3) == "234",
                "IntToBaseFixed pads and cuts");
#ifdef __i386__
  // A cdecl function called as stdcall gives every right answer and still corrupts the stack,
  // which makes the binding's own calls crash; the stack is checked before they are made.
  CheckStack(checks, LibraryIn("cdecl"), true);
  if (!CheckStack(checks, LibraryIn("."), false)) {
    checks.Expect(false, "the binding's calls into Z7315d.dll are left out: they would crash");
    return checks.Finish();
  }
#endif
  CheckBindsBesideProgram(checks);
  return checks.Finish();
}
