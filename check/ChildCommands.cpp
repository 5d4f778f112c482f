// The children's side of every command: here the library is loaded and called.
#include <filesystem>
#include <iostream>
#include <thread>

#include "check/Checks.h"
#include "check/Commands.h"
#include "check/Platform.h"

namespace check {
namespace {

// The panel's IR timer.
constexpr std::chrono::milliseconds kIrPollInterval{150};

// A library that cannot be loaded is said so, and the parent exits with the usage status.
int LoadFailed(const device::LibraryError& error) {
  WriteVerdict({Result::kBroken, error.what()});
  return kUsageStatus;
}

// Any non-zero byte reads as true, so 1 and 255 both do; the raw byte is added to tell them apart.
std::string TruthText(const TruthCall& truth) {
  return std::string(truth.raw != 0 ? "true" : "false") + " (raw byte " + ByteText(truth.raw) + ")";
}

// Makes the one call asked for and words its result. The arguments are indexed without a test, so
// the request must hold as many as the function takes, which ParseCallRequest makes sure of.
std::string CallResultText(ContractCalls& calls, const CallRequest& request) {
  const std::vector<int32_t>& a = request.arguments;
  switch (request.function) {
    case Function::kStartDevice:
      return "returned in " + MillisecondsText(calls.StartDevice());
    case Function::kStopDevice:
      return "returned in " + MillisecondsText(calls.StopDevice());
    case Function::kSetChannelCount:
      return "returned in " + MillisecondsText(calls.SetChannelCount(a[0]));
    case Function::kSetData:
      return "returned in " + MillisecondsText(calls.SetData(a[0], a[1]));
    case Function::kSetAllData:
      return "returned in " + MillisecondsText(calls.SetAllData(a[0]));
    case Function::kConnected:
      return TruthText(calls.Connected());
    case Function::kEnterBootBlock:
      return TruthText(calls.EnterBootBlock());
    case Function::kGetMaxChanel:
      return std::to_string(calls.GetMaxChanel().value);
    case Function::kGetIrCode: {
      device::IrPacket packet{};
      const TruthCall truth = calls.GetIrCode(packet);
      // The packet is shown only when the call said true; after a false its bytes mean nothing to
      // the reader.
      return TruthText(truth) + (truth.raw != 0 ? ", packet " + PacketText(packet) : "");
    }
  }
  return {};
}

}  // namespace

// Finds which file a library name stands for by loading it. A name with a directory is reported as
// given once it has opened. For a bare name the system chose the file, so the address of the first
// contract function found in it is used to ask which file that came from. The library must stay
// open until then, or the address would no longer belong to it.
int LocateHere(const std::string& file) {
  try {
    const std::unique_ptr<device::SharedLibrary> library = device::SharedLibrary::Open(file);
    if (device::Utf8Path(file).has_parent_path()) {
      WriteVerdict({Result::kHeld, file});
      return 0;
    }
    for (const FunctionInfo& info : ContractFunctions()) {
      if (const void* symbol = library->Symbol(std::string(info.name).c_str())) {
        WriteVerdict({Result::kHeld, device::PathText(LoadedFileOf(symbol))});
        return 0;
      }
    }
    WriteVerdict({Result::kBroken, "the system loaded " + file +
                                       " but it exports none of the nine functions, so its file "
                                       "is not known; name it with --library"});
    return kUsageStatus;
  } catch (const device::LibraryError& error) {
    return LoadFailed(error);
  }
}

int RunCheckHere(const std::string& id, const Options& options) {
  const ChildCheck* check = FindChildCheck(id);
  if (check == nullptr) {
    std::cerr << "device-check: no check " << id << '\n';
    return kUsageStatus;
  }
  // The outcome travels in the verdict alone: the child exits with 0 even when the check is
  // broken, and with another status only when there was no such check to run.
  WriteVerdict(RunChildCheck(*check, options.library.value_or(""), options.bound()));
  return 0;
}

int CallHere(const Options& options, const CallRequest& request) {
  try {
    ContractCalls calls(options.library.value_or(""));
    // The text is made before anything is written, so a call that throws leaves no printed line,
    // only the verdict from the handler.
    WriteChildLine(LineKind::kPrint, CallResultText(calls, request));
    WriteVerdict({Result::kHeld, ""});
    return 0;
  } catch (const MissingFunction& missing) {
    WriteVerdict({Result::kBroken, std::string("the library does not export ") +
                                       std::string(NameOf(missing.function()))});
    return kBrokenStatus;
  } catch (const device::LibraryError& error) {
    return LoadFailed(error);
  }
}

// Starts the device, sets the count to 512 and then polls for IR packets without end. Nothing in
// the loop leaves it, so only an exception or the end of the process stops it; the parent counts
// an interrupt as the normal end.
int PollIrHere(const Options& options) {
  try {
    ContractCalls calls(options.library.value_or(""));
    calls.StartDevice();
    calls.SetChannelCount(512);
    for (;;) {
      // Cleared on each round, so no bytes of an earlier packet can show up in a later one.
      device::IrPacket packet{};
      // Each poll that says true prints a line, so a packet the library reports twice is printed
      // twice.
      if (calls.GetIrCode(packet).raw != 0) {
        WriteChildLine(LineKind::kPrint, PacketText(packet));
      }
      std::this_thread::sleep_for(kIrPollInterval);
    }
  } catch (const MissingFunction& missing) {
    WriteVerdict({Result::kBroken, missing.what()});
    return kBrokenStatus;
  } catch (const device::LibraryError& error) {
    return LoadFailed(error);
  }
}

}  // namespace check
