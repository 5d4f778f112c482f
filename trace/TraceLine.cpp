/*
 * Turns trace entries into lines of text and back. On the way out a line is built by appending to
 * a string; on the way in ParseLine goes by the first word, and a call line is split by Words and
 * read by CallOf. CallOf takes the words in the order AppendCallLine writes them, so a change to
 * one needs the same change to the other. Malformed input is reported by throwing
 * std::invalid_argument, the one exception TraceReader::Feed turns into a problem; another type
 * would end the reading.
 */
#include "trace/TraceLine.h"

#include <charconv>
#include <limits>
#include <stdexcept>
#include <vector>

namespace trace {
namespace {

// A 64-bit integer takes at most 20 characters, sign included, so to_chars has room enough and its
// error code is not looked at.
void AppendNumber(std::string& out, auto value) {
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out.append(text, end);
}

void AppendHex(std::string& out, uint64_t value) {
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, value, 16).ptr;
  out += "0x";
  out.append(text, end);
}

// Each byte takes two digits, its leading zero kept, since BytesOf cuts the word by position: 10
// is written 0a.
void AppendBytes(std::string& out, const IrBytes& bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += ' ';
  for (const uint8_t byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xf];
  }
}

// The words are views into line and hold only as long as its text does. A space at the start is
// refused like a double one, because both give an empty word; a single space at the end is let
// through.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    const size_t end = std::min(line.find(' ', at), line.size());
    if (end == at) {
      throw std::invalid_argument("two spaces in a row");
    }
    words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// The whole word must be the number: from_chars stops at the first character it cannot use, so 12x
// leaves ptr short of end and is refused. A value too large for Number is refused too, such as 256
// for a uint8_t.
template <typename Number>
Number NumberOf(std::string_view word, const char* what, int base = 10) {
  Number value{};
  const char* end = word.data() + word.size();
  const auto [ptr, error] = std::from_chars(word.data(), end, value, base);
  if (word.empty() || error != std::errc() || ptr != end) {
    throw std::invalid_argument(std::string(what) + " \"" + std::string(word) +
                                "\" is not a number in its range");
  }
  return value;
}

int64_t NonNegative(std::string_view word, const char* what) {
  const auto value = NumberOf<int64_t>(word, what);
  if (value < 0) {
    throw std::invalid_argument(std::string(what) + " is negative");
  }
  return value;
}

// The prefix is cut off because from_chars does not take it in base 16. A bare 0x leaves an empty
// word, which NumberOf refuses.
uint64_t AddressOf(std::string_view word) {
  if (!word.starts_with("0x")) {
    throw std::invalid_argument("address \"" + std::string(word) + "\" is not 0x and hex digits");
  }
  return NumberOf<uint64_t>(word.substr(2), "address", 16);
}

IrBytes BytesOf(std::string_view word) {
  if (word.size() != 16) {
    throw std::invalid_argument("IR bytes \"" + std::string(word) + "\" are not 16 hex digits");
  }
  IrBytes bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = NumberOf<uint8_t>(word.substr(2 * i, 2), "IR byte", 16);
  }
  return bytes;
}

void ExpectWords(const std::vector<std::string_view>& words, size_t count) {
  if (words.size() != count) {
    throw std::invalid_argument("has " + std::to_string(words.size()) + " words, not " +
                                std::to_string(count));
  }
}

// The function decides what the result may look like: a dash where nothing is returned, 0 to 255
// for a truth byte, else a signed 32-bit number.
int32_t ResultNumber(Function function, std::string_view word) {
  switch (AnswerOf(function)) {
    case Answer::kNothing:
      if (word != "-") {
        throw std::invalid_argument("a call that returns nothing has the result " +
                                    std::string(word));
      }
      return 0;
    case Answer::kTruth:
      return NumberOf<uint8_t>(word, "truth byte");
    case Answer::kNumber:
      return NumberOf<int32_t>(word, "result");
  }
  return 0;
}

Call CallOf(const std::vector<std::string_view>& words) {
  // The words before the arguments, the word "call" and the function's name among them; the
  // arguments start at this index.
  constexpr size_t kFixed = 8;
  if (words.size() < kFixed) {
    throw std::invalid_argument("a call line ends early");
  }
  Call call;
  call.process = NumberOf<uint32_t>(words[1], "process");
  call.sequence = NumberOf<uint64_t>(words[2], "sequence");
  call.start_ns = NonNegative(words[3], "start");
  call.duration_ns = NonNegative(words[4], "duration");
  call.thread = NumberOf<uint64_t>(words[5], "thread");
  call.inside = NumberOf<uint32_t>(words[6], "calls inside");
  const std::optional<Function> function = FunctionNamed(words[7]);
  if (!function) {
    throw std::invalid_argument("\"" + std::string(words[7]) + "\" is none of the nine functions");
  }
  call.function = *function;
  const bool ir = *function == Function::kGetIrCode;
  const size_t arguments =
      ir ? call.addresses.size() : static_cast<size_t>(ArgumentCount(*function));
  // The 2 stands for the equals sign and the result: SetData needs 8 + 2 + 2 = 12 words, GetIrCode
  // 8 + 8 + 2 + 2 = 20. The exact count keeps every index below within words.
  ExpectWords(words, kFixed + arguments + 2 + (ir ? 2 : 0));
  for (size_t i = 0; i < arguments; ++i) {
    if (ir) {
      call.addresses[i] = AddressOf(words[kFixed + i]);
    } else {
      call.arguments[i] = NumberOf<int32_t>(words[kFixed + i], "argument");
    }
  }
  if (words[kFixed + arguments] != "=") {
    throw std::invalid_argument("no \"=\" after " + std::string(words[7]) + "'s arguments");
  }
  call.result = ResultNumber(*function, words[kFixed + arguments + 1]);
  if (ir) {
    call.before = BytesOf(words[kFixed + arguments + 2]);
    call.after = BytesOf(words[kFixed + arguments + 3]);
  }
  return call;
}

