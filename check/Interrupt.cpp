/*
 * The handler does no more than set a flag of the type it may write; Interrupted() polls it.
 */
#include "check/Interrupt.h"

#include <csignal>

namespace check {
namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void NoteInterrupt(int) { interrupted = 1; }

}  // namespace

void CatchInterrupt() {
  std::signal(SIGINT, NoteInterrupt);
  std::signal(SIGTERM, NoteInterrupt);
}

bool Interrupted() { return interrupted != 0; }

}  // namespace check
