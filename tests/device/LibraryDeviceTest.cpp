/*
 * Binds real shared libraries built for the tests and checks that calls reach the right functions,
 * that unusable files are refused with a telling message, and where a program looks for its
 * library. The answers and the last call are kept inside the whole test library, so helpers reach
 * them through a second handle to the copy that the binding has already loaded. A test must
 * therefore bind first and then set the answers it relies on. The truth cases go on through the
 * panel's form and a fake window, while the search cases run a separate program in a temporary
 * folder.
 */
#include "device/LibraryDevice.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "panel/Unit1.h"
#include "support/FakeWindow.h"
#include "support/LogLines.h"

namespace {

namespace fs = std::filesystem;
using test_support::kCommandSentLine;
using test_support::kNoServerLine;
using test_support::kServerAnswersLine;
using ::testing::HasSubstr;
using ::testing::Not;

// Sets the answers of the whole test library, which the binding under test has loaded too.
template <typename Value>
void SetInWholeLibrary(const char* setter, Value value) {
  // RTLD_NOLOAD yields a handle only if the library is already loaded, so this reaches the very
  // copy that the binding uses, and fails when no binding has been made.
  void* handle = dlopen(WHOLE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  // The compiler can't check this cast, so Value must be the setter's own parameter type. Callers
  // name it outright, because a literal such as 2 would otherwise be deduced as int.
  auto set = reinterpret_cast<void (*)(Value)>(dlsym(handle, setter));
  ASSERT_NE(set, nullptr);
  set(value);
  // Gives back only the reference taken by the dlopen above.
  dlclose(handle);
}

// Success comes back as the text "bound", so a test that expects a refusal fails with that word in
// its output.
std::string BindError(const std::string& file) {
  try {
    device::LibraryDevice::BindFile(file);
  } catch (const device::LibraryError& error) {
    return error.what();
  }
  return "bound";
}

TEST(LibraryBinding, BindsTheWholeContract) {
  auto bound = device::LibraryDevice::BindFile(WHOLE_LIBRARY);
  SetInWholeLibrary<int32_t>("TestSetMaxChannels", -7);
  EXPECT_EQ(bound->GetMaxChanel(), -7);
  SetInWholeLibrary<uint8_t>("TestSetTruth", 2);
  device::IrPacket bytes{};
  ASSERT_TRUE(bound->GetIrCode(bytes));
  // The test library fills byte i with i * 30, up to 7 * 30 = 210. All eight differ, so two
  // swapped pointers would show.
  EXPECT_EQ(bytes, (device::IrPacket{0, 30, 60, 90, 120, 150, 180, 210}));
}

// The function of the whole test library that was called last.
std::string LastCallInWholeLibrary() {
  void* handle = dlopen(WHOLE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(handle, nullptr);
  auto last_call = reinterpret_cast<const char* (*)()>(dlsym(handle, "TestLastCall"));
  EXPECT_NE(last_call, nullptr);
  // The name is copied before the handle is closed, as the pointer leads into the library's own
  // memory. Asking for it doesn't itself count as a call.
  std::string name = last_call();
  dlclose(handle);
  return name;
}

TEST(LibraryBinding, EachCallReachesTheFunctionOfItsName) {
  auto bound = device::LibraryDevice::BindFile(WHOLE_LIBRARY);
  device::IrPacket bytes{};
  const std::vector<std::pair<std::string, std::function<void()>>> calls{
      {"StartDevice", [&] { bound->StartDevice(); }},
      {"StopDevice", [&] { bound->StopDevice(); }},
      {"SetChannelCount", [&] { bound->SetChannelCount(1); }},
      {"SetData", [&] { bound->SetData(1, 2); }},
      {"SetAllData", [&] { bound->SetAllData(3); }},
      {"Connected", [&] { bound->Connected(); }},
      {"EnterBootBlock", [&] { bound->EnterBootBlock(); }},
      {"GetMaxChanel", [&] { bound->GetMaxChanel(); }},
      {"GetIrCode", [&] { bound->GetIrCode(bytes); }},
  };
  // Fails when the contract gains or loses a function without a matching row above.
  ASSERT_EQ(calls.size(), device::kContractFunctions.size());
  for (const auto& [name, call] : calls) {
    call();
    EXPECT_EQ(LastCallInWholeLibrary(), name);
  }
}

TEST(LibraryBinding, RefusesLibraryLackingFunctionsNamingEachOne) {
  const std::string message = BindError(PARTIAL_LIBRARY);
  EXPECT_THAT(message, HasSubstr(PARTIAL_LIBRARY));
  // The missing functions are expected side by side in this order, and Connected, which the
  // partial library does have, must not be named.
  EXPECT_THAT(message, HasSubstr("SetAllData, GetMaxChanel, GetIrCode"));
  EXPECT_THAT(message, Not(HasSubstr("Connected")));
}

TEST(LibraryBinding, RefusesMissingFileNamingItAndTheReason) {
  const std::string file = "/nonexistent-folder/libZ7315d.so";
  const std::string message = BindError(file);
  EXPECT_THAT(message, HasSubstr(file));
  EXPECT_THAT(message, HasSubstr("No such file"));
}

TEST(LibraryBinding, RefusesFileThatIsNoLibrary) {
  const fs::path file = fs::path(::testing::TempDir()) / "not-a-library.so";
  std::FILE* out = std::fopen(file.c_str(), "w");
  ASSERT_NE(out, nullptr);
  std::fputs("plain text\n", out);
  std::fclose(out);
  EXPECT_THAT(BindError(file.string()), HasSubstr(file.string()));
}

// Each truth byte as the panel reports it, through the real binding.
struct TruthCase {
  uint8_t byte;
  std::string connected;
  std::string bootBlock;
};

// The cast makes the byte print as a number; a uint8_t would be streamed as a character.
void PrintTo(const TruthCase& c, std::ostream* out) { *out << static_cast<int>(c.byte); }

class TruthByteTest : public ::testing::TestWithParam<TruthCase> {};

TEST_P(TruthByteTest, AnyNonZeroByteIsTrue) {
  auto bound = device::LibraryDevice::BindFile(WHOLE_LIBRARY);
  SetInWholeLibrary<uint8_t>("TestSetTruth", GetParam().byte);
  test_support::Trace trace;
  test_support::FakeWindow window(trace);
  panel::TForm1 form(window.Controls(), *bound);
  window.Button1.Click();
  window.Button2.Click();
  window.Button6.Click();
  window.Button8.Click();
  // The order of the clicks matters: the answer about the connection is expected on the last line
  // but one, and the boot block's on the last.
  EXPECT_EQ(window.Memo1.lines.end()[-2], GetParam().connected);
  EXPECT_EQ(window.Memo1.lines.back(), GetParam().bootBlock);
  device::IrPacket bytes{};
  EXPECT_EQ(bound->GetIrCode(bytes), GetParam().byte != 0);
}

INSTANTIATE_TEST_SUITE_P(Bytes, TruthByteTest,
                         ::testing::Values(TruthCase{0, kNoServerLine, kNoServerLine},
                                           TruthCase{1, kServerAnswersLine, kCommandSentLine},
                                           TruthCase{2, kServerAnswersLine, kCommandSentLine},
                                           TruthCase{255, kServerAnswersLine, kCommandSentLine}),
                         [](const auto& test) { return "Byte" + std::to_string(test.param.byte); });

// Where the binding looks for the library, seen from a copy of a small program that binds it.
class LibrarySearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of its own: another run of the suite, the sanitizer build's or another work
    // tree's, may run the same test at the same time.
    std::string folder = (fs::path(::testing::TempDir()) / "library-search-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, so it needs the string's own buffer.
    // The root is set only after it succeeds, and TearDown removes nothing while the root is
    // empty.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    root = folder;
    fs::create_directories(root / "program");
    fs::create_directories(root / "system");
    // The program is copied so that its own folder is one the test can fill or leave empty.
    fs::copy_file(BIND_PROBE, root / "program" / "bind_probe");
  }
  void TearDown() override {
    if (!root.empty()) {
      fs::remove_all(root);
    }
  }

  // Runs the program copy with the given library path; its output and exit status.
  std::pair<std::string, int> RunProbe(const fs::path& library_path) const {
    // The variable is set for this one command only. The probe writes its refusals to standard
    // error, which is joined to the output so that tests can read them.
    const std::string command = "LD_LIBRARY_PATH='" + library_path.string() + "' '" +
                                (root / "program" / "bind_probe").string() + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    std::array<char, 256> chunk{};
    // Each fgets reads at most 255 characters, so a longer line arrives in pieces and is joined
    // again here.
    while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) {
      output += chunk.data();
    }
    // pclose waits for the command to end and returns a wait status, from which the exit code has
    // to be extracted.
    const int status = pclose(pipe);
    return {output, WEXITSTATUS(status)};
  }

  fs::path root;
};

// The partial library in the system folder can't be bound, so success shows that the one beside
// the program was taken. The probe is a process of its own, so it sees the initial 4242 whatever
// other tests have set.
TEST_F(LibrarySearchTest, PrefersTheProgramsOwnFolder) {
  fs::copy_file(WHOLE_LIBRARY, root / "program" / "libZ7315d.so");
  fs::copy_file(PARTIAL_LIBRARY, root / "system" / "libZ7315d.so");
  const auto [output, status] = RunProbe(root / "system");
  EXPECT_EQ(status, 0) << output;
  EXPECT_THAT(output, HasSubstr("bound, max channels 4242"));
}

TEST_F(LibrarySearchTest, FallsBackToTheSystemPath) {
  fs::copy_file(WHOLE_LIBRARY, root / "system" / "libZ7315d.so");
  const auto [output, status] = RunProbe(root / "system");
  EXPECT_EQ(status, 0) << output;
  EXPECT_THAT(output, HasSubstr("bound, max channels 4242"));
}

// The whole library in the system folder would bind if the search went on after the refusal, so
// exit status 1 shows that it stopped at the first file found.
TEST_F(LibrarySearchTest, BrokenLibraryBesideTheProgramIsReportedNotSkipped) {
  fs::copy_file(PARTIAL_LIBRARY, root / "program" / "libZ7315d.so");
  fs::copy_file(WHOLE_LIBRARY, root / "system" / "libZ7315d.so");
  const auto [output, status] = RunProbe(root / "system");
  EXPECT_EQ(status, 1);
  EXPECT_THAT(output, HasSubstr((root / "program" / "libZ7315d.so").string()));
  EXPECT_THAT(output, HasSubstr("GetIrCode"));
}

TEST_F(LibrarySearchTest, NoLibraryAnywhereNamesBothPlaces) {
  const auto [output, status] = RunProbe(root / "system");
  EXPECT_EQ(status, 1);
  EXPECT_THAT(output, HasSubstr("libZ7315d.so"));
  EXPECT_THAT(output, HasSubstr((root / "program").string()));
}

}  // namespace
