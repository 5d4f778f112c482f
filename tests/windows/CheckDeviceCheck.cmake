# Runs device-check.exe under Wine against one test DLL and checks its JSON report: the library
# named as it is (path, size, SHA-256, version), also when it cannot be loaded, all 22 checks
# there, each finding the DLL's
# fault or habit plants with its cause, the call it was in and its evidence, every other check
# held with no cause (the calling convention skipped on 64-bit), the overall result and the exit
# status. With TEXT set, the printed report too must be finished: a crash or a hang in one check
# still leaves every line and the closing result. With HELPER set, no process of that file name
# may still run once device-check has ended.
# Run as cmake -DWINE_RUN= -DPROGRAM= -DLIBRARY= -DCASE= -DARCH= [-DTEXT=ON] [-DHELPER=] -P.
cmake_minimum_required(VERSION 3.25)

# Each finding: check|function (- for none)|result|cause|a part of the evidence, and for one in a
# call |the call|its number.
set(version "file version 1.2.3.4, product device-panel test library, company device-panel tests")
set(findings_none "")
set(status_none 0)
# ContractDll, the binding's test DLL: true as 2 and a channel count beyond the device's. Its
# journal of every call grows the heap each cycle. Its packet's fourth byte, 90, is the fill
# 0x5a that the IR check leaves in the eight, which must not make the packet look unwritten.
set(findings_contract
    "truth|Connected|warning|contract|raw byte 0x02, true as any non-zero byte is"
    "truth|EnterBootBlock|warning|contract|raw byte 0x02, true as any non-zero byte is"
    "max-channels|GetMaxChanel|warning|contract|4242, outside 1..512"
    "start-stop-cycles|StartDevice|warning|contract|heap bytes +")
set(status_contract 0)
set(findings_near-name
    "names|-|broken|contract|GetMaxChanel is not exported, but GetMaxChannel is (spelt otherwise)"
    "max-channels|GetMaxChanel|skipped|contract|needs GetMaxChanel"
    "time|GetMaxChanel|skipped|contract|needs GetMaxChanel")
set(status_near-name 1)
set(findings_crash-stop-first
    "stop-first|StopDevice|broken|crash|exception 0xC0000005 (access violation) in StopDevice(), call 1|StopDevice()|1")
set(status_crash-stop-first 1)
set(hang "no answer within 1 s: EnterBootBlock() (call 1) had not returned, and the process was ended")
set(findings_hang "truth|EnterBootBlock|broken|hang|${hang}|EnterBootBlock()|1"
    "time|EnterBootBlock|broken|hang|${hang}|EnterBootBlock()|1")
set(status_hang 1)
set(exit "the process ended by itself, with exit status 3, in GetMaxChanel(), call 1")
set(findings_exit "max-channels|GetMaxChanel|broken|exit|${exit}|GetMaxChanel()|1"
    "time|GetMaxChanel|broken|exit|${exit}|GetMaxChanel()|1")
set(status_exit 1)
set(findings_ir-array
    "ir-addresses|GetIrCode|broken|contract|wrote 7 bytes outside the eight, at byte 1's address +1 to +7")
set(status_ir-array 1)
set(findings_truth-0x80
    "truth|Connected|warning|contract|raw byte 0x80, true as any non-zero byte is")
set(status_truth-0x80 0)
set(findings_leak "start-stop-cycles|StartDevice|broken|contract|handles +200 (1 a cycle)")
set(status_leak 1)
set(findings_cdecl
    "calling-convention|-|broken|contract|cdecl, leaving its arguments on the stack: SetChannelCount (left 4 bytes), SetData (left 8 bytes), SetAllData (left 4 bytes), GetIrCode (left 32 bytes)")
set(status_cdecl 1)
# Every name decorated: each is named with its near miss, and nothing else can be called.
set(findings_decorated "names|-|broken|contract|SetData is not exported, but _SetData@8 is (decorated)")
foreach(check IN ITEMS "stop-first|StopDevice" "output-edges|SetChannelCount"
        "output-edges|SetData" "output-edges|SetAllData" "lowered-count|SetData"
        "truth|Connected" "truth|EnterBootBlock" "max-channels|GetMaxChanel"
        "ir-addresses|GetIrCode" "time|StartDevice" "time|StopDevice" "time|SetChannelCount"
        "time|SetData" "time|SetAllData" "time|Connected" "time|EnterBootBlock"
        "time|GetMaxChanel" "time|GetIrCode" "start-stop-cycles|StartDevice" "session|-")
  list(APPEND findings_decorated "${check}|skipped|contract|needs ")
