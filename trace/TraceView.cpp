/*
 * Prints a trace's entries as text, as JSON or as a summary table. Add sends each call through
 * judge_ and prints the calls that come back, while other entries are printed at once, so an event
 * can appear ahead of calls that judge_ still holds. Print counts each judged call into times_ and
 * notes_, from which PrintSummary makes the table. Finish has to come last, or the held calls and
 * the table are missing. A process's own line must come before its calls, since their wall times
 * are worked out from it.
 */
#include "trace/TraceView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

namespace trace {
namespace {

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// The fraction is cut to microseconds, not rounded: 1,234,567,890 ns gives 1.234567. It expects ns
// not to be negative, which ParseLine ensures for durations.
std::string Seconds(int64_t ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(ns / 1'000'000'000),
                static_cast<long long>(ns % 1'000'000'000 / 1000));
  return text;
}

std::string Microseconds(int64_t ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(ns) / 1000.0);
  return text;
}

// Changed bytes count as a packet even when the call returned false.
bool HasPacket(const Call& call) {
  return call.function == Function::kGetIrCode && (call.result != 0 || call.before != call.after);
}

// The same bytes twice, in decimal and then in hex: 1 and 255 begin as {1,255 and {01 FF.
std::string PacketText(const IrBytes& bytes) {
  std::string decimal;
  std::string hex;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02X", bytes[i]);
    decimal += (i ? "," : "") + std::to_string(bytes[i]);
    hex += (i ? " " : "") + std::string(byte);
  }
  return "{" + decimal + "} {" + hex + "}";
}

// Nearest-rank percentile of sorted durations.
int64_t Percentile(const std::vector<int64_t>& sorted, double fraction) {
  if (sorted.empty()) {
    return 0;
  }
  // The rank counts from 0 and halves round up: of 10 durations, 0.5 gives 4.5 and so rank 5, the
  // sixth smallest, and 0.99 gives 8.91 and so rank 9, the largest.
  const auto rank =
      static_cast<size_t>(std::lround(fraction * static_cast<double>(sorted.size() - 1)));
  return sorted[std::min(rank, sorted.size() - 1)];
}

nlohmann::json CallJson(const JudgedCall& judged, const std::string& time, int64_t wall_ns) {
  const Call& call = judged.call;
  nlohmann::json json{{"time", time},
                      {"wall_ns", wall_ns},
                      {"process", call.process},
                      {"thread", call.thread},
                      {"sequence", call.sequence},
                      {"function", NameOf(call.function)},
                      {"duration_ns", call.duration_ns}};
  if (call.function == Function::kGetIrCode) {
    json["addresses"] = call.addresses;
  } else {
    // Only the first ArgumentCount places are copied, so the unused second place of a call with
    // one argument is not shown as an argument.
    json["arguments"] = std::vector<int32_t>(call.arguments.begin(),
                                             call.arguments.begin() + ArgumentCount(call.function));
  }
  if (AnswerOf(call.function) != Answer::kNothing) {
    json["result"] = call.result;
  }
  if (AnswerOf(call.function) == Answer::kTruth) {
    json["truth"] = call.result != 0;
  }
  if (HasPacket(call)) {
    json["packet"] = call.after;
  }
  // Set to an array first, so that a call without notes has [] here and not a missing key.
  json["notes"] = nlohmann::json::array();
  for (const Note& note : judged.notes) {
    json["notes"].push_back({{"kind", note.kind},
                             {"side", note.side == Side::kCaller ? "caller" : "library"},
                             {"text", note.text}});
  }
  return json;
}

}  // namespace

std::string CallText(const Call& call) {
  std::string text = std::string(NameOf(call.function)) + "(";
  if (call.function == Function::kGetIrCode) {
    for (size_t i = 0; i < call.addresses.size(); ++i) {
      text += (i ? ", " : "") + Hex(call.addresses[i]);
    }
  }
  for (int i = 0; i < ArgumentCount(call.function); ++i) {
    text += (i ? ", " : "") + std::to_string(call.arguments[static_cast<size_t>(i)]);
  }
  return text + ")";
}

std::string ResultText(const Call& call) {
  switch (AnswerOf(call.function)) {
    case Answer::kNothing:
      return "-";
    case Answer::kNumber:
      return std::to_string(call.result);
    case Answer::kTruth:
      break;
  }
  // Only truth bytes get here. ResultNumber reads them as 0 to 255, so for a parsed call the cast
  // to unsigned keeps the value.
  std::string text =
      (call.result > 1 ? Hex(static_cast<uint64_t>(call.result)) : std::to_string(call.result)) +
      (call.result != 0 ? " (true)" : " (false)");
  if (HasPacket(call)) {
    text += " " + PacketText(call.after);
  }
  return text;
}

// GetIrCode falls under the default, so a false result from it is not counted as an error.
bool IsError(const Call& call) {
  switch (call.function) {
    case Function::kConnected:
    case Function::kEnterBootBlock:
      return call.result == 0;
    case Function::kGetMaxChanel:
      return call.result <= 0;
    default:
      return false;
  }
}

TraceView::TraceView(std::ostream& out, Output output, int64_t slow_ns)
    : out_(out), output_(output), judge_(slow_ns) {}

void TraceView::Add(const Entry& entry) {
  if (const auto* call = std::get_if<Call>(&entry)) {
    // judge_ may hold a call back, so the calls printed here need not include the one just added.
    for (const JudgedCall& judged : judge_.Add(*call)) {
      Print(judged);
    }
    return;
  }
  if (const auto* start = std::get_if<ProcessStart>(&entry)) {
    // A later process line with the same id replaces the earlier one, and the calls printed from
    // then on are timed by it.
    processes_[start->process] = *start;
  }
  if (const auto* dropped = std::get_if<Dropped>(&entry)) {
    dropped_ += dropped->count;
  }
  PrintEvent(entry);
}

void TraceView::Finish() {
  for (const JudgedCall& judged : judge_.Finish()) {
    Print(judged);
  }
  if (output_ == Output::kSummary) {
    PrintSummary(out_);
  }
  out_.flush();
}

// Call starts are readings of the process's clock, so the time passed since the reading in its
// process line is added to that line's wall time: wall 5,000 at clock 1,000 puts a start of 1,300
// at 5,300. Without a process line the result is 0.
int64_t TraceView::WallNsOf(const Call& call) const {
  const auto start = processes_.find(call.process);
  return start == processes_.end()
             ? 0
             : start->second.wall_ns + (call.start_ns - start->second.clock_ns);
}

std::string TraceView::TimeOf(const Call& call) const {
  const int64_t wall_ns = WallNsOf(call);
  const auto seconds = static_cast<std::time_t>(wall_ns / 1'000'000'000);
  // The question marks stay when localtime cannot convert the time.
  char clock[16] = "??:??:??";
  if (const std::tm* local = std::localtime(&seconds)) {
    std::strftime(clock, sizeof clock, "%H:%M:%S", local);
  }
  char text[32];
  std::snprintf(text, sizeof text, "%s.%06lld", clock,
                static_cast<long long>(wall_ns % 1'000'000'000 / 1000));
  return text;
}

void TraceView::Print(const JudgedCall& judged) {
  // Counted before the output is chosen, because the summary form returns below without printing
  // the call.
  Count(judged);
  const Call& call = judged.call;
  if (output_ == Output::kJson) {
    out_ << CallJson(judged, TimeOf(call), WallNsOf(call)).dump() << '\n';
    return;
  }
  if (output_ != Output::kText) {
    return;
  }
  out_ << TimeOf(call) << " [" << call.thread << "] " << CallText(call) << " = " << ResultText(call)
       << " <" << Seconds(call.duration_ns) << ">";
  for (size_t i = 0; i < judged.notes.size(); ++i) {
    out_ << (i ? "; " : "  ! ") << judged.notes[i].text;
  }
  out_ << '\n';
}

// Builds both forms and writes the one asked for; the summary form writes neither. Add returns
// before this for a call, so no branch here handles one.
void TraceView::PrintEvent(const Entry& entry) {
  nlohmann::json json;
  std::string text;
  if (const auto* start = std::get_if<ProcessStart>(&entry)) {
    json = {{"event", "process"}, {"process", start->process}, {"wall_ns", start->wall_ns}};
    text = "process " + std::to_string(start->process);
  } else if (const auto* library = std::get_if<LibraryLine>(&entry)) {
    json = {{"event", library->found ? "library" : "nolibrary"},
            {"process", library->process},
            {library->found ? "path" : "reason", library->text}};
    text = (library->found ? "library " : "no library: ") + library->text;
  } else if (const auto* dropped = std::get_if<Dropped>(&entry)) {
    json = {{"event", "dropped"},
            {"process", dropped->process},
            {"count", dropped->count},
            {"first_sequence", dropped->first_sequence}};
    text = std::to_string(dropped->count) + " calls dropped, the buffer full, from call " +
           std::to_string(dropped->first_sequence) + " on";
  }
  if (output_ == Output::kJson) {
    out_ << json.dump() << '\n';
  } else if (output_ == Output::kText) {
    out_ << "--- " << text << " ---\n";
  }
}

void TraceView::Count(const JudgedCall& judged) {
  // The first call of a function makes its row, so a function without calls has none in the table.
  Times& times = times_[judged.call.function];
  ++times.calls;
  times.errors += IsError(judged.call) ? 1U : 0U;
  // This counts calls and notes_ counts notes: a call with three notes adds 1 here and 3 there.
  times.noted += judged.notes.empty() ? 0U : 1U;
  times.durations_ns.push_back(judged.call.duration_ns);
  for (const Note& note : judged.notes) {
    // The map's key is only a view, so the text of a note's kind must outlive this TraceView.
    ++notes_[note.kind];
  }
}

void TraceView::PrintSummary(std::ostream& out) {
  char line[160];
  std::snprintf(line, sizeof line, "%-16s %8s %8s %8s %12s %12s %12s\n", "function", "calls",
                "errors", "noted", "median us", "p99 us", "largest us");
  out << line;
  uint64_t calls = 0;
  for (auto& [function, times] : times_) {
    // Percentile needs the durations sorted, and back() is the largest only then. A row is never
    // empty, as Count adds a duration whenever it makes one.
    std::sort(times.durations_ns.begin(), times.durations_ns.end());
    std::snprintf(
        line, sizeof line, "%-16s %8llu %8llu %8llu %12s %12s %12s\n",
        std::string(NameOf(function)).c_str(), static_cast<unsigned long long>(times.calls),
        static_cast<unsigned long long>(times.errors), static_cast<unsigned long long>(times.noted),
        Microseconds(Percentile(times.durations_ns, 0.5)).c_str(),
        Microseconds(Percentile(times.durations_ns, 0.99)).c_str(),
        Microseconds(times.durations_ns.back()).c_str());
    out << line;
    calls += times.calls;
  }
  // Dropped calls come from the trace's own dropped lines and are in no row and not in the total.
  out << calls << " calls, " << dropped_ << " dropped\n";
  // Kinds are listed in the order of NoteKinds(), and those that did not occur are skipped. A kind
  // missing from NoteKinds() would be counted but not printed.
  for (const std::string_view kind : NoteKinds()) {
    if (const auto found = notes_.find(kind); found != notes_.end()) {
      out << "note " << kind << ": " << found->second << '\n';
    }
  }
}

}  // namespace trace
