# Checks the export table of a test Z7315d.dll: every contract function by its plain name, none
# decorated (SetData@8), and none of ABSENT. Run as cmake -DOBJDUMP= -DLIBRARY= -DABSENT= -P.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/PeDump.cmake)

set(contract StartDevice StopDevice SetChannelCount SetData SetAllData Connected EnterBootBlock
    GetMaxChanel GetIrCode)

pe_dump(${OBJDUMP} ${LIBRARY} dump)
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)+" table "${dump}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${table}")
list(TRANSFORM entries REPLACE "^\\[ *[0-9]+\\] " "")
message(STATUS "${LIBRARY} exports: ${entries}")

set(wrong "")
foreach(name IN LISTS entries)
  if(name MATCHES "@")
    list(APPEND wrong "decorated ${name}")
  endif()
endforeach()
foreach(name IN LISTS contract)
  if(name IN_LIST ABSENT AND name IN_LIST entries)
    list(APPEND wrong "${name} should be absent")
  elseif(NOT name IN_LIST ABSENT AND NOT name IN_LIST entries)
    list(APPEND wrong "${name} missing")
  endif()
endforeach()
if(wrong)
  message(FATAL_ERROR "wrong export table: ${wrong}")
endif()
