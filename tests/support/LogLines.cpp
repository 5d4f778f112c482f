/*
 * Builds the expected log texts by setting numbers, padded by ThreeDigits, into fixed Russian
 * phrases, which have to match the panel's output down to the spaces. Joined chains such groups in
 * the order given.
 */
#include "support/LogLines.h"

#include <cstdio>

namespace test_support {
namespace {

// Pads but never cuts: 7 gives 007 and 1234 stays 1234. A sign takes one of the three places, so
// -5 gives -05.
std::string ThreeDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%03d", value);
  return text;
}

}  // namespace

std::string CountLine(int count) { return "Каналов у нас - > " + ThreeDigits(count); }

std::string ChannelLine(int channel) {
  return "Работаем мы с каналом номер - > " + ThreeDigits(channel);
}

std::string LevelLine(int channel, int level) {
  return "Мы присваиваем каналу номер " + ThreeDigits(channel) + " значение - > " +
         ThreeDigits(level);
}

std::string AllChannelsLevelLine(int level) {
  return "Мы присваиваем Всем каналам значение - > " + ThreeDigits(level);
}

std::string MaxChannelsLine(const std::string& shown) {
  return "Железо умеет " + shown + " каналов";
}

// The empty string at the end is a line of its own; without it, later lines in a joined log would
// be off by one.
Lines IrPacketLines(const std::string& decimal, const std::string& hex) {
  return {"GetIrCode на таймере вернула истину", "Мы получили IR посылку = " + decimal + ";",
          "И эта же посылка, но в Hex виде = " + hex, ""};
}

Lines Joined(std::initializer_list<Lines> groups) {
  Lines lines;
  for (const Lines& group : groups) {
    lines.insert(lines.end(), group.begin(), group.end());
  }
  return lines;
}

}  // namespace test_support
