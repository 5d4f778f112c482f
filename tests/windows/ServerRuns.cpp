/*
 * Runs a program as a child process and collects its output while it is still running. The child
 * writes to a pipe, a reader thread appends what arrives to text_ under lock_, and grown_ wakes
 * whoever waits for a pattern. Closing the last write end of the pipe is what ends the reader,
 * which then sets ended_. On top of this, ServerRuns puts its own pipe name into the command line,
 * and either waits for the exit or hands back a server that has signalled that it is ready.
 */
#include "tests/windows/ServerRuns.h"

#include <utility>

#include "device/WindowsText.h"

namespace windows_testing {
namespace {

constexpr int kStartAttempts = 3;

// Adds quotes but escapes nothing, so an argument must hold no quote and must not end in a
// backslash, which would escape the closing one.
std::wstring Quoted(const std::wstring& argument) { return L"\"" + argument + L"\""; }

}  // namespace

ProgramRun::ProgramRun(const std::wstring& program, const std::vector<std::wstring>& arguments,
                       DWORD flags) {
  InitializeSRWLock(&lock_);
  InitializeConditionVariable(&grown_);
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE write_end = nullptr;
  CreatePipe(&read_end_, &write_end, &inheritable, 0);
  // Both ends were created inheritable; the child is to get the write end alone.
  SetHandleInformation(read_end_, HANDLE_FLAG_INHERIT, 0);
  std::wstring line = Quoted(program);
  for (const std::wstring& argument : arguments) {
    line += L" " + Quoted(argument);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  // Wine's server, busy with many processes starting at once, now and then refuses one with an
  // internal error that the next attempt does not meet.
  PROCESS_INFORMATION started{};
  // text_ needs no lock here, as the reader thread does not exist yet. After a last failed attempt
  // it keeps the error, and process_ stays null.
  for (int attempt = 0; attempt < kStartAttempts && process_ == nullptr; ++attempt) {
    if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                       nullptr, &startup, &started)) {
      process_ = started.hProcess;
      CloseHandle(started.hThread);
      text_.clear();
    } else {
      text_ = "(cannot start it: " + device::ErrorText(GetLastError()) + ")";
      Sleep(100);
    }
  }
  // While this process held a write end, ReadFile would never report the end of the output. If
  // nothing was started, this makes the reader finish at once.
  CloseHandle(write_end);
  reader_ = CreateThread(nullptr, 0, ReadAll, this, 0, nullptr);
}

ProgramRun::~ProgramRun() {
  // Ending the process first closes its write end, which lets the reader return before the handles
  // and members it uses go away.
  if (process_ != nullptr) {
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, kPatienceMs);
    CloseHandle(process_);
  }
  WaitForSingleObject(reader_, kPatienceMs);
  CloseHandle(reader_);
  CloseHandle(read_end_);
}

bool ProgramRun::WaitForText(const std::regex& pattern) {
  const ULONGLONG until = GetTickCount64() + kPatienceMs;
  AcquireSRWLockExclusive(&lock_);
  bool found = std::regex_search(text_, pattern);
  // The whole text is searched again after each wake, so a match may span two chunks. Text and
  // ended_ are read under one lock, so output that came just before the end is still searched.
  while (!found && !ended_ && GetTickCount64() < until) {
    SleepConditionVariableSRW(&grown_, &lock_, static_cast<DWORD>(until - GetTickCount64()), 0);
    found = std::regex_search(text_, pattern);
  }
  ReleaseSRWLockExclusive(&lock_);
  return found;
}

std::optional<DWORD> ProgramRun::Wait() {
  if (process_ == nullptr || WaitForSingleObject(process_, kPatienceMs) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  // The process can end before the reader has taken its last output from the pipe; after this wait
  // Text() has it too.
  WaitForSingleObject(reader_, kPatienceMs);
  return code;
}

std::string ProgramRun::Text() {
  AcquireSRWLockShared(&lock_);
  std::string text = text_;
  ReleaseSRWLockShared(&lock_);
  return text;
}

DWORD WINAPI ProgramRun::ReadAll(void* data) {
  auto* self = static_cast<ProgramRun*>(data);
  char chunk[4096];
  DWORD count = 0;
  // The lock is not held during ReadFile, which blocks until output comes, so others can read
  // text_ meanwhile.
  while (ReadFile(self->read_end_, chunk, sizeof(chunk), &count, nullptr) && count > 0) {
    AcquireSRWLockExclusive(&self->lock_);
    for (DWORD i = 0; i < count; ++i) {
      if (chunk[i] != '\r') {
        self->text_ += chunk[i];
      }
    }
    ReleaseSRWLockExclusive(&self->lock_);
    WakeAllConditionVariable(&self->grown_);
  }
  AcquireSRWLockExclusive(&self->lock_);
  self->ended_ = true;
  ReleaseSRWLockExclusive(&self->lock_);
  WakeAllConditionVariable(&self->grown_);
  return 0;
}

// The process id in the pipe's name keeps test programs that run at the same time apart.
ServerRuns::ServerRuns(Checks& checks, std::wstring program)
    : checks_(checks),
      program_(std::move(program)),
      pipe_(L"\\\\.\\pipe\\z7315d-test-" + std::to_wstring(GetCurrentProcessId())) {}

Finished ServerRuns::Run(const std::vector<std::wstring>& arguments) {
  const auto run = Start(arguments, DETACHED_PROCESS);
  const std::optional<DWORD> code = run->Wait();
  return {code, run->Text()};
}

Finished ServerRuns::RunAsGiven(const std::vector<std::wstring>& arguments) {
  ProgramRun run(program_, arguments, DETACHED_PROCESS);
  const std::optional<DWORD> code = run.Wait();
  return {code, run.Text()};
}

std::unique_ptr<ProgramRun> ServerRuns::Start(std::vector<std::wstring> arguments, DWORD flags) {
  // Goes in behind the command, so arguments must not be empty: {serve, --ready-event, name}
  // becomes serve --pipe, the pipe's name, --ready-event, name.
  arguments.insert(arguments.begin() + 1, {L"--pipe", pipe_});
  return std::make_unique<ProgramRun>(program_, arguments, flags);
}

std::unique_ptr<ProgramRun> ServerRuns::Serve(DWORD flags, std::vector<std::wstring> options) {
  // The counter gives each server an event of its own, so an earlier server's signal cannot count
  // for a later one.
  const std::wstring ready = L"z7315d-test-ready-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(++servers_);
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, ready.c_str());
  options.insert(options.begin(), {L"serve", L"--ready-event", ready});
  auto server = Start(options, flags);
  // The process is waited for as well, so a server that exits early ends the wait with index 1,
  // not listening, instead of using up the patience.
  const HANDLE handles[] = {event, server->process()};
  const bool listening =
      server->started() && WaitForMultipleObjects(2, handles, FALSE, kPatienceMs) == WAIT_OBJECT_0;
  CloseHandle(event);
  checks_.Expect(listening, "serve sets its --ready-event once it listens: " + server->Text());
  // A server that is not listening is terminated here, as the local pointer still owns it.
  return listening ? std::move(server) : nullptr;
}

}  // namespace windows_testing