// A line of the kind's word and its numbers.
template <typename... Numbers>
std::string NumbersLine(std::string_view kind, Numbers... numbers) {
  // The fold runs left to right, so the numbers keep their order: "dropped" with 12, 3 and 40
  // gives "dropped 12 3 40".
  std::string out(kind);
  ((out += ' ', AppendNumber(out, numbers)), ...);
  return out + '\n';
}

}  // namespace

std::string ProcessLine(const ProcessStart& start) {
  return NumbersLine("process", start.process, start.wall_ns, start.clock_ns);
}

std::string LibraryText(const LibraryLine& library) {
  std::string out = library.found ? "library " : "nolibrary ";
  AppendNumber(out, library.process);
  std::string text = library.text;
  // A line break inside the text would end the line early for TraceReader::Feed, so it becomes a
  // space. Other spaces stay, as ParseLine takes everything after the process as text; an empty
  // text gives a line it refuses.
  for (char& c : text) {
    if (c == '\n' || c == '\r') {
      c = ' ';
    }
  }
  return out + ' ' + text + '\n';
}

std::string DroppedLine(const Dropped& dropped) {
  return NumbersLine("dropped", dropped.process, dropped.count, dropped.first_sequence);
}

void AppendCallLine(const Call& call, std::string& out) {
  out += "call ";
  AppendNumber(out, call.process);
  // The list needs one type, hence the cast; a sequence below 2^63 prints unchanged.
  for (const int64_t value :
       {static_cast<int64_t>(call.sequence), call.start_ns, call.duration_ns}) {
    out += ' ';
    AppendNumber(out, value);
  }
  out += ' ';
  AppendNumber(out, call.thread);
  out += ' ';
  AppendNumber(out, call.inside);
  out += ' ';
  out += NameOf(call.function);
  const bool ir = call.function == Function::kGetIrCode;
  if (ir) {
    for (const uint64_t address : call.addresses) {
      out += ' ';
      AppendHex(out, address);
    }
  }
  // CallOf looks for the equals sign right after the eight addresses, so ArgumentCount has to be 0
  // for GetIrCode.
  for (int i = 0; i < ArgumentCount(call.function); ++i) {
    out += ' ';
    AppendNumber(out, call.arguments[static_cast<size_t>(i)]);
  }
  out += " = ";
  if (AnswerOf(call.function) == Answer::kNothing) {
    out += '-';
  } else {
    AppendNumber(out, call.result);
  }
  if (ir) {
    AppendBytes(out, call.before);
    AppendBytes(out, call.after);
  }
  out += '\n';
}

std::string CallLine(const Call& call) {
  std::string out;
  AppendCallLine(call, out);
  return out;
}

Entry ParseLine(std::string_view line) {
  const std::string_view kind = line.substr(0, line.find(' '));
  if (kind == "library" || kind == "nolibrary") {
    // The text after the process may hold any spaces a path holds.
    const size_t process_end = line.find(' ', kind.size() + 1);
    // A bare "library" ends here too, since a find that starts past the end gives npos. For
    // "library 7 /a b.so" the process is 7 and the text "/a b.so".
    if (process_end == std::string_view::npos || process_end + 1 == line.size()) {
      throw std::invalid_argument("a library line without its text");
    }
    return LibraryLine{
        NumberOf<uint32_t>(line.substr(kind.size() + 1, process_end - kind.size() - 1), "process"),
        kind == "library", std::string(line.substr(process_end + 1))};
  }
  // Split only now, because Words would refuse a library path with two spaces in a row.
  const std::vector<std::string_view> words = Words(line);
  if (words.empty()) {
    throw std::invalid_argument("an empty line");
  }
  if (kind == "call") {
    return CallOf(words);
  }
  if (kind == "process") {
    ExpectWords(words, 4);
    return ProcessStart{NumberOf<uint32_t>(words[1], "process"), NonNegative(words[2], "wall time"),
                        NonNegative(words[3], "clock")};
  }
  if (kind == "dropped") {
    ExpectWords(words, 4);
    return Dropped{NumberOf<uint32_t>(words[1], "process"), NumberOf<uint64_t>(words[2], "count"),
                   NumberOf<uint64_t>(words[3], "sequence")};
  }
  throw std::invalid_argument("\"" + std::string(kind) + "\" is no kind of trace line");
}

}  // namespace trace
