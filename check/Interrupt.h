// Ctrl+C (or a request to end) noted instead of ending the program, so that `ir` can end its
// child and exit with status 0.
#pragma once

namespace check {

void CatchInterrupt();
bool Interrupted();

}  // namespace check
