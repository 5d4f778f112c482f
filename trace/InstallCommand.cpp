// device-trace install and uninstall: the trace library put in place of the device library in a
// program's own folder, where a program that looks there first finds it, and the real one put
// back. The real library is renamed, never copied or rewritten, so it comes back as it was.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include "device/SharedLibrary.h"
#include "trace/Commands.h"
#include "trace/RealLibraryName.h"

namespace trace {
namespace {

namespace fs = std::filesystem;

struct Places {
  fs::path library;
  fs::path real;
  fs::path name_file;
};

Places PlacesIn(const std::string& folder) {
  const fs::path base = device::Utf8Path(folder);
  return {base / device::DeviceLibraryFileName(), base / kRenamedRealLibrary,
          base / kRealLibraryNameFile};
}

int Fail(const std::string& text) {
  std::cerr << "device-trace: " << text << '\n';
  return kUsageStatus;
}

}  // namespace

int Install(const std::string& folder) {
  const Places places = PlacesIn(folder);
  const fs::path trace_library =
      device::Utf8Path(TraceLibraryFolder()) / device::DeviceLibraryFileName();
  std::error_code error;
  if (fs::exists(places.real, error) || fs::exists(places.name_file, error)) {
    return Fail("the trace is already installed in " + folder);
  }
  if (!fs::is_regular_file(places.library, error)) {
    return Fail("there is no " + device::PathText(places.library) + " to stand in front of");
  }
  if (!fs::is_regular_file(trace_library, error)) {
    return Fail("there is no trace library at " + device::PathText(trace_library));
  }
  fs::rename(places.library, places.real, error);
  if (error) {
    return Fail("cannot rename " + device::PathText(places.library) + ": " + error.message());
  }
  fs::copy_file(trace_library, places.library, error);
  std::ofstream name_file(places.name_file, std::ios::binary);
  name_file << kRenamedRealLibrary << '\n';
  name_file.close();
  if (error || !name_file) {
    const std::string reason = error ? error.message() : "cannot write the name file";
    std::error_code ignored;
    fs::remove(places.library, ignored);
    fs::remove(places.name_file, ignored);
    fs::rename(places.real, places.library, ignored);
    return Fail("cannot install the trace in " + folder + ": " + reason);
  }
  std::cout << "The trace stands in front of " << device::PathText(places.real)
            << "; each process that loads it writes its calls to a Z7315d-<time>-<pid>.trace "
               "there.\n";
  return 0;
}

int Uninstall(const std::string& folder) {
  const Places places = PlacesIn(folder);
  std::error_code error;
  if (!fs::exists(places.real, error)) {
    return Fail("the trace is not installed in " + folder + ": there is no " +
                device::PathText(places.real));
  }
  // The trace first: while a running program holds it, nothing is changed.
  fs::remove(places.library, error);
  if (error) {
    return Fail("cannot remove the trace library " + device::PathText(places.library) + ": " +
                error.message() + " (is a program still using it?)");
  }
  fs::rename(places.real, places.library, error);
  if (error) {
    return Fail("cannot rename " + device::PathText(places.real) + " back: " + error.message());
  }
  fs::remove(places.name_file, error);
  std::cout << device::PathText(places.library) << " is back; the traces stay in " << folder
            << ".\n";
  return 0;
}

}  // namespace trace
