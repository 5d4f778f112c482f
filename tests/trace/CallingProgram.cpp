// A program written against the device library as a user might write one: it loads
// libZ7315d.so by name from the library path and calls it.
//   misuse    calls out of range, hands GetIrCode one address twice, and calls from a second
//             thread while its first thread's call is still inside (the scripted library's
//             rendezvous); prints "done"
//   session   each of the nine once, in range, as the panel would: Start, a count, a level,
//             Connected, GetMaxChanel, EnterBootBlock, GetIrCode, Stop
//   loop      calls SetData without end, printing "calling" after its first thousand calls
//   flood N   makes N SetData calls as fast as it can and prints "done"
//   few       sets 10 channels, makes three SetData calls, prints "called" and waits to be
//             killed
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "device/ContractFunctions.h"

namespace {

using Library = device::Functions;

// By its bare name, from the library path, as a program linked against it finds it.
Library Load() {
  try {
    static const std::unique_ptr<device::SharedLibrary> kLibrary =
        device::SharedLibrary::Open("libZ7315d.so");
    return device::ResolveAllFunctions(*kLibrary, "libZ7315d.so");
  } catch (const device::LibraryError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    std::exit(3);
  }
}

void Say(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

void Misuse(const Library& library) {
  library.StartDevice();
  library.SetChannelCount(600);
  library.SetChannelCount(10);
  library.SetData(11, 5);
  library.SetData(12, 7);
  library.SetChannelCount(12);
  library.SetData(1, 256);
  library.SetAllData(-1);
  uint8_t bytes[8] = {};
  library.GetIrCode(&bytes[0], &bytes[0], &bytes[2], &bytes[3], &bytes[4], &bytes[5], &bytes[6],
                    &bytes[7]);
  library.EnterBootBlock();
  int inside[2];
  if (pipe(inside) != 0) {
    std::exit(3);
  }
  setenv("SCRIPTED_INSIDE_FD", std::to_string(inside[1]).c_str(), 1);
  std::thread second([&] { library.Connected(); });
  // A real library without the rendezvous never says so; ten seconds end the wait.
  pollfd inside_said{inside[0], POLLIN, 0};
  if (poll(&inside_said, 1, 10'000) != 1) {
    std::fprintf(stderr, "the second thread's call never came inside the library\n");
    std::exit(3);
  }
  library.GetMaxChanel();
  second.join();
  library.StopDevice();
  Say("done");
}

void Session(const Library& library) {
  library.StartDevice();
  library.SetChannelCount(10);
  library.SetData(1, 100);
  library.SetAllData(7);
  library.Connected();
  library.GetMaxChanel();
  library.EnterBootBlock();
  uint8_t bytes[8] = {};
  library.GetIrCode(&bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4], &bytes[5], &bytes[6],
                    &bytes[7]);
  library.StopDevice();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: calling-program misuse | session | loop | few | flood N\n");
    return 2;
  }
  const Library library = Load();
  if (std::strcmp(argv[1], "misuse") == 0) {
    Misuse(library);
  } else if (std::strcmp(argv[1], "session") == 0) {
    Session(library);
  } else if (std::strcmp(argv[1], "loop") == 0) {
    for (int32_t i = 0;; ++i) {
      library.SetData(1, i % 256);
      if (i == 1000) {
        Say("calling");
      }
    }
  } else if (std::strcmp(argv[1], "few") == 0) {
    library.SetChannelCount(10);
    for (int32_t level = 200; level < 203; ++level) {
      library.SetData(1, level);
    }
    Say("called");
    for (;;) {
      pause();
    }
  } else if (std::strcmp(argv[1], "flood") == 0 && argc == 3) {
    const long calls = std::atol(argv[2]);
    for (long i = 0; i < calls; ++i) {
      library.SetData(1, static_cast<int32_t>(i % 256));
    }
    Say("done");
  } else {
    return 2;
  }
  return 0;
}
