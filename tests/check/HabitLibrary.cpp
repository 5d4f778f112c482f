// A device library that keeps the contract but has one habit that vendors' libraries have inside
// the process that loads them, chosen by the build: device-check has to report on such a library
// as it does on any other. Without a habit it answers as FaultyLibrary.cpp does without a fault:
// connected, 512 channels, one IR packet waiting. The exports are set by the build.
//   HABIT_CLOSE_STDOUT       on load prints a line, then closes stdout; every call prints still
//   HABIT_STDOUT_DEVNULL     StartDevice points stdout and stderr at the null device; calls print
//   HABIT_STDOUT_LOGFILE     (Linux) StartDevice reopens stdout to a log file; calls print to it
//   HABIT_STDOUT_NONBLOCKING (Linux) on load makes descriptors 1 and 2 non-blocking; calls print
//   HABIT_WIDE_STDOUT        (Linux) on load makes stdout wide-oriented; calls print with wprintf
//   HABIT_PRINT_FLOOD        the first StartDevice writes 32 MiB (Windows: 4) to stdout with no
//                            line break
//   HABIT_HANG_PRINTING      EnterBootBlock never returns and prints a line every 10 ms
//   HABIT_HANG_REDIRECTED    EnterBootBlock points stdout and stderr at the null device, then hangs
//   HABIT_HELPER_PROCESS     the first StartDevice starts a helper that outlives it, holding stdout
//   HABIT_ALARM              StartDevice sets a forgotten watchdog that ends the process 2 s later
//   HABIT_THREAD_LEFT        the first StartDevice starts a thread that nothing ever stops
//   HABIT_IR_UNWRITTEN       the first GetIrCode answers true and writes nothing
//   HABIT_IR_LATE            the first GetIrCode answers true and writes the packet 50 ms later
//   HABIT_LEAK_100           every StartDevice allocates 100 bytes and never frees them
//   HABIT_ZOMBIE             (Linux) every StartDevice forks a child and never reaps it
//   HABIT_EXCEPTION          (Linux) SetAllData throws a C++ exception out of the C function
//   HABIT_SLOW               (Linux) every call takes 100 ms, as a device on a slow line answers,
//                            and is noted as a line in the file $HABIT_CALL_LOG names
//   HABIT_LEAK_16M           (Linux) every StartDevice fills 16 MiB of frame buffers, never freed
//   HABIT_MEMORY_HOG         (Linux) EnterBootBlock reads a firmware image into memory, 16 MiB at a
//                            time, up to 1 GiB, and keeps it
//   HABIT_ABORT_AT_UNLOAD    aborts as it is unloaded: a destructor (Windows: DLL_PROCESS_DETACH)
//   HABIT_THREAD_EXIT        Connected ends the thread that called it (pthread_exit, ExitThread)
//   HABIT_PROCESS_SETTINGS   (Linux) every StartDevice takes the user's locale, changes the
//                            working folder, mask, limits, signals and environment, and writes a
//                            line to the terminal
//   HABIT_CLOSE_DESCRIPTORS  (Linux) every StartDevice closes every descriptor from 3 on, as
//                            daemonising code does
//   HABIT_DESCRIPTORS_LOG    (Linux) every StartDevice puts its log on every open descriptor
//                            from 3 on with dup2
//   HABIT_FORK_RETURNS       (Linux) the first StartDevice forks a helper whose exec fails, and
//                            whose error path forgot _exit: the copy returns to the caller too,
//                            after its error path's retry pause, so that its original may have
//                            ended before it speaks
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>

#include "device/Z7315d.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#endif

