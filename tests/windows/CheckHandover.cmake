# Checks the zip a person is handed: the PROGRAMS, by their paths in it (stand-in/ for the
# stand-in's, trace/ for the trace's), the OTHER_FILES, and their note, nothing else; and programs that import only DLLs every Windows
# has, so each runs with nothing beside it: no MinGW runtime, no C++ library.
# Run as cmake -DOBJDUMP= -DZIP= -DSCRATCH= -DPROGRAMS=a.exe;sub/b.dll -DOTHER_FILES=sub/c -P.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/PeDump.cmake)

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${SCRATCH}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot unpack ${ZIP}")
endif()
file(GLOB_RECURSE unpacked RELATIVE ${SCRATCH} ${SCRATCH}/*)
list(SORT unpacked)
set(expected README.txt ${PROGRAMS} ${OTHER_FILES})
list(SORT expected)
if(NOT unpacked STREQUAL expected)
  message(FATAL_ERROR "${ZIP} holds ${unpacked}, not ${expected}")
endif()

set(system_dlls KERNEL32.dll USER32.dll GDI32.dll COMCTL32.dll msvcrt.dll ADVAPI32.dll
    SHELL32.dll UxTheme.dll bcrypt.dll VERSION.dll)
string(TOLOWER "${system_dlls}" system_dlls)
foreach(program IN LISTS PROGRAMS)
  pe_dump(${OBJDUMP} ${SCRATCH}/${program} dump)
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
