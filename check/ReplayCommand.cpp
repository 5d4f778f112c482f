// The parent's side of replay: the child makes the trace's calls again against the library, and
// each result it prints is set beside the recorded one. The first that differs is shown with the
// calls around it, then a count a function and the functions whose time grew beyond noise.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <span>
#include <sstream>

#include "check/ChildRequest.h"
#include "check/ChildRun.h"
#include "check/Commands.h"
#include "check/Report.h"
#include "check/TimeNoise.h"
#include "trace/TraceReader.h"
#include "trace/TraceView.h"

namespace check {
namespace {

// The calls shown on either side of the first difference.
constexpr size_t kAround = 2;

struct Replayed {
  int32_t result = 0;
  double ns = 0;
  std::string packet;
};

std::vector<trace::Call> RecordedCalls(const std::string& file) {
  trace::FileCalls read;
  try {
    read = trace::ReadCalls(file);
  } catch (const std::runtime_error& error) {
    throw UsageError(error.what());
  }
  for (const trace::Problem& problem : read.problems) {
    std::cerr << "device-check: " << file << ": line " << problem.line << ": " << problem.text
              << "; left out of the replay\n";
  }
  return read.calls;
}

// "<number> <result> <nanoseconds> [<packet>]", as the child prints it.
void TakeLine(const std::string& line, std::map<size_t, Replayed>& replayed) {
  std::istringstream words(line);
  size_t number = 0;
  Replayed call;
  if (words >> number >> call.result >> call.ns) {
    words >> call.packet;
    replayed[number] = call;
  }
}

bool Differs(const trace::Call& recorded, const Replayed& replayed) {
  if (trace::AnswerOf(recorded.function) == device::Answer::kNothing) {
    return false;
  }
  if (recorded.result != replayed.result) {
    return true;
  }
  return recorded.function == Function::kGetIrCode && recorded.result != 0 &&
         HexText(recorded.after) != replayed.packet;
}

std::string ReplayedText(const trace::Call& recorded, const Replayed& replayed) {
  trace::Call again = recorded;
  again.result = replayed.result;
  again.before = {};
  again.after = {};
  for (size_t i = 0; i + 1 < replayed.packet.size() && i / 2 < again.after.size(); i += 2) {
    again.after[i / 2] = static_cast<uint8_t>(std::stoi(replayed.packet.substr(i, 2), nullptr, 16));
  }
  return trace::ResultText(again);
}

std::string CallLine(const std::vector<trace::Call>& recorded,
                     const std::map<size_t, Replayed>& replayed, size_t i, bool marked) {
  const auto again = replayed.find(i);
  const std::string shown =
      again == replayed.end() ? "not made" : ReplayedText(recorded[i], again->second);
  return std::string(marked ? "> " : "  ") + "call " + std::to_string(i + 1) + "  " +
         trace::CallText(recorded[i]) + " = " + trace::ResultText(recorded[i]) + ", replayed " +
         shown;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

std::string Ms(double ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f ms", ns / 1e6);
  return text;
}

struct Tally {
  int calls = 0;
  int differ = 0;
  std::vector<double> recorded_ns;
  std::vector<double> replayed_ns;
};

// Prints the comparison; returns how many calls differ.
int Compare(const std::vector<trace::Call>& recorded, const std::map<size_t, Replayed>& replayed) {
  std::map<Function, Tally> tallies;
  std::optional<size_t> first;
  int differ = 0;
  for (size_t i = 0; i < recorded.size(); ++i) {
    Tally& tally = tallies[recorded[i].function];
    ++tally.calls;
    tally.recorded_ns.push_back(static_cast<double>(recorded[i].duration_ns));
    const auto again = replayed.find(i);
    if (again == replayed.end()) {
      continue;
    }
    tally.replayed_ns.push_back(again->second.ns);
    if (Differs(recorded[i], again->second)) {
      ++tally.differ;
      ++differ;
      first = first.value_or(i);
    }
  }
  if (first) {
    std::cout << "first difference at call " << *first + 1 << " of " << recorded.size() << ":\n";
    for (size_t i = *first > kAround ? *first - kAround : 0;
         i < std::min(recorded.size(), *first + kAround + 1); ++i) {
      std::cout << CallLine(recorded, replayed, i, i == *first) << '\n';
    }
    std::cout << '\n';
  }
  std::printf("%-16s %6s %6s %16s %16s\n", "function", "calls", "differ", "recorded median",
              "replayed median");
  for (const auto& [function, tally] : tallies) {
    std::printf("%-16s %6d %6d %16s %16s\n", std::string(device::NameOf(function)).c_str(),
                tally.calls, tally.differ, Ms(Median(tally.recorded_ns)).c_str(),
                tally.replayed_ns.empty() ? "-" : Ms(Median(tally.replayed_ns)).c_str());
  }
  for (const auto& [function, tally] : tallies) {
    const double before = Median(tally.recorded_ns);
    const double after = Median(tally.replayed_ns);
    if (!tally.replayed_ns.empty() && GrewBeyondNoise(before / 1e6, after / 1e6)) {
      std::cout << "time     " << device::NameOf(function) << "'s median grew from " << Ms(before)
                << " to " << Ms(after) << '\n';
    }
  }
  return differ;
}

}  // namespace

int RunReplayCommand(const Options& options, const std::string& trace_file, bool fast) {
  const std::vector<trace::Call> recorded = RecordedCalls(trace_file);
  ChildRequest request =
      ChildRequest::Of(ChildRequest::Kind::kReplay, LibraryToLoad(options), options);
  request.trace_file = trace_file;
  request.fast = fast;
  std::map<size_t, Replayed> replayed;
  CatchInterrupts();
  const ChildRecord record =
      RunChild(ChildArguments(request),
               {request.bound, [&](const std::string& line) { TakeLine(line, replayed); },
                request.memory_bound});
  if (record.interrupted) {
    return ExitStatusOf(Outcome::kInterrupted);
  }
  std::cout << "replay   " << trace_file << " (" << recorded.size() << " calls) against "
            << request.library << "\n\n";
  const int differ = Compare(recorded, replayed);
  const Verdict verdict = VerdictOf(record);
  if (verdict.result == Result::kBroken) {
    std::cout << "\nended    " << verdict.detail << '\n';
    return ExitStatusOf(OutcomeOf(std::span(&verdict, 1)));
  }
  std::cout << "\nresult   "
            << (differ == 0 ? "same (" + std::to_string(recorded.size()) + " calls)"
                            : "differ (" + std::to_string(differ) + " of " +
                                  std::to_string(recorded.size()) + " calls)")
            << '\n';
  return ExitStatusOf(differ == 0 ? Outcome::kHeld : Outcome::kBroken);
}

}  // namespace check
