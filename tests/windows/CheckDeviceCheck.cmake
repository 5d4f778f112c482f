# Runs device-check.exe under Wine against one test DLL and checks its JSON report: the library
# named as it is (path, size, SHA-256, version), all 21 checks there, each finding the DLL's
# fault plants with its evidence, every other check held (the calling convention skipped on
# 64-bit), the overall result and the exit status. With TEXT set, the printed report too must
# be finished: a crash or a hang in one check still leaves every line and the closing result.
# Run as cmake -DWINE_RUN= -DPROGRAM= -DLIBRARY= -DCASE= -DARCH= [-DTEXT=ON] -P.
cmake_minimum_required(VERSION 3.25)

# Each finding: check|function (- for none)|result|a part of the evidence.
set(version "file version 1.2.3.4, product device-panel test library, company device-panel tests")
set(findings_none "")
set(status_none 0)
# ContractDll, the binding's test DLL: true as 2 and a channel count beyond the device's.
set(findings_contract
    "truth|Connected|warning|raw byte 0x02, true as any non-zero byte is"
    "truth|EnterBootBlock|warning|raw byte 0x02, true as any non-zero byte is"
    "max-channels|GetMaxChanel|warning|4242, outside 1..512")
set(status_contract 0)
set(findings_near-name
    "names|-|broken|GetMaxChanel is not exported, but GetMaxChannel is (spelt otherwise)"
    "max-channels|GetMaxChanel|skipped|needs GetMaxChanel"
    "time|GetMaxChanel|skipped|needs GetMaxChanel")
set(status_near-name 1)
set(findings_crash-stop-first
    "stop-first|StopDevice|broken|exception 0xC0000005 (access violation) in StopDevice(), call 1")
set(status_crash-stop-first 1)
set(hang "no answer within 1 s: EnterBootBlock() (call 1) had not returned, and the process was ended")
set(findings_hang "truth|EnterBootBlock|broken|${hang}" "time|EnterBootBlock|broken|${hang}")
set(status_hang 1)
set(exit "the process ended by itself, with exit status 3, in GetMaxChanel(), call 1")
set(findings_exit "max-channels|GetMaxChanel|broken|${exit}" "time|GetMaxChanel|broken|${exit}")
set(status_exit 1)
set(findings_ir-array
    "ir-addresses|GetIrCode|broken|wrote 7 bytes outside the eight, at byte 1's address +1 to +7")
set(status_ir-array 1)
set(findings_truth-0x80
    "truth|Connected|warning|raw byte 0x80, true as any non-zero byte is")
set(status_truth-0x80 0)
set(findings_leak "start-stop-cycles|StartDevice|broken|handles +200 (1 a cycle)")
set(status_leak 1)
set(findings_cdecl
    "calling-convention|-|broken|cdecl, leaving its arguments on the stack: SetChannelCount (left 4 bytes), SetData (left 8 bytes), SetAllData (left 4 bytes), GetIrCode (left 32 bytes)")
set(status_cdecl 1)
# Every name decorated: each is named with its near miss, and nothing else can be called.
set(findings_decorated "names|-|broken|SetData is not exported, but _SetData@8 is (decorated)")
foreach(check IN ITEMS "stop-first|StopDevice" "output-edges|SetChannelCount"
        "output-edges|SetData" "output-edges|SetAllData" "lowered-count|SetData"
        "truth|Connected" "truth|EnterBootBlock" "max-channels|GetMaxChanel"
        "ir-addresses|GetIrCode" "time|StartDevice" "time|StopDevice" "time|SetChannelCount"
        "time|SetData" "time|SetAllData" "time|Connected" "time|EnterBootBlock"
        "time|GetMaxChanel" "time|GetIrCode" "start-stop-cycles|StartDevice")
  list(APPEND findings_decorated "${check}|skipped|needs ")
endforeach()
set(status_decorated 1)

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

set(options "")
if(CASE STREQUAL "hang")
  set(options --timeout 1)
endif()
# Wine reaches the host's files through its drive Z:.
set(windows_library "Z:${LIBRARY}")
execute_process(COMMAND bash ${WINE_RUN} ${PROGRAM} --library ${windows_library} ${options} --json
                OUTPUT_VARIABLE report RESULT_VARIABLE status)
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

string(JSON count LENGTH "${report}" checks)
expect("count EQUAL 21" "${count} checks, not 21")
set(any_broken OFF)
set(found "")
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON name GET "${report}" checks ${index} name)
  string(JSON function GET "${report}" checks ${index} function)
  string(JSON result GET "${report}" checks ${index} result)
  string(JSON detail GET "${report}" checks ${index} detail)
  if(function STREQUAL "null" OR function STREQUAL "")
    set(function "-")
  endif()
  if(result STREQUAL "broken")
    set(any_broken ON)
  endif()
  set(planted OFF)
  foreach(finding IN LISTS findings_${CASE})
    string(REPLACE "|" ";" parts "${finding}")
    list(GET parts 0 want_name)
    list(GET parts 1 want_function)
    list(GET parts 2 want_result)
    list(GET parts 3 want_detail)
    if(name STREQUAL want_name AND function STREQUAL want_function)
      set(planted ON)
      list(APPEND found "${name}|${function}")
      string(FIND "${detail}" "${want_detail}" at)
      expect("result STREQUAL want_result AND NOT at EQUAL -1"
             "${name} ${function}: ${result}, ${detail}, not ${want_result} with \"${want_detail}\"")
    endif()
  endforeach()
  if(NOT planted)
    set(held held)
    if(name STREQUAL "calling-convention" AND NOT ARCH STREQUAL "i686")
      set(held skipped)
    endif()
    expect("result STREQUAL held" "${name} ${function}: ${result}, ${detail}, not ${held}")
  endif()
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
  expect("line_count EQUAL 21" "the printed report has ${line_count} check lines, not 21")
  string(REGEX MATCH "\nresult   broken \\([0-9]+ held[^\n]*\\)\r?\n$" closing "${text}")
  expect("NOT closing STREQUAL \"\"" "the printed report does not end in its result")
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "device-check's report of ${LIBRARY} is not as it must be:\n  ${text}")
endif()