endforeach()
set(status_decorated 1)

# The habits of tests/check/HabitLibrary.cpp: what the library does to its streams changes no
# verdict, what it does after its calls return is seen.
set(findings_habit-close-stdout "")
set(status_habit-close-stdout 0)
set(findings_habit-stdout-devnull "")
set(status_habit-stdout-devnull 0)
# Under Wine each write to a pipe is a round trip to its server, and the C runtime's text mode
# writes 32 MiB in small pieces: the flood takes about 2 s there, so the first timed StartDevice
# may end the time check at one call slower than a frame. Only that is allowed of it.
set(findings_habit-print-flood "time|StartDevice|held or warning||")
set(status_habit-print-flood 0)
set(options_habit-print-flood --timeout 10)
set(output_habit-print-flood "time|StartDevice|################################################################################################################################################################...")
set(findings_habit-hang-printing "truth|EnterBootBlock|broken|hang|${hang}|EnterBootBlock()|1"
    "time|EnterBootBlock|broken|hang|${hang}|EnterBootBlock()|1")
set(status_habit-hang-printing 1)
set(options_habit-hang-printing --timeout 1)
set(output_habit-hang-printing "truth|EnterBootBlock|z7315d: waiting for the boot block, ")
set(findings_habit-hang-redirected ${findings_habit-hang-printing})
set(status_habit-hang-redirected 1)
set(options_habit-hang-redirected --timeout 1)
set(findings_habit-helper-process
    "session|-|warning|contract|1 process the library started still running after StopDevice, ended by device-check: habit-helper.exe")
set(status_habit-helper-process 0)
set(findings_habit-alarm
    "session|-|broken|crash|exception 0xC0000005 (access violation) between calls, after GetIrCode() returned")
set(status_habit-alarm 1)
set(findings_habit-thread-left
    "session|-|warning|contract|1 thread the library started still running 0.5 s after StopDevice: habit-worker")
set(status_habit-thread-left 0)
set(unwritten "true, but none of the eight bytes was written in the call, all still holding the check's own 0x5a: seen 90 90 90 90 90 90 90 90")
set(findings_habit-ir-unwritten "ir-addresses|GetIrCode|warning|contract|${unwritten}")
set(status_habit-ir-unwritten 0)
set(findings_habit-ir-late "ir-addresses|GetIrCode|warning|contract|${unwritten}"
    "session|-|broken|contract|GetIrCode() of poll 1 had returned when bytes 1 to 8 of the eight were written, into memory a caller no longer owns")
set(status_habit-ir-late 1)
set(findings_habit-leak-100 "start-stop-cycles|StartDevice|warning|contract|heap bytes +")
set(status_habit-leak-100 0)
# The C runtime's abort() in DLL_PROCESS_DETACH ends the process with exit status 3.
set(findings_habit-abort-at-unload
    "unload|-|broken|exit|the process ended with exit status 3 as the process ended after its calls had returned")
set(status_habit-abort-at-unload 1)
set(thread_exit "Connected() ended the thread that called it (ExitThread)")
set(findings_habit-thread-exit "truth|Connected|broken|exit|${thread_exit}|Connected()|1"
    "time|Connected|broken|exit|${thread_exit}|Connected()|1")
set(status_habit-thread-exit 1)
# The other width's DLL: the loader refuses it, and it is named all the same.
set(status_other-width 2)

if(NOT DEFINED status_${CASE})
  message(FATAL_ERROR "no expectations for the case ${CASE}")
endif()

set(failures "")
# Notes what when the condition, an if() condition of variable names, does not hold.
function(expect condition what)
  cmake_language(EVAL CODE "if(${condition})\n set(holds ON)\nelse()\n set(holds OFF)\nendif()")
  if(NOT holds)
    set(failures ${failures} "${what}" PARENT_SCOPE)
  endif()
endfunction()

set(options ${options_${CASE}})
if(CASE STREQUAL "hang")
  set(options --timeout 1)