namespace {

bool packet_waiting = true;
[[maybe_unused]] constexpr uint8_t kPacket[8] = {0, 1, 10, 15, 16, 127, 200, 255};

[[maybe_unused]] void Nap(int milliseconds) {
#ifdef _WIN32
  Sleep(static_cast<DWORD>(milliseconds));
#else
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
#endif
}

#ifdef _WIN32
struct Start {
  void (*body)(void*);
  void* argument;
};

DWORD WINAPI RunStart(void* data) {
  Start start = *static_cast<Start*>(data);
  delete static_cast<Start*>(data);
  start.body(start.argument);
  return 0;
}
#endif

// A thread of the library's own that nobody joins.
[[maybe_unused]] void RunDetached(void (*body)(void*), void* argument) {
#ifdef _WIN32
  HANDLE thread = CreateThread(nullptr, 0, RunStart, new Start{body, argument}, 0, nullptr);
  if (thread != nullptr) {
    CloseHandle(thread);
  }
#else
  std::thread(body, argument).detach();
#endif
}

#ifdef HABIT_SLOW
void AnswerSlowly(const char* call) {
  if (const char* log = getenv("HABIT_CALL_LOG")) {
    if (FILE* file = fopen(log, "a")) {
      fprintf(file, "%s\n", call);
      fclose(file);
    }
  }
  Nap(100);
}
#endif

// The line a chatty library prints in every call.
void Chat(const char* call) {
#ifdef HABIT_SLOW
  AnswerSlowly(call);
#endif
#if defined(HABIT_WIDE_STDOUT)
  wprintf(L"z7315d: %s\n", call);
#elif defined(HABIT_STDOUT_NONBLOCKING)
  printf("z7315d: %s\n", call);
  fflush(stdout);
  fprintf(stderr, "z7315d: %s\n", call);
#elif defined(HABIT_CLOSE_STDOUT) || defined(HABIT_STDOUT_DEVNULL) || defined(HABIT_STDOUT_LOGFILE)
  printf("z7315d: %s\n", call);
#else
  static_cast<void>(call);
#endif
}

#ifdef HABIT_CLOSE_STDOUT
// A library that wants no console of its own closes the one it was given.
__attribute__((constructor)) void CloseStdout() {
  printf("z7315d: loaded\n");
  fflush(stdout);
#ifdef _WIN32
  CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
  SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
  fclose(stdout);
#else
  fclose(stdout);
  close(STDOUT_FILENO);
#endif
}
#endif

#ifdef HABIT_STDOUT_DEVNULL
void SilenceOutput() {
#ifdef _WIN32
  static bool silenced = false;
  if (silenced) {
    return;
  }
  silenced = true;
  if (freopen("NUL", "w", stdout) == nullptr || freopen("NUL", "w", stderr) == nullptr) {
    return;
  }
  HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  SetStdHandle(STD_OUTPUT_HANDLE, nul);
  SetStdHandle(STD_ERROR_HANDLE, nul);
#else
  if (freopen("/dev/null", "w", stdout) != nullptr) {
    dup2(fileno(stdout), STDERR_FILENO);
  }
#endif
}
#endif

#ifdef HABIT_STDOUT_LOGFILE
char log_path[4096];

void OpenLog() {
  if (log_path[0] == '\0') {
    const char* folder = getenv("TMPDIR");
    if (folder == nullptr || folder[0] == '\0') {
      folder = "/tmp";
    }
    snprintf(log_path, sizeof log_path, "%s/habit-logfile-%ld.log", folder,
             static_cast<long>(getpid()));
  }
  if (freopen(log_path, "a", stdout) != nullptr) {
    setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  }
}

__attribute__((destructor)) void RemoveLog() {
  if (log_path[0] != '\0') {
    remove(log_path);
  }
}
#endif

#ifdef HABIT_STDOUT_NONBLOCKING
void MakeNonBlocking(int descriptor) {
  int flags = fcntl(descriptor, F_GETFL);
  if (flags != -1) {
    fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
  }
}

__attribute__((constructor)) void NonBlockingOutput() {
  MakeNonBlocking(STDOUT_FILENO);
  MakeNonBlocking(STDERR_FILENO);
}
#endif

#ifdef HABIT_WIDE_STDOUT
__attribute__((constructor)) void WideOutput() {
  fwide(stdout, 1);
  wprintf(L"z7315d: loaded\n");
}
#endif

#ifdef HABIT_PRINT_FLOOD
// Wine's pipes take about 2 s for 32 MiB, and many times that on a loaded machine, which would
// time Wine rather than the habit: there, far more than any pipe holds is enough.
#ifdef _WIN32
constexpr int kFloodMiB = 4;
#else
constexpr int kFloodMiB = 32;
#endif

void Flood() {
  static bool flooded = false;
  if (flooded) {
    return;
  }
  flooded = true;
  static char chunk[64 * 1024];
  memset(chunk, '#', sizeof chunk);
  for (int i = 0; i < kFloodMiB * 16; ++i) {
    fwrite(chunk, 1, sizeof chunk, stdout);
  }
  fflush(stdout);
}
#endif

#ifdef HABIT_HANG_PRINTING
[[noreturn]] void HangPrinting() {
  for (unsigned long tick = 0;; ++tick) {
    printf("z7315d: waiting for the boot block, %lu\n", tick);
    fflush(stdout);
    Nap(10);
  }
}
#endif

#ifdef HABIT_HANG_REDIRECTED
[[noreturn]] void HangRedirected() {
#ifdef _WIN32
  int nul = _open("NUL", _O_WRONLY);
#else
  int nul = open("/dev/null", O_WRONLY);
#endif
  if (nul != -1) {
    fflush(stdout);
#ifdef _WIN32
    _dup2(nul, 1);
    _dup2(nul, 2);
#else
    dup2(nul, STDOUT_FILENO);
    dup2(nul, STDERR_FILENO);
#endif
  }
  for (;;) {
    Nap(1000);
  }
}
#endif

#ifdef HABIT_HELPER_PROCESS
// A vendor's server launcher: the helper outlives whatever loaded the library.
void StartHelper() {
  static bool started = false;
  if (started) {
    return;
  }
  started = true;
#ifdef _WIN32
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&StartHelper), &self)) {
    return;
  }
  wchar_t path[MAX_PATH + 32];
  DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return;
  }
  wchar_t* name = wcsrchr(path, L'\\');
  name = name != nullptr ? name + 1 : path;
  wcscpy(name, L"habit-helper.exe");
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
  SetHandleInformation(output, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  SetHandleInformation(errors, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = output;
  startup.hStdError = errors;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(path, nullptr, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
#else
  pid_t middle = fork();
  if (middle == 0) {
    setsid();
    if (fork() != 0) {
      _exit(0);
    }
    // stdout and stderr stay as they were given, so the helper holds the output open.
    prctl(PR_SET_NAME, "habit-helper", 0, 0, 0);
    for (;;) {
      pause();
    }
  }
  if (middle > 0) {
    waitpid(middle, nullptr, 0);
  }
#endif
}
#endif

#ifdef HABIT_ALARM
// A watchdog set for a device that then never calls back to disarm it.
#ifdef _WIN32
void CALLBACK Bite(void*, BOOLEAN) {
  RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}
#endif

void ArmWatchdog() {
#ifdef _WIN32
  static HANDLE timer = nullptr;
  if (timer != nullptr) {
    ChangeTimerQueueTimer(nullptr, timer, 2000, 0);
    return;
  }
  CreateTimerQueueTimer(&timer, nullptr, Bite, nullptr, 2000, 0, WT_EXECUTEONLYONCE);
#else
  alarm(2);
#endif
}
#endif

#ifdef HABIT_THREAD_LEFT
void NameThisThread() {
#ifdef _WIN32
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  for (const wchar_t* module : {L"kernelbase.dll", L"kernel32.dll"}) {
    HMODULE loaded = GetModuleHandleW(module);
    if (loaded == nullptr) {
      continue;
    }
    void* found = reinterpret_cast<void*>(GetProcAddress(loaded, "SetThreadDescription"));
    if (found != nullptr) {
      reinterpret_cast<SetDescription>(found)(GetCurrentThread(), L"habit-worker");
      return;
    }
  }
#else
  pthread_setname_np(pthread_self(), "habit-worker");
#endif
}

void StartWorker() {
  static bool started = false;
  if (started) {
    return;
  }
  started = true;
  RunDetached(
      [](void*) {
        NameThisThread();
        for (;;) {
          Nap(20);
        }
      },
      nullptr);
}
#endif

#ifdef HABIT_IR_LATE
// The packet handed to a reading thread, written when it arrives rather than before returning.
void WriteLate(uint8_t* const bytes[8]) {
  auto* kept = new uint8_t*[8];
  for (int i = 0; i < 8; ++i) {
    kept[i] = bytes[i];
  }
  RunDetached(
      [](void* data) {
        auto* addresses = static_cast<uint8_t**>(data);
        Nap(50);
        for (int i = 0; i < 8; ++i) {
          *addresses[i] = kPacket[i];
        }
        delete[] addresses;
      },
      kept);
}
#endif

#ifdef HABIT_LEAK_100
// Each block holds the one before, so the leak stays reachable and nothing frees it.
void* leaked = nullptr;

void LeakBlock() {
  void* block = malloc(100);
  if (block == nullptr) {
    return;
  }
  memset(block, 0x5a, 100);
  memcpy(block, &leaked, sizeof leaked);
  leaked = block;
}
#endif

#if defined(HABIT_LEAK_16M) || defined(HABIT_MEMORY_HOG)
// Memory written, so that it is resident, and kept where nothing frees it.
void FillAndKeep(size_t bytes) {
  static void* kept = nullptr;
  auto* block = static_cast<void**>(malloc(bytes));
  if (block == nullptr) {
    return;
  }
  memset(block, 0x5a, bytes);
  *block = kept;
  kept = block;
}
#endif

#ifdef HABIT_ZOMBIE
void ForkAndForget() {
  if (fork() == 0) {
    _exit(0);
  }
}
#endif

#if defined(HABIT_ABORT_AT_UNLOAD) && !defined(_WIN32)
// A shutdown that asserts on state the process's end has already torn down.
__attribute__((destructor)) void AbortAtUnload() { abort(); }
#endif

#ifdef HABIT_PROCESS_SETTINGS
// What a vendor's library sets up for itself when it starts, as if the process were its own.
void TakeOverTheProcess() {
  setlocale(LC_ALL, "");
  if (chdir("/") != 0) {
    return;
  }
  umask(077);
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  for (const int signal_number : {SIGPIPE, SIGTTOU, SIGTTIN}) {
    signal(signal_number, SIG_DFL);
  }
  signal(SIGCHLD, SIG_IGN);
  unsetenv("PATH");
  setenv("Z7315D_TRACE", "1", 1);
  if (FILE* terminal = fopen("/dev/tty", "w")) {
    fprintf(terminal, "z7315d: started, %.1f%%\n", 100.0);
    fclose(terminal);
  }
}
#endif

#ifdef HABIT_FORK_RETURNS
void StartHelperForgettingExit() {
  static const bool kStarted = [] {
    if (fork() == 0) {
      execl("/nonexistent/z7315d-helper", "z7315d-helper", static_cast<char*>(nullptr));
      perror("z7315d: cannot start its helper");
      usleep(300'000);
    }
    return true;
  }();
  static_cast<void>(kStarted);
}
#endif

#ifdef HABIT_DESCRIPTORS_LOG
void LogOnEveryDescriptor() {
  const int log = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (log < 0) {
    return;
  }
  const long highest = sysconf(_SC_OPEN_MAX);
  for (int descriptor = 3; descriptor < highest; ++descriptor) {
    if (descriptor != log && fcntl(descriptor, F_GETFD) != -1) {
      dup2(log, descriptor);
    }
  }
  close(log);
}
#endif

}  // namespace

extern "C" {

#if defined(HABIT_ABORT_AT_UNLOAD) && defined(_WIN32)
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) {
    abort();
  }
  return TRUE;
}
#endif

void Z7315D_CALL StartDevice(void) {
#ifdef HABIT_STDOUT_DEVNULL
  SilenceOutput();
#endif
#ifdef HABIT_STDOUT_LOGFILE
  OpenLog();
#endif
#ifdef HABIT_PRINT_FLOOD
  Flood();
#endif
#ifdef HABIT_HELPER_PROCESS
  StartHelper();
#endif
#ifdef HABIT_ALARM
  ArmWatchdog();
#endif
#ifdef HABIT_THREAD_LEFT
  StartWorker();
#endif
#ifdef HABIT_LEAK_100
  LeakBlock();
#endif
#ifdef HABIT_ZOMBIE
  ForkAndForget();
#endif
#ifdef HABIT_LEAK_16M
  FillAndKeep(size_t{16} << 20);
#endif
#ifdef HABIT_PROCESS_SETTINGS
  TakeOverTheProcess();
#endif
#ifdef HABIT_CLOSE_DESCRIPTORS
  closefrom(3);
#endif
#ifdef HABIT_DESCRIPTORS_LOG
  LogOnEveryDescriptor();
#endif
#ifdef HABIT_FORK_RETURNS
  StartHelperForgettingExit();
#endif
  Chat("StartDevice");
}

void Z7315D_CALL StopDevice(void) { Chat("StopDevice"); }
void Z7315D_CALL SetChannelCount(int32_t) { Chat("SetChannelCount"); }
void Z7315D_CALL SetData(int32_t, int32_t) { Chat("SetData"); }

void Z7315D_CALL SetAllData(int32_t) {
  Chat("SetAllData");
#ifdef HABIT_EXCEPTION
  throw std::runtime_error("vendor error");
#endif
}

uint8_t Z7315D_CALL Connected(void) {
  Chat("Connected");
#ifdef HABIT_THREAD_EXIT
#ifdef _WIN32
  ExitThread(0);
#else
  pthread_exit(nullptr);
#endif
#endif
  return 1;
}

uint8_t Z7315D_CALL EnterBootBlock(void) {
  Chat("EnterBootBlock");
#ifdef HABIT_MEMORY_HOG
  for (int chunk = 0; chunk < 64; ++chunk) {
    FillAndKeep(size_t{16} << 20);
  }
#endif
#ifdef HABIT_HANG_PRINTING
  HangPrinting();
#endif
#ifdef HABIT_HANG_REDIRECTED
  HangRedirected();
#endif
  return 1;
}

int32_t Z7315D_CALL GetMaxChanel(void) {
  Chat("GetMaxChanel");
  return 512;
}

uint8_t Z7315D_CALL GetIrCode(uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4, uint8_t* b5,
                              uint8_t* b6, uint8_t* b7, uint8_t* b8) {
  Chat("GetIrCode");
  if (!packet_waiting) {
    return 0;
  }
  packet_waiting = false;
  uint8_t* const bytes[8] = {b1, b2, b3, b4, b5, b6, b7, b8};
#if defined(HABIT_IR_UNWRITTEN)
  static_cast<void>(bytes);
#elif defined(HABIT_IR_LATE)
  WriteLate(bytes);
#else
  for (int i = 0; i < 8; ++i) {
    *bytes[i] = kPacket[i];
  }
#endif
  return 1;
}

}  // extern "C"
