// compare over pairs of small reports, each differing from a held one in one way, and over
// files that are no report.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "check/Commands.h"
#include "check/ReportComparison.h"
#include "support/CaseNames.h"

namespace {

using test_support::PrintTo;

// One entry of a report's "checks" list. Name and function together identify a check, so two
// "time" entries can stand side by side for SetData and StopDevice. A null function is written as
// JSON null, and the comparison's lines show it as "-".
struct LineOfReport {
  const char* name;
  const char* function;  // nullptr for a check of no one function
  const char* result;
  std::string detail;
};

// Only the median varies; the 99th percentile and the largest time are the same in every report,
// so a time case can differ in nothing but its median. The median comes in as text so that a case
// can also pass "<0.001 ms", which is no plain number.
std::string TimeDetail(const char* median) {
  return std::string("300 calls: median ") + median + ", 99th percentile 0.050 ms, largest 0.1 ms";
}

// The default export list. The ExportGone and ExportAdded cases pass the same names without
// GetIrCode on one side, which must give exactly one line.
const std::vector<std::string> kAllNine{"StartDevice",    "StopDevice",   "SetChannelCount",
                                        "SetData",        "SetAllData",   "Connected",
                                        "EnterBootBlock", "GetMaxChanel", "GetIrCode"};

// A report as --json writes it, with the fields compare reads.
std::string ReportText(const std::vector<LineOfReport>& lines,
                       const std::vector<std::string>& exports = kAllNine) {
  nlohmann::json checks = nlohmann::json::array();
  for (const LineOfReport& line : lines) {
    // The function is wrapped in nlohmann::json so that the other branch becomes a JSON null.
    // Without the wrapping both branches would be a const char*, and a null pointer would be read
    // as a string.
    checks.push_back({{"name", line.name},
                      {"function", line.function ? nlohmann::json(line.function) : nullptr},
                      {"result", line.result},
                      {"cause", nullptr},
                      {"detail", line.detail}});
  }
  // The overall result says "held" even when a check in the list is broken. The cases that expect
  // a worse report therefore show that the comparison goes by the single checks and the exports.
  return nlohmann::json{{"library", {{"path", "/lib/libZ7315d.so"}}},
                        {"checks", checks},
                        {"result", "held"},
                        {"exports", exports}}
      .dump();
}

// The order matters: cases pick entries by index, as in kHeld[2], and JSON pointers such as
// /checks/1 mean the Connected entry. The two medians lie far apart on purpose, so that 0.010 ms
// can grow many times over within a millisecond, while 10.0 ms can grow by several milliseconds
// without doubling.
const std::vector<LineOfReport> kHeld{{"names", nullptr, "held", "all nine"},
                                      {"truth", "Connected", "held", "raw byte 0x01, true"},
                                      {"time", "SetData", "held", TimeDetail("0.010 ms")},
                                      {"time", "StopDevice", "held", TimeDetail("10.0 ms")}};

// Replaces the entry with the same name and function and keeps its place in the list. A changed
// entry that matches nothing leaves the held report as it was, so a mistyped name would make a
// case compare two equal reports.
std::vector<LineOfReport> HeldWith(const LineOfReport& changed) {
  std::vector<LineOfReport> lines = kHeld;
  for (LineOfReport& line : lines) {
    // The names are compared as strings, since comparing two const char* would compare addresses.
    // A null function is turned into "" first, because a std::string must not be built from a null
    // pointer.
    if (std::string(line.name) == changed.name && std::string(line.function ? line.function : "") ==
                                                      (changed.function ? changed.function : "")) {
      line = changed;
    }
  }
  return lines;
}

// The lines are the whole expected output, so an empty list means that nothing may be reported.
// The worse flag is given separately because a line alone doesn't make a report worse: an added
// export or a slower median is told without setting it.
struct PairCase {
  const char* name;
  std::string older;
  std::string newer;
  bool worse;
  std::vector<std::string> lines;
};

class ReportComparisonTest : public testing::TestWithParam<PairCase> {};

TEST_P(ReportComparisonTest, SaysWhatChangedAndWhetherItGotWorse) {
  // The file names are only labels here, as both reports are passed as text.
  const check::Comparison comparison =
      check::CompareReports(check::ReadReport(GetParam().older, "OLD.json"),
                            check::ReadReport(GetParam().newer, "NEW.json"));
  EXPECT_EQ(comparison.worse, GetParam().worse);
  EXPECT_EQ(comparison.lines, GetParam().lines);
}

// A time line needs both a factor of two and a difference of a millisecond. From 0.010 to 0.900 ms
// is ninety times as long but only 0.89 ms more, so nothing is said; from 10.0 to 15.0 ms is 5 ms
// more but only one and a half times as long, so again nothing. From 0.010 to 5.00 ms passes both.
// A check that is gone makes the report worse if it had held, but not if it was broken.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ReportComparisonTest,
    testing::Values(
        PairCase{"Identical", ReportText(kHeld), ReportText(kHeld), false, {}},
        PairCase{"VerdictGotWorse",
                 ReportText(kHeld),
                 ReportText(HeldWith({"truth", "Connected", "broken", "raw byte 0x00, false"})),
                 true,
                 {"worse    truth  Connected  held -> broken: raw byte 0x00, false"}},
        PairCase{"HeldToWarningIsWorse",
                 ReportText(kHeld),
                 ReportText(HeldWith({"truth", "Connected", "warning", "raw byte 0x80, true"})),
                 true,
                 {"worse    truth  Connected  held -> warning: raw byte 0x80, true"}},
        PairCase{"VerdictGotBetter",
                 ReportText(HeldWith({"truth", "Connected", "broken", "raw byte 0x00, false"})),
                 ReportText(kHeld),
                 false,
                 {"better   truth  Connected  broken -> held: raw byte 0x01, true"}},
        PairCase{"WarningToSkippedIsNeither",
                 ReportText(HeldWith({"truth", "Connected", "warning", "raw byte 0x80, true"})),
                 ReportText(HeldWith({"truth", "Connected", "skipped", "needs Connected"})),
                 false,
                 {"changed  truth  Connected  warning -> skipped: needs Connected"}},
        PairCase{"ExportGone",
                 ReportText(kHeld),
                 ReportText(kHeld, {"StartDevice", "StopDevice", "SetChannelCount", "SetData",
                                    "SetAllData", "Connected", "EnterBootBlock", "GetMaxChanel"}),
                 true,
                 {"export   GetIrCode gone"}},
        PairCase{"ExportAdded",
                 ReportText(kHeld, {"StartDevice", "StopDevice", "SetChannelCount", "SetData",
                                    "SetAllData", "Connected", "EnterBootBlock", "GetMaxChanel"}),
                 ReportText(kHeld),
                 false,
                 {"export   GetIrCode added"}},
        PairCase{"ExportsOfAnUnreadableLibraryAreNotKnown",
                 ReportText(kHeld),
                 [] {
                   // ReportText can only write a list of names, so the null is put in afterwards.
                   // A null list is a valid report with unknown exports, and must not be told as
                   // nine exports gone; a report with no "exports" field at all is refused, as the
                   // NoExports case shows.
                   nlohmann::json report = nlohmann::json::parse(ReportText(kHeld));
                   report["exports"] = nullptr;
                   return report.dump();
                 }(),
                 false,
                 {"exports  not known in the new report: its library could not be loaded or its "
                  "export table read"}},
        PairCase{"TimeBeyondNoise",
                 ReportText(kHeld),
                 ReportText(HeldWith({"time", "SetData", "held", TimeDetail("5.00 ms")})),
                 false,
                 {"time     SetData  median 0.010 ms -> 5.00 ms, slower beyond noise"}},
        PairCase{"TimeFasterBeyondNoise",
                 ReportText(kHeld),
                 ReportText(HeldWith({"time", "StopDevice", "held", TimeDetail("<0.001 ms")})),
                 false,
                 {"time     StopDevice  median 10.0 ms -> <0.001 ms, faster beyond noise"}},
        PairCase{"TimeTwiceButWithinAMillisecond",
                 ReportText(kHeld),
                 ReportText(HeldWith({"time", "SetData", "held", TimeDetail("0.900 ms")})),
                 false,
                 {}},
        PairCase{"TimeAMillisecondMoreButNotTwice",
                 ReportText(kHeld),
                 ReportText(HeldWith({"time", "StopDevice", "held", TimeDetail("15.0 ms")})),
                 false,
                 {}},
        PairCase{"CheckGoneThatHeld",
                 ReportText(kHeld),
                 ReportText({kHeld[0], kHeld[2], kHeld[3]}),
                 true,
                 {"gone     truth  Connected  was held"}},
        PairCase{"CheckGoneThatWasBroken",
                 ReportText({kHeld[0], {"unload", nullptr, "broken", "signal 6"}}),
                 ReportText({kHeld[0]}),
                 false,
                 {"gone     unload  -  was broken"}},
        PairCase{"NewCheckBroken",
                 ReportText({kHeld[0]}),
                 ReportText({kHeld[0], {"unload", nullptr, "broken", "signal 6"}}),
                 true,
                 {"new      unload  -  broken: signal 6"}}),
    test_support::ByCaseName{});

