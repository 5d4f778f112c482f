#include "trace/RealLibrary.h"

#include <filesystem>
#include <fstream>

#include "trace/Platform.h"
#include "trace/RealLibraryName.h"
#include "trace/Recorder.h"
#include "trace/TraceLine.h"

namespace trace {
namespace {

std::string NamedLibrary() {
  if (const std::optional<std::string> named = platform::Environment("Z7315D_TRACE_LIBRARY")) {
    return *named;
  }
  const std::filesystem::path folder = device::Utf8Path(platform::LibraryFolder());
  std::ifstream file(folder / kRealLibraryNameFile);
  std::string line;
  if (!std::getline(file, line) || line.find_first_not_of(" \t\r") == std::string::npos) {
    throw device::LibraryError("neither Z7315D_TRACE_LIBRARY nor " +
                               device::PathText(folder / kRealLibraryNameFile) +
                               " names the real library");
  }
  line.erase(line.find_last_not_of(" \t\r") + 1);
  return device::PathText(folder / device::Utf8Path(line));
}

// All nine, and none of them this library's own.
device::Functions ResolveReal(const device::SharedLibrary& library, const std::string& file) {
  const device::Functions functions = device::ResolveAllFunctions(library, file);
  // A name that finds this very library (its bare name, already loaded) would call itself.
  if (functions.StartDevice == &::StartDevice) {
    throw device::LibraryError(file + " is the trace library itself, not the real one");
  }
  return functions;
}

}  // namespace

RealLibrary::RealLibrary() {
  Recorder& recorder = TheRecorder();
  const uint32_t process = platform::ProcessId();
  try {
    const std::string file = NamedLibrary();
    auto library = device::SharedLibrary::Open(file);
    functions_ = ResolveReal(*library, file);
    library_ = std::move(library);
    recorder.Note(LibraryText({process, true, file}));
  } catch (const std::exception& error) {
    const std::string reason = std::string(error.what()) + "; every call answers as with no server";
    platform::Warn(reason);
    recorder.Note(LibraryText({process, false, reason}));
  }
}

const RealLibrary& TheRealLibrary() {
  static const RealLibrary kLibrary;
  return kLibrary;
}

}  // namespace trace
