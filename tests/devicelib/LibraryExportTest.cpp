// The library's export table is the contract, and the panel's binding holds it to that.
#include <gtest/gtest.h>
#include <stdio.h>

#include <set>
#include <sstream>

#include "device/LibraryDevice.h"

namespace {

// The names of the dynamic symbols a shared library defines, as nm lists them.
std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
  // The option -D reads the dynamic symbol table, and --defined-only drops the symbols the library
  // merely imports, leaving its exports.
  const std::string command = "nm -D --defined-only " + library;
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::string listing;
  char chunk[4096];
  while (pipe != nullptr && fgets(chunk, sizeof(chunk), pipe) != nullptr) {
    listing += chunk;
  }
  // pclose gives the exit status of the command, so a failing nm is reported here and not just as
  // an empty set. A failed popen counts as -1.
  EXPECT_EQ(pipe != nullptr ? pclose(pipe) : -1, 0) << command;
  std::set<std::string> names;
  std::istringstream lines(listing);
  std::string address, kind, name;
  // Each line of a defined symbol has three fields, split at white space; only the name is kept.
  while (lines >> address >> kind >> name) {
    names.insert(name);
  }
  return names;
}

TEST(LibraryExportTest, ExportsExactlyTheNineContractFunctions) {
  // Comparing whole sets catches an extra export as well as a missing one.
  EXPECT_EQ(DefinedDynamicSymbols(DEVICE_LIBRARY),
            (std::set<std::string>{"Connected", "EnterBootBlock", "GetIrCode", "GetMaxChanel",
                                   "SetAllData", "SetChannelCount", "SetData", "StartDevice",
                                   "StopDevice"}));
}

TEST(LibraryExportTest, PanelBindingLoadsTheBuiltLibrary) {
  EXPECT_NO_THROW(device::LibraryDevice::BindFile(DEVICE_LIBRARY));
}

TEST(LibraryExportTest, PanelBindingRefusesTheLibraryWithAFunctionMissing) {
  try {
    device::LibraryDevice::BindFile(LIBRARY_WITHOUT_GET_IR_CODE);
    FAIL() << "bound a library without GetIrCode";
  } catch (const device::LibraryError& error) {
    // The message must name the missing function, so an error for some other reason does not pass.
    EXPECT_NE(std::string(error.what()).find("GetIrCode"), std::string::npos) << error.what();
  }
}

}  // namespace