// The error is the full message, compared for equality, so any change to the wording in ReadReport
// has to be made here too.
struct MalformedCase {
  const char* name;
  std::string text;
  const char* error;
};

class MalformedReportTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedReportTest, IsRefusedNamingWhatIsWrong) {
  // Only a UsageError counts as a refusal. If ReadReport returns, ADD_FAILURE fails the test; an
  // exception of another type leaves the test body, and GoogleTest reports it as a failure.
  try {
    check::ReadReport(GetParam().text, "NEW.json");
    ADD_FAILURE() << "read as a report";
  } catch (const check::UsageError& error) {
    EXPECT_EQ(error.what(), std::string(GetParam().error));
  }
}

// The held report with one field set to another value, or left out when value is discarded.
std::string HeldWithField(const nlohmann::json::json_pointer& field, const nlohmann::json& value) {
  nlohmann::json report = nlohmann::json::parse(ReportText(kHeld));
  if (value.is_discarded()) {
    // The field is erased from its parent by its last token: /checks/1/result removes "result"
    // from the object at /checks/1. This works for members of objects only, since erasing by a
    // string key throws on an array.
    report[field.parent_pointer()].erase(field.back());
  } else {
    // Pointer indices count from 0 while the messages count checks from 1, so setting /checks/1 to
    // 7 is reported as check 2.
    report[field] = value;
  }
  return report.dump();
}

