// Where the trace library finds the real one, shared by the library and `install`.
#pragma once

namespace trace {

// Beside the trace library: a file whose first line names the real library, a relative path
// taken from that folder.
inline constexpr const char* kRealLibraryNameFile = "Z7315d-real-library";
// What `install` renames the real library in a program's folder to.
#ifdef _WIN32
inline constexpr const char* kRenamedRealLibrary = "Z7315d-real.dll";
#else
inline constexpr const char* kRenamedRealLibrary = "libZ7315d-real.so";
#endif

}  // namespace trace
