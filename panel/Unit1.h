// The panel's logic: one handler per action, working only through the window's controls and
// the device. The controls are the whole state; nothing else is kept between events.
#pragma once

#include "device/Device.h"
#include "panel/Controls.h"

namespace panel {

// The controls of the main window that the handlers use, by their design names: the one list of
// them. A window fills it in; TForm1 holds it as its own members.
struct Form1Controls {
  TForm& Form1;
  TButton& Button1;
  TButton& Button2;
  TButton& Button3;
  TButton& Button4;
  TButton& Button5;
  TButton& Button6;
  TButton& Button7;
  TButton& Button8;
  TButton& Button9;
  TTrackBar& TrackBar1;
  TTrackBar& TrackBar2;
  TTrackBar& TrackBar3;
  TLabel& Label1;
  TLabel& Label2;
  TLabel& Label3;
  TMemo& Memo1;
  TTimer& Timer1;
};

class TForm1 : public Form1Controls {
 public:
  // Ties every control's events to its handler. The controls must be in their design state
  // and must outlive this object; nothing is called on the device here.
  TForm1(const Form1Controls& controls, device::Device& device);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  void Button1Click();  // Start
  void Button2Click();  // ChannelCount
  void Button3Click();  // Data
  void Button4Click();  // Stop
  void Button5Click();  // Exit
  void Button6Click();  // Connected
  void Button7Click();  // SetAllData
  void Button8Click();  // EnterBootBlock
  void Button9Click();  // GetMaxChanel
  void Timer1Timer();   // IR monitor tick
  void FormClose();     // window closing

 private:
  device::Device& device_;
};

}  // namespace panel