endif()
# Wine reaches the host's files through its drive Z:.
set(windows_library "Z:${LIBRARY}")
# Into a file, not a pipe: a Wine process inherits its starter's Unix output, so a process of the
# library's that outlived device-check would hold a pipe open and keep the test waiting.
set(report_file ${CMAKE_CURRENT_BINARY_DIR}/device-check-${ARCH}-${CASE}.json)
set(errors_file ${CMAKE_CURRENT_BINARY_DIR}/device-check-${ARCH}-${CASE}.errors)
execute_process(COMMAND bash ${WINE_RUN} ${PROGRAM} --library ${windows_library} ${options} --json
                OUTPUT_FILE ${report_file} ERROR_FILE ${errors_file} RESULT_VARIABLE status)
file(READ ${report_file} report)
file(READ ${errors_file} errors)
file(REMOVE ${report_file} ${errors_file})
if(NOT errors STREQUAL "")
  message(STATUS "standard error:\n${errors}")
endif()
message(STATUS "exit status ${status}, report:\n${report}")
expect("status EQUAL status_${CASE}" "exit status ${status}, not ${status_${CASE}}")

string(JSON path ERROR_VARIABLE not_json GET "${report}" library path)
if(not_json)
  message(FATAL_ERROR "the report is no JSON object with a library: ${not_json}")
endif()
string(REPLACE "/" "\\" expected_path "${windows_library}")
expect("path STREQUAL expected_path" "library path ${path}, not ${expected_path}")
file(SIZE ${LIBRARY} expected_size)
file(SHA256 ${LIBRARY} expected_sha256)
string(JSON size GET "${report}" library size)
string(JSON sha256 GET "${report}" library sha256)
string(JSON reported_version GET "${report}" library version)
expect("size EQUAL expected_size" "library size ${size}, not ${expected_size}")
expect("sha256 STREQUAL expected_sha256" "library SHA-256 ${sha256}, not ${expected_sha256}")
expect("reported_version STREQUAL version" "library version ${reported_version}")

# Lists each failure and ends the script.
macro(finish)
  if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "device-check's report of ${LIBRARY} is not as it must be:\n  ${text}")
  endif()
  return()
endmacro()

if(status_${CASE} EQUAL 2)
  string(JSON overall GET "${report}" result)
  string(JSON count LENGTH "${report}" checks)
  string(JSON error GET "${report}" error)
  expect("overall STREQUAL \"unloadable\" AND count EQUAL 0" "${overall}, ${count} checks")
  string(FIND "${error}" "cannot load " at)
  expect("at EQUAL 0" "the error ${error}")
  finish()
endif()

# A member of a check as text, "null" for a null.
function(member out index key)
  string(JSON type TYPE "${report}" checks ${index} ${key})
  if(type STREQUAL "NULL")
    set(${out} null PARENT_SCOPE)
  else()
    string(JSON value GET "${report}" checks ${index} ${key})
    set(${out} "${value}" PARENT_SCOPE)
  endif()
endfunction()

# The unload's line follows the session's only when the unload is broken.
set(expected_count 22)
if("${findings_${CASE}}" MATCHES "(^|;)unload\\|")
  set(expected_count 23)
