// The panel's log lines and captions as the tests expect them, built from their numbers: a test
// says which line it means, and the Russian texts are written once.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace test_support {

using Lines = std::vector<std::string>;

// What Start adds to the log.
inline const Lines kStartLines = {"Теперь задайте количество каналов кнопкой   -  ChannelCount",
                                  "Таймер опроса ИК активируется после ее нажатия"};
// Connected's answers, and EnterBootBlock's.
inline const std::string kServerAnswersLine = "Сервер на связи...";
inline const std::string kNoServerLine = "Сервера нет!!!";
inline const std::string kCommandSentLine = "Команда на сервер отправлена успешно...";
// Label2 once SetAllData has set every channel.
inline const std::string kAllChannelsCaption = "Работаем мы с каналом номер - > Все";

// The numbers in these lines are three digits wide, as the panel writes them.
std::string CountLine(int count);
std::string ChannelLine(int channel);
std::string LevelLine(int channel, int level);
std::string AllChannelsLevelLine(int level);
// GetMaxChanel's line, with the three characters the panel shows for the answer.
std::string MaxChannelsLine(const std::string& shown);
// The four lines one IR packet adds, its bytes as the panel writes them in decimal and in hex.
Lines IrPacketLines(const std::string& decimal, const std::string& hex);

// The groups of lines one after another, as one expected log.
Lines Joined(std::initializer_list<Lines> groups);

}  // namespace test_support
