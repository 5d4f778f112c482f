// All nine functions exported under their plain names, and for one that is not, the export the
// maker probably meant: a decorated name, another case or another spelling.
#include <algorithm>
#include <cctype>
#include <set>

#include "check/Checks.h"

namespace check {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// The name without stdcall's decoration: "_SetData@8" and "SetData@8" are "SetData".
std::string_view Undecorated(std::string_view name) {
  if (name.starts_with('_')) {
    name.remove_prefix(1);
  }
  const size_t at = name.rfind('@');
  if (at != std::string_view::npos && at + 1 < name.size() &&
      std::all_of(name.begin() + static_cast<long>(at) + 1, name.end(),
                  [](unsigned char c) { return std::isdigit(c) != 0; })) {
    name = name.substr(0, at);
  }
  return name;
}

// The fewest single-letter insertions, deletions and substitutions that turn one into the other.
size_t EditDistance(std::string_view from, std::string_view to) {
  std::vector<size_t> row(to.size() + 1);
  for (size_t j = 0; j < row.size(); ++j) {
    row[j] = j;
  }
  for (size_t i = 1; i <= from.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= to.size(); ++j) {
      const size_t above = row[j];
      row[j] =
          std::min({row[j] + 1, row[j - 1] + 1, diagonal + (from[i - 1] == to[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row.back();
}

// How the export differs from the contract's name, or nothing when it is no near miss.
std::optional<std::string> NearMiss(std::string_view wanted, std::string_view exported) {
  const std::string_view bare = Undecorated(exported);
  if (bare == wanted) {
    return "decorated";
  }
  if (Lower(bare) == Lower(wanted)) {
    return "in another case";
  }
  // At most two letters apart: "GetMaxChannel".
  if (EditDistance(Lower(bare), Lower(wanted)) <= 2) {
    return "spelt otherwise";
  }
  return std::nullopt;
}

// ", but GetMaxChannel is (spelt otherwise)", or "" when the library has no near miss.
std::string NearMisses(std::string_view wanted, const std::vector<std::string>& exported) {
  std::string found;
  int count = 0;
  for (const std::string& name : exported) {
    if (device::FunctionNamed(name)) {
      continue;
    }
    if (const std::optional<std::string> how = NearMiss(wanted, name)) {
      found += (found.empty() ? "" : " and ") + name + " (" + *how + ")";
      ++count;
    }
  }
  if (count == 0) {
    return "";
  }
  // The verb goes after the names, the way of each name after the verb when there is one name.
  if (count == 1) {
    const size_t way = found.find(" (");
    return ", but " + found.substr(0, way) + " is" + found.substr(way);
  }
  return ", but " + found + " are";
}

}  // namespace

Reply CheckNames(const std::vector<std::string>& exported) {
  const std::set<std::string> names(exported.begin(), exported.end());
  std::string missing;
  for (const device::FunctionEntry& info : device::kContractFunctions) {
    const std::string name(info.name);
    if (names.contains(name)) {
      continue;
    }
    missing +=
        (missing.empty() ? "" : "; ") + name + " is not exported" + NearMisses(info.name, exported);
  }
  if (!missing.empty()) {
    return {Result::kBroken, missing};
  }
  return {Result::kHeld, "all nine exported under their plain names"};
}

}  // namespace check
