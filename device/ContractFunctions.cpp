#include "device/ContractFunctions.h"

#include <algorithm>
#include <string>

namespace device {

static_assert(std::all_of(kContractFunctions.begin(), kContractFunctions.end(),
                          [](const FunctionEntry& entry) {
                            return &EntryOf(entry.function) == &entry;
                          }),
              "the table is in the order of Function");

std::optional<Function> FunctionNamed(std::string_view name) {
  const auto found =
      std::find_if(kContractFunctions.begin(), kContractFunctions.end(),
                   [name](const FunctionEntry& entry) { return entry.name == name; });
  return found == kContractFunctions.end() ? std::nullopt : std::optional(found->function);
}

Functions ResolveFunctions(const SharedLibrary& library, std::vector<Function>& missing) {
  Functions functions{};
  for (const FunctionEntry& entry : kContractFunctions) {
    void* address = library.Symbol(std::string(entry.name).c_str());
    if (address == nullptr) {
      missing.push_back(entry.function);
    } else {
      entry.bind(functions, address);
    }
  }
  return functions;
}

Functions ResolveAllFunctions(const SharedLibrary& library, const std::string& file) {
  std::vector<Function> missing;
  const Functions functions = ResolveFunctions(library, missing);
  if (!missing.empty()) {
    std::string names;
    for (const Function function : missing) {
      names += (names.empty() ? "" : ", ") + std::string(NameOf(function));
    }
    throw LibraryError("cannot use " + file + ": it does not export " + names);
  }
  return functions;
}

}  // namespace device