// Discarded is a state that no JSON text can express, so it can't be mistaken for a value that a
// case wants to write, null included.
const nlohmann::json kLeftOut = nlohmann::json(nlohmann::json::value_t::discarded);

// The library writes object keys in sorted order, so the first 40 characters of the held report
// end inside the detail "all nine", after "all n"; the parser then fails at byte 41, just past the
// end. For the empty text that is byte 1. CheckTwice overwrites the last of the four checks with a
// copy of the second, so that truth for Connected is there twice while the number of checks stays
// the same.
INSTANTIATE_TEST_SUITE_P(
    Files, MalformedReportTest,
    testing::Values(
        MalformedCase{"Empty", "", "NEW.json: not JSON (at byte 1)"},
        MalformedCase{"Truncated", ReportText(kHeld).substr(0, 40),
                      "NEW.json: not JSON (at byte 41)"},
        MalformedCase{"NotAnObject", "[1, 2]",
                      "NEW.json: not a device-check report: not a JSON object"},
        MalformedCase{"NoChecks", HeldWithField("/checks"_json_pointer, kLeftOut),
                      "NEW.json: not a device-check report: the report has no \"checks\""},
        MalformedCase{"ChecksNotAList", HeldWithField("/checks"_json_pointer, "all held"),
                      "NEW.json: not a device-check report: its \"checks\" is not a list"},
        MalformedCase{"CheckNotAnObject", HeldWithField("/checks/1"_json_pointer, 7),
                      "NEW.json: not a device-check report: check 2 is not an object"},
        MalformedCase{"CheckWithoutResult",
                      HeldWithField("/checks/1/result"_json_pointer, kLeftOut),
                      "NEW.json: not a device-check report: check 2 has no \"result\""},
        MalformedCase{"UnknownResult", HeldWithField("/checks/0/result"_json_pointer, "fine"),
                      "NEW.json: not a device-check report: check 1's result \"fine\" is none of "
                      "held, warning, skipped and broken"},
        MalformedCase{"NameNotAString", HeldWithField("/checks/0/name"_json_pointer, 3),
                      "NEW.json: not a device-check report: check 1's \"name\" is not a string"},
        MalformedCase{"NoExports", HeldWithField("/exports"_json_pointer, kLeftOut),
                      "NEW.json: not a device-check report: the report has no \"exports\""},
        MalformedCase{
            "ExportsNotNames", HeldWithField("/exports/2"_json_pointer, 5),
            "NEW.json: not a device-check report: its \"exports\" is not a list of names"},
        MalformedCase{"LibraryWithoutPath", HeldWithField("/library/path"_json_pointer, kLeftOut),
                      "NEW.json: not a device-check report: its library has no \"path\""},
        MalformedCase{"CheckTwice",
                      HeldWithField("/checks/3"_json_pointer,
                                    nlohmann::json::parse(ReportText(kHeld))["checks"][1]),
                      "NEW.json: not a device-check report: a check is there twice under one name "
                      "and function"}),
    test_support::ByCaseName{});

}  // namespace
