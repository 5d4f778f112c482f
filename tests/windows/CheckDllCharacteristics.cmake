# Checks that each Windows program keeps the exploit mitigations Windows applies only when the
# program asks: DEP (NX_COMPAT), ASLR (DYNAMIC_BASE, with the base relocations that let the loader
# move it) and, on 64-bit, high-entropy ASLR (HIGH_ENTROPY_VA). A linker option or an old linker
# that drops one would still build a program that runs. Run as
# cmake -DOBJDUMP= -DFOLDER= -DPROGRAMS=a.exe;b.exe -DREQUIRED=NX_COMPAT;... -P.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/PeDump.cmake)

if(NOT PROGRAMS OR NOT REQUIRED)
  message(FATAL_ERROR "give PROGRAMS and REQUIRED")
endif()
set(wrong "")
foreach(program IN LISTS PROGRAMS)
  pe_dump(${OBJDUMP} ${FOLDER}/${program} dump)
  # The value's line, then a line for each flag set in it.
  string(REGEX MATCH "DllCharacteristics[\t ]+[0-9a-fA-F]+\n(([\t ]+[A-Z_]+\n)*)" block "${dump}")
  string(REGEX MATCHALL "[A-Z_]+" flags "${CMAKE_MATCH_1}")
  message(STATUS "${program}: DllCharacteristics ${flags}")
  foreach(flag IN LISTS REQUIRED)
    if(NOT flag IN_LIST flags)
      list(APPEND wrong "${program} lacks ${flag}")
    endif()
  endforeach()
  string(REGEX MATCH "Entry 5 [0-9a-fA-F]+ ([0-9a-fA-F]+) Base Relocation Directory" relocations
         "${dump}")
  if(NOT relocations OR CMAKE_MATCH_1 MATCHES "^0+$")
    list(APPEND wrong "${program} has no base relocations, so the loader cannot move it")
  endif()
endforeach()
if(wrong)
  message(FATAL_ERROR "${wrong}")
endif()
