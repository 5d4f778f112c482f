// What device-trace live needs of the console it redraws, defined in linux/ and windows/.
#pragma once

namespace trace::console {

// Whether standard output is a console that takes the escapes that clear and redraw it; on
// Windows it is set to take them.
bool IsRedrawable();
// Its height in lines, 24 when it cannot tell.
int Rows();
void Pause(int milliseconds);

}  // namespace trace::console
