#include "panel/Unit1.h"

#include <string>

#include "format/IntToBase.h"

namespace panel {
namespace {

// Pads to three digits, so 7 reads "007". A longer number would lose its leading digits, but
// channels up to 512 and levels up to 255 fit.
std::string N3(int32_t value) { return IntToBaseFixed(value, 10, 3); }

}  // namespace

TForm1::TForm1(ControlsByName& window, device::Device& device) : window_(window), device_(device) {
  Button1.OnClick = [this] { Button1Click(); };
  Button4.OnClick = [this] { Button4Click(); };
  Button2.OnClick = [this] { Button2Click(); };
  TrackBar1.OnChange = [this] { Button2Click(); };
  Button3.OnClick = [this] { Button3Click(); };
  TrackBar2.OnChange = [this] { SendChannelLevel(); };
  TrackBar3.OnChange = [this] { SendChannelLevel(); };
  Button6.OnClick = [this] { Button6Click(); };
  Button7.OnClick = [this] { Button7Click(); };
  Button8.OnClick = [this] { Button8Click(); };
  Button9.OnClick = [this] { Button9Click(); };
  Timer1.OnTimer = [this] { Timer1Timer(); };
  Button5.OnClick = [this] { Button5Click(); };
  Form1.OnClose = [this] { FormClose(); };
}

void TForm1::Button1Click() {
  device_.StartDevice();
  TrackBar1.SetEnabled(true);
  Button1.SetEnabled(false);
  Button2.SetEnabled(true);
  Button4.SetEnabled(true);
  Memo1.AppendLine("Теперь задайте количество каналов кнопкой   -  ChannelCount");
  Memo1.AppendLine("Таймер опроса ИК активируется после ее нажатия");
}

// The timer is turned off here too, so no tick polls a stopped device; it runs again only after a
// new channel count is set.
void TForm1::Button4Click() {
  device_.StopDevice();
  TrackBar1.SetEnabled(false);
  TrackBar2.SetEnabled(false);
  TrackBar3.SetEnabled(false);
  Button1.SetEnabled(true);
  Button2.SetEnabled(false);
  Button3.SetEnabled(false);
  Button4.SetEnabled(false);
  Button6.SetEnabled(false);
  Button7.SetEnabled(false);
  Button8.SetEnabled(false);
  Button9.SetEnabled(false);
  Timer1.SetEnabled(false);
}

void TForm1::Button2Click() {
  TrackBar2.SetEnabled(true);
  TrackBar3.SetEnabled(true);
  Button3.SetEnabled(true);
  Button6.SetEnabled(true);
  Button7.SetEnabled(true);
  Button8.SetEnabled(true);
  Button9.SetEnabled(true);
  const int count = TrackBar1.Position();
  // The position is moved before the range shrinks so that the change goes through Button3Click.
  // With channel 12 selected and a new count of 8, SetData goes out for channel 8 first, then
  // SetChannelCount(8).
  if (count < TrackBar2.Position()) {
    TrackBar2.SetPosition(count);  // raises the Data action for the clamped channel
  }
  TrackBar2.SetMax(count);
  const std::string text = "Каналов у нас - > " + N3(count);
  Label1.SetCaption(text);
  Memo1.AppendLine(text);
  device_.SetChannelCount(count);
  // Runs on every slider movement; since a running timer keeps its period, a long drag does not
  // hold back the polling.
  Timer1.SetEnabled(true);
}

void TForm1::Button3Click() { SendChannelLevel(); }

void TForm1::SendChannelLevel() {
  const int channel = TrackBar2.Position();
  const std::string channel_text = "Работаем мы с каналом номер - > " + N3(channel);
  Label2.SetCaption(channel_text);
  Memo1.AppendLine(channel_text);
  const int level = TrackBar3.Position();
  const std::string level_text =
      "Мы присваиваем каналу номер " + N3(channel) + " значение - > " + N3(level);
  Label3.SetCaption(level_text);
  Memo1.AppendLine(level_text);
  device_.SetData(channel, level);
}

// The device is not stopped here: closing raises OnClose, and FormClose does it, as for any other
// way of closing the window.
void TForm1::Button5Click() { Form1.Close(); }

void TForm1::Button6Click() {
  Memo1.AppendLine(device_.Connected() ? "Сервер на связи..." : "Сервера нет!!!");
}

// The channel slider keeps its position, so the next Button3Click addresses that single channel
// again and restores its number in Label2.
void TForm1::Button7Click() {
  Label2.SetCaption("Работаем мы с каналом номер - > Все");
  const int level = TrackBar3.Position();
  const std::string text = "Мы присваиваем Всем каналам значение - > " + N3(level);
  Label3.SetCaption(text);
  Memo1.AppendLine(text);
  device_.SetAllData(level);
}

void TForm1::Button8Click() {
  Memo1.AppendLine(device_.EnterBootBlock() ? "Команда на сервер отправлена успешно..."
                                            : "Сервера нет!!!");
}

void TForm1::Button9Click() {
  Memo1.AppendLine("Железо умеет " + N3(device_.GetMaxChanel()) + " каналов");
}

// Takes at most one packet per tick and logs nothing when there is none.
void TForm1::Timer1Timer() {
  device::IrPacket bytes{};
  if (!device_.GetIrCode(bytes)) {
    return;
  }
  std::string decimal = "Мы получили IR посылку = ";
  std::string hex = "И эта же посылка, но в Hex виде = ";
  for (size_t i = 0; i < bytes.size(); ++i) {
    decimal += std::to_string(bytes[i]) + (i + 1 < bytes.size() ? "," : ";");
    // Width 2 drops the zero that IntToBase puts before a letter, so each byte takes exactly two
    // characters: 255 adds "FF", 10 adds "0A".
    hex += IntToBaseFixed(bytes[i], 16, 2);
  }
  Memo1.AppendLine("GetIrCode на таймере вернула истину");
  Memo1.AppendLine(decimal);
  Memo1.AppendLine(hex);
  Memo1.AppendLine("");
}

// May follow an earlier Stop; the device contract allows stopping repeatedly or without a start.
void TForm1::FormClose() { device_.StopDevice(); }

}  // namespace panel