endif()
string(JSON count LENGTH "${report}" checks)
expect("count EQUAL expected_count" "${count} checks, not ${expected_count}")
set(any_broken OFF)
set(found "")
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  member(name ${index} name)
  member(function ${index} function)
  member(result ${index} result)
  member(cause ${index} cause)
  member(call ${index} call)
  member(call_number ${index} call_number)
  member(detail ${index} detail)
  if(function STREQUAL "null")
    set(function "-")
  endif()
  set(described "${name} ${function}: ${result}, cause ${cause}, call ${call} ${call_number}, ${detail}")
  if(result STREQUAL "broken")
    set(any_broken ON)
  endif()
  set(planted OFF)
  foreach(finding IN LISTS findings_${CASE})
    string(REPLACE "|" ";" parts "${finding}")
    list(GET parts 0 want_name)
    list(GET parts 1 want_function)
    list(GET parts 2 want_result)
    list(GET parts 3 want_cause)
    list(GET parts 4 want_detail)
    set(want_call null)
    set(want_call_number null)
    list(LENGTH parts part_count)
    if(part_count GREATER 5)
      list(GET parts 5 want_call)
      list(GET parts 6 want_call_number)
    endif()
    if(name STREQUAL want_name AND function STREQUAL want_function)
      set(planted ON)
      list(APPEND found "${name}|${function}")
      # "held or warning": either; an empty cause is then null when held, and not checked else.
      string(REPLACE " or " ";" results "${want_result}")
      if(want_cause STREQUAL "" AND result STREQUAL "held")
        set(want_cause null)
      elseif(want_cause STREQUAL "")
        set(want_cause "${cause}")
      endif()
      string(FIND "${detail}" "${want_detail}" at)
      expect("result IN_LIST results AND NOT at EQUAL -1 AND cause STREQUAL want_cause AND call STREQUAL want_call AND call_number STREQUAL want_call_number"
             "${described}; not ${want_result}, cause ${want_cause}, call ${want_call} ${want_call_number} with \"${want_detail}\"")
    endif()
  endforeach()
  if(NOT planted)
    set(held held)
    if(name STREQUAL "calling-convention" AND NOT ARCH STREQUAL "i686")
      set(held skipped)
    endif()
    expect("result STREQUAL held AND cause STREQUAL \"null\" AND call STREQUAL \"null\""
           "${described}; not ${held} with no cause")
  endif()
  # The library's last line printed in the check, where the case says what it must begin with.
  foreach(want IN LISTS output_${CASE})
    string(REPLACE "|" ";" parts "${want}")
    list(GET parts 0 want_name)
    list(GET parts 1 want_function)
    list(GET parts 2 want_line)
    if(name STREQUAL want_name AND function STREQUAL want_function)
      string(JSON lines LENGTH "${report}" checks ${index} output)
      set(line "(nothing)")
      if(lines GREATER 0)
        math(EXPR last_line "${lines} - 1")
        string(JSON line GET "${report}" checks ${index} output ${last_line})
      endif()
      string(FIND "${line}" "${want_line}" at)
      expect("at EQUAL 0" "${name} ${function}: the library's last line ${line}, not \"${want_line}\"...")
    endif()
  endforeach()
endforeach()
foreach(finding IN LISTS findings_${CASE})
  string(REGEX MATCH "^[^|]+\\|[^|]+" check "${finding}")
  expect("check IN_LIST found" "no check ${check} in the report")
endforeach()
string(JSON overall GET "${report}" result)
set(expected_overall held)
if(any_broken)
  set(expected_overall broken)
endif()
expect("overall STREQUAL expected_overall" "overall result ${overall}, not ${expected_overall}")

if(TEXT)
  execute_process(COMMAND bash ${WINE_RUN} ${PROGRAM} --library ${windows_library} ${options}
                  OUTPUT_VARIABLE text RESULT_VARIABLE text_status)
  message(STATUS "exit status ${text_status}, report:\n${text}")
  string(REGEX MATCHALL "\n[a-z-]+ +[A-Za-z-]+ +(held|broken|warning|skipped) " lines "${text}")
  list(LENGTH lines line_count)
  expect("text_status EQUAL status_${CASE}" "the printed report's exit status ${text_status}")
  expect("line_count EQUAL 22" "the printed report has ${line_count} check lines, not 22")
  string(REGEX MATCH "\nresult   broken \\([0-9]+ held[^\n]*\\)\r?\n$" closing "${text}")
  expect("NOT closing STREQUAL \"\"" "the printed report does not end in its result")
endif()

# Every process of the library's ends with its check. Wine's processes show the Windows
# program's path in their command line; the other width's run of the same habit may be running
# beside this one, so the whole path is looked for.
if(HELPER)
  string(REPLACE "/" "\\" helper_path "Z:${HELPER}")
  foreach(attempt RANGE 100)
    execute_process(COMMAND ps -eo args= OUTPUT_VARIABLE processes)
    string(FIND "${processes}" "${helper_path}" at)
    if(at EQUAL -1)
      break()
    endif()
    # Wine's own end of a process it was told to end can follow a moment later.
    execute_process(COMMAND sleep 0.1)
  endforeach()
  expect("at EQUAL -1" "${helper_path} still runs after device-check has ended")
endif()

finish()
