# Checks that a Windows program imports only DLLs every Windows has, so it runs with nothing
# beside it: no MinGW runtime, no C++ library. Run as cmake -DOBJDUMP= -DPROGRAM= -P.
cmake_minimum_required(VERSION 3.25)

set(system_dlls KERNEL32.dll USER32.dll GDI32.dll COMCTL32.dll msvcrt.dll ADVAPI32.dll
    SHELL32.dll UxTheme.dll)
string(TOLOWER "${system_dlls}" system_dlls)

execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
list(TRANSFORM imports REPLACE "^DLL Name: " "")
message(STATUS "${PROGRAM} imports: ${imports}")
if(NOT imports)
  message(FATAL_ERROR "no import table read from ${PROGRAM}")
endif()

set(foreign "")
foreach(dll IN LISTS imports)
  string(TOLOWER "${dll}" name)
  if(NOT name IN_LIST system_dlls)
    list(APPEND foreign "${dll}")
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "imports DLLs that are not part of Windows: ${foreign}")
endif()
