// The panel's logic: one handler per action, working only through the window's controls and
// the device. The controls are the whole state; nothing else is kept between events.
#pragma once

#include "device/Device.h"
#include "panel/Controls.h"

namespace panel {

class TForm1 {
 public:
  // Takes each control it works from the window by its design name and ties its events to its
  // handler. The controls must be in their design state and must outlive this object; nothing
  // is called on the device here. Throws std::runtime_error naming a control the window lacks.
  TForm1(ControlsByName& window, device::Device& device);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  void Button1Click();  // Start
  void Button2Click();  // ChannelCount
  void Button3Click();  // Data: SendChannelLevel
  void Button4Click();  // Stop
  void Button5Click();  // Exit
  void Button6Click();  // Connected
  void Button7Click();  // SetAllData
  void Button8Click();  // EnterBootBlock
  void Button9Click();  // GetMaxChanel
  void Timer1Timer();   // IR monitor tick
  void FormClose();     // window closing

  // The Data action, which the channel and level sliders run as they move: logs the channel
  // and the level and sends the level to that channel.
  void SendChannelLevel();

 private:
  // First, as the controls below are taken from it as they are declared.
  ControlsByName& window_;
  device::Device& device_;

 public:
  // The controls the handlers work, each named once, as the design names it.
  TForm& Form1 = window_.Form();
  TButton& Button1 = window_.Button("Button1");
  TButton& Button2 = window_.Button("Button2");
  TButton& Button3 = window_.Button("Button3");
  TButton& Button4 = window_.Button("Button4");
  TButton& Button5 = window_.Button("Button5");
  TButton& Button6 = window_.Button("Button6");
  TButton& Button7 = window_.Button("Button7");
  TButton& Button8 = window_.Button("Button8");
  TButton& Button9 = window_.Button("Button9");
  TTrackBar& TrackBar1 = window_.TrackBar("TrackBar1");
  TTrackBar& TrackBar2 = window_.TrackBar("TrackBar2");
  TTrackBar& TrackBar3 = window_.TrackBar("TrackBar3");
  TLabel& Label1 = window_.Label("Label1");
  TLabel& Label2 = window_.Label("Label2");
  TLabel& Label3 = window_.Label("Label3");
  TMemo& Memo1 = window_.Memo("Memo1");
  TTimer& Timer1 = window_.Timer("Timer1");
};

}  // namespace panel
