# Checks the zip a person is handed: device-panel.exe, device-check.exe and their note, and
# programs that import only DLLs every Windows has, so each runs with nothing beside it: no MinGW
# runtime, no C++ library. Run as cmake -DOBJDUMP= -DZIP= -DSCRATCH= -P.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${SCRATCH}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot unpack ${ZIP}")
endif()
file(GLOB unpacked RELATIVE ${SCRATCH} ${SCRATCH}/*)
list(SORT unpacked)
if(NOT unpacked STREQUAL "README.txt;device-check.exe;device-panel.exe")
  message(FATAL_ERROR
          "${ZIP} holds ${unpacked}, not README.txt, device-check.exe and device-panel.exe")
endif()

set(system_dlls KERNEL32.dll USER32.dll GDI32.dll COMCTL32.dll msvcrt.dll ADVAPI32.dll
    SHELL32.dll UxTheme.dll bcrypt.dll VERSION.dll)
string(TOLOWER "${system_dlls}" system_dlls)
foreach(program IN ITEMS device-panel.exe device-check.exe)
  execute_process(COMMAND ${OBJDUMP} -p ${SCRATCH}/${program} OUTPUT_VARIABLE dump
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${OBJDUMP} -p ${program} failed")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  list(TRANSFORM imports REPLACE "^DLL Name: " "")
  message(STATUS "${program} imports: ${imports}")
  if(NOT imports)
    message(FATAL_ERROR "no import table read from ${program}")
  endif()
  set(foreign "")
  foreach(dll IN LISTS imports)
    string(TOLOWER "${dll}" name)
    if(NOT name IN_LIST system_dlls)
      list(APPEND foreign "${dll}")
    endif()
  endforeach()
  if(foreign)
    message(FATAL_ERROR "${program} imports DLLs that are not part of Windows: ${foreign}")
  endif()
endforeach()
