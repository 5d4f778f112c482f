// The groups of checks window_test runs, one a run, each named by its argument.
#pragma once

#include "tests/windows/Checks.h"

void CheckSession(Checks& checks);      // session: the Qt window's session, call for call
void CheckTrackBar(Checks& checks);     // slider: the track bar's notifications, input by input
void CheckLog(Checks& checks);          // log: where lines go, however the user left the log
void CheckLayout(Checks& checks);       // layout: places, captions, fonts, tab order, redrawing
void CheckLayoutAt144(Checks& checks);  // dpi144: the same design in proportion at 144 dpi
void CheckProgram(Checks& checks);      // program: device-panel.exe's start, end and failures
void CheckFaults(Checks& checks);       // faults: a form that cannot start, foreign windows
void CheckDesign(Checks& checks);       // design: every control as the design has it
void CheckStandIn(Checks& checks);      // stand-in: the stand-in DLL against device-server.exe
void CheckTrace(Checks& checks);        // trace: the window under the trace DLL, installed
