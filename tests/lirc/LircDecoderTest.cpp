// lircd's lines as the decoder takes them: which become packets, in what pieces they may come,
// and what is skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/LircDecoder.h"
#include "support/CaseNames.h"

namespace {

using test_support::PrintTo;

using server::IrPacket;
using server::LircDecoder;

// The same packet as the text 00010a0f107fc8ff in the lines below, two digits to a byte.
constexpr IrPacket kPanelPacket = {0x00, 0x01, 0x0a, 0x0f, 0x10, 0x7f, 0xc8, 0xff};

// Returns only the packets completed by these bytes. The decoder keeps an unfinished line or an
// open block from one call to the next.
std::vector<IrPacket> Decode(LircDecoder& decoder, const std::string& bytes) {
  std::vector<IrPacket> packets;
  decoder.Take(bytes, packets);
  return packets;
}

struct Line {
  const char* name;
  // Without the line end, which the test adds.
  std::string text;
};

class LircLineOfAnotherShapeTest : public testing::TestWithParam<Line> {};

TEST_P(LircLineOfAnotherShapeTest, IsSkippedAndCounted) {
  // Repeats are switched on, so an empty result cannot come from a repeat being left out.
  LircDecoder decoder(true, nullptr);
  EXPECT_TRUE(Decode(decoder, GetParam().text + "\n").empty());
  EXPECT_EQ(decoder.lines_skipped(), 1u);
  EXPECT_EQ(decoder.codes_received(), 0u);
  // A skipped line must leave nothing behind that spoils the next one.
  EXPECT_EQ(Decode(decoder, "00010a0f107fc8ff 00 KEY_OK panel\n"),
            std::vector<IrPacket>{kPanelPacket})
      << "the line after it";
}

// Each case departs from a good line in one respect. HexPrefix and NulInCode still have sixteen
// characters in the code field, so a length check alone would accept them. The text with the NUL
// needs its length of 32 given, or it would end at the NUL, and its literal is split because \0
// followed by 07 would be read as one octal escape.
INSTANTIATE_TEST_SUITE_P(
    Lines, LircLineOfAnotherShapeTest,
    testing::Values(Line{"Empty", ""}, Line{"FifteenDigits", "00010a0f107fc8f 00 KEY_OK panel"},
                    Line{"SeventeenDigits", "00010a0f107fc8ff0 00 KEY_OK panel"},
                    Line{"NotHex", "00010a0f107fc8fg 00 KEY_OK panel"},
                    Line{"HexPrefix", "0x010a0f107fc8ff 00 KEY_OK panel"},
                    Line{"RepeatNotHex", "00010a0f107fc8ff zz KEY_OK panel"},
                    Line{"RepeatSigned", "00010a0f107fc8ff -1 KEY_OK panel"},
                    Line{"NoRemote", "00010a0f107fc8ff 00 KEY_OK"},
                    Line{"FifthField", "00010a0f107fc8ff 00 KEY_OK panel more"},
                    Line{"TwoSpaces", "00010a0f107fc8ff  00 KEY_OK panel"},
                    Line{"LeadingSpace", " 00010a0f107fc8ff 00 KEY_OK panel"},
                    Line{"TrailingSpace", "00010a0f107fc8ff 00 KEY_OK panel "},
                    Line{"TabsForSpaces", "00010a0f107fc8ff\t00\tKEY_OK\tpanel"},
                    Line{"NulInCode", std::string("00010a0f\0"
                                                  "07fc8ff 00 KEY_OK panel",
                                                  32)},
                    Line{"LoneEnd", "END"}),
    test_support::ByCaseName());

TEST(LircDecoderTest, CodeFillsThePacketByteOneFirstInEitherCase) {
  LircDecoder decoder(false, nullptr);
  // Digits are taken in pairs from the left, so DeadBeef fills the first four bytes with de, ad,
  // be, ef. The name of the remote does not matter.
  EXPECT_EQ(Decode(decoder,
                   "00010A0F107FC8FF 00 KEY_OK panel\n"
                   "00010a0f107fc8ff 00 KEY_OK panel\n"
                   "DeadBeef0123abCD 00 KEY_1 another_remote\n"),
            (std::vector<IrPacket>{
                kPanelPacket, kPanelPacket, {0xde, 0xad, 0xbe, 0xef, 0x01, 0x23, 0xab, 0xcd}}));
  EXPECT_EQ(decoder.codes_received(), 3u);
  EXPECT_EQ(decoder.lines_skipped(), 0u);
}

TEST(LircDecoderTest, RepeatsArePacketsOnlyWhenAsked) {
  // The second field is the repeat count in hexadecimal, as 1a0 shows; only 00 marks a new press.
  const std::string held =
      "0000000000000001 00 KEY_UP r\n"
      "0000000000000001 01 KEY_UP r\n"
      "0000000000000001 1a0 KEY_UP r\n"
      "0000000000000002 00 KEY_DOWN r\n";
  const IrPacket up = {0, 0, 0, 0, 0, 0, 0, 1};
  const IrPacket down = {0, 0, 0, 0, 0, 0, 0, 2};
  LircDecoder by_default(false, nullptr);
  EXPECT_EQ(Decode(by_default, held), (std::vector<IrPacket>{up, down}));
  LircDecoder with_repeats(true, nullptr);
  EXPECT_EQ(Decode(with_repeats, held), (std::vector<IrPacket>{up, up, up, down}));
  // A repeat that gives no packet is still a code received, not a line skipped: four codes, two
  // packets.
  EXPECT_EQ(by_default.codes_received(), 4u);
  EXPECT_EQ(by_default.lines_skipped(), 0u);
}

TEST(LircDecoderTest, LinesSplitAnywhereAcrossReadsGiveTheSamePackets) {
  const std::string stream =
      "00010a0f107fc8ff 00 KEY_OK panel\nBEGIN\nSIGHUP\nEND\nDeadBeef0123abCD 00 KEY_1 r\n";
  LircDecoder whole(false, nullptr);
  const std::vector<IrPacket> expected = Decode(whole, stream);
  // Makes sure that the reference itself holds packets, since two empty results would also compare
  // equal.
  ASSERT_EQ(expected.size(), 2u);
  // The piece sizes from 1 to 7 put the cuts at many different places, inside codes, at spaces and
  // next to line ends.
  for (size_t piece = 1; piece <= 7; ++piece) {
    LircDecoder decoder(false, nullptr);
    std::vector<IrPacket> packets;
    for (size_t at = 0; at < stream.size(); at += piece) {
      decoder.Take(stream.substr(at, piece), packets);
    }
    EXPECT_EQ(packets, expected) << "in pieces of " << piece;
    // The three are BEGIN, SIGHUP and END, each counted once however many pieces it came in.
    EXPECT_EQ(decoder.lines_skipped(), 3u) << "in pieces of " << piece;
  }
}

TEST(LircDecoderTest, BlocksAreSkippedWholeEvenWhereALineLooksLikeACode) {
  LircDecoder decoder(false, nullptr);
  EXPECT_TRUE(Decode(decoder,
                     "BEGIN\nLIST panel\nSUCCESS\nDATA\n1\n00010a0f107fc8ff 00 KEY_OK panel\nEND\n")
                  .empty());
  // All seven lines count, BEGIN and END included, and so does the one that has the shape of a
  // code.
  EXPECT_EQ(decoder.lines_skipped(), 7u);
  // END has closed the block, so the same line is now taken as a code.
  EXPECT_EQ(Decode(decoder, "00010a0f107fc8ff 00 KEY_OK panel\n").size(), 1u);
}

TEST(LircDecoderTest, OverLongLineIsSkippedWholeAndTheNextOneRead) {
  // One length is a single byte over the limit; the other spans many reads of 4096 bytes.
  for (const size_t length : {server::kLircLineLimit + 1, size_t{100'000}}) {
    LircDecoder decoder(false, nullptr);
    // The text in front is 27 characters long, so the line has exactly the wanted length. Its
    // shape is otherwise good, which leaves the length as the only reason to skip it.
    const std::string overlong = "00010a0f107fc8ff 00 KEY_OK " + std::string(length - 27, 'x');
    std::vector<IrPacket> packets;
    for (size_t at = 0; at < overlong.size(); at += 4096) {
      decoder.Take(overlong.substr(at, 4096), packets);
    }
    decoder.Take("\n00010a0f107fc8ff 00 KEY_OK panel\n", packets);
    EXPECT_EQ(packets, std::vector<IrPacket>{kPanelPacket}) << length << " bytes";
    // The line counts once, not once for each piece it arrived in.
    EXPECT_EQ(decoder.lines_skipped(), 1u) << length << " bytes";
  }
  LircDecoder decoder(false, nullptr);
  // Exactly at the limit, with the line end not counted, the line is still decoded.
  const std::string longest =
      "00010a0f107fc8ff 00 KEY_OK " + std::string(server::kLircLineLimit - 27, 'x');
  EXPECT_EQ(Decode(decoder, longest + "\n").size(), 1u) << "a line at the limit";
}

TEST(LircDecoderTest, RestartForgetsWhatTheLostConnectionCutOff) {
  LircDecoder decoder(false, nullptr);
  // Stops in the middle of a code and inside an open block, so there are two kinds of state to
  // forget.
  EXPECT_TRUE(Decode(decoder, "BEGIN\nSIGHUP\n00010a0f107f").empty());
  decoder.Restart();
  EXPECT_EQ(decoder.lines_skipped(), 3u) << "BEGIN, SIGHUP and the cut-off line";
  // Had the block stayed open, this line would be skipped with it; had the cut-off text been kept,
  // the code would have too many digits.
  EXPECT_EQ(Decode(decoder, "00010a0f107fc8ff 00 KEY_OK panel\n"),
            std::vector<IrPacket>{kPanelPacket});
}

}  // namespace
