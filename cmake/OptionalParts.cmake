# What the build adds when its tools are there. The panel, the stand-in library and the server
# need only Qt, CLI11 and nlohmann-json; every part below is looked for, and one that cannot be
# built is left out with a line saying what it needs. scripts/test sets REQUIRE_ALL, which turns
# each such line into an error, so that nothing it should run is left out unnoticed.
option(REQUIRE_ALL "Fail the configure when any part that is switched on cannot be built" OFF)

# Sets <variable> to whether a part can be built: ON when the condition after WHEN holds, else
# OFF with a line naming the PART and what it NEEDS (an error under REQUIRE_ALL).
function(optional_part variable)
  cmake_parse_arguments(PARSE_ARGV 1 part "" "PART;NEEDS" "WHEN")
  if(${part_WHEN})
    set(${variable} ON PARENT_SCOPE)
    return()
  endif()
  set(${variable} OFF PARENT_SCOPE)
  if(REQUIRE_ALL)
    message(SEND_ERROR "REQUIRE_ALL: cannot build ${part_PART}; needed: ${part_NEEDS}")
  else()
    message(STATUS "Leaving out ${part_PART}; needed: ${part_NEEDS}")
  endif()
endfunction()

# Sets <variable> to whether every program named after it is found.
function(find_programs variable)
  set(${variable} ON PARENT_SCOPE)
  foreach(program IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "${program}_PROGRAM" found)
    find_program(${found} ${program})
    if(NOT ${found})
      set(${variable} OFF PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# The server's DMX output and its socket activation, through pkg-config.
find_package(PkgConfig)
if(PkgConfig_FOUND)
  pkg_check_modules(OLA IMPORTED_TARGET GLOBAL libola)
  pkg_check_modules(SYSTEMD IMPORTED_TARGET GLOBAL libsystemd)
endif()
optional_part(WITH_OLA PART "the server's OLA output (--ola-universe)"
  NEEDS "libola through pkg-config (libola-dev, pkg-config)" WHEN OLA_FOUND)
optional_part(WITH_SYSTEMD PART "the server's socket activation (a socket systemd passes in)"
  NEEDS "libsystemd through pkg-config (libsystemd-dev, pkg-config)" WHEN SYSTEMD_FOUND)

# device-check hashes the library it checks and reads its export table.
find_package(OpenSSL)
if(PkgConfig_FOUND)
  pkg_check_modules(LIBELF IMPORTED_TARGET GLOBAL libelf)
endif()
optional_part(WITH_DEVICE_CHECK PART "device-check (check/)"
  NEEDS "OpenSSL's libcrypto and libelf through pkg-config (libssl-dev, libelf-dev, pkg-config)"
  WHEN OPENSSL_FOUND AND LIBELF_FOUND)

find_program(HELP2MAN help2man)
optional_part(WITH_MAN_PAGES PART "the man pages" NEEDS "help2man" WHEN HELP2MAN)

if(BUILD_FUZZER)
  # libFuzzer comes apart from clang itself, so a fuzzer is linked to see that both are there.
  find_program(CLANGXX NAMES clang++ clang++-14)
  if(CLANGXX AND NOT DEFINED CACHE{CLANG_LINKS_FUZZER})
    file(WRITE ${CMAKE_BINARY_DIR}/CMakeFiles/fuzzer-probe.cpp
         "#include <cstddef>\n#include <cstdint>\n"
         "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
    execute_process(
      COMMAND ${CLANGXX} -fsanitize=fuzzer,address,undefined ${CMAKE_BINARY_DIR}/CMakeFiles/fuzzer-probe.cpp
              -o ${CMAKE_BINARY_DIR}/CMakeFiles/fuzzer-probe
      RESULT_VARIABLE fuzzer_probe_result OUTPUT_QUIET ERROR_QUIET)
    if(fuzzer_probe_result EQUAL 0)
      set(CLANG_LINKS_FUZZER ON CACHE INTERNAL "clang++ links a libFuzzer program")
    endif()
  endif()
  optional_part(WITH_FUZZER PART "the fuzzers (server/fuzz)"
    NEEDS "clang++ with libFuzzer (clang, libclang-rt-14-dev)" WHEN CLANG_LINKS_FUZZER)
endif()

if(BUILD_TESTING)
  find_package(GTest)
  optional_part(WITH_GTEST_TESTS PART "the GoogleTest tests"
    NEEDS "GoogleTest and GoogleMock (libgtest-dev, libgmock-dev)"
    WHEN GTest_FOUND AND TARGET GTest::gmock)
  if(WITH_GTEST_TESTS)
    # The test daemons are started from where Debian installs them.
    find_program(OLAD olad PATHS /usr/bin /usr/local/bin)
    optional_part(WITH_OLA_TESTS PART "the DMX output's tests (tests/ola)"
      NEEDS "the OLA output and olad (ola)" WHEN WITH_OLA AND OLAD)
    find_program(LIRCD lircd PATHS /usr/sbin /usr/local/sbin)
    optional_part(WITH_LIRC_TESTS PART "the IR input's tests (tests/lirc)" NEEDS "lircd (lirc)"
      WHEN LIRCD)
    find_programs(socket_activate systemd-socket-activate)
    optional_part(WITH_SOCKET_ACTIVATION_TESTS PART "the socket activation tests"
      NEEDS "the server's socket activation and systemd-socket-activate (systemd)"
      WHEN WITH_SYSTEMD AND socket_activate)
    find_programs(x_display_tools Xvfb openbox xprop)
    optional_part(WITH_X_DISPLAY_TESTS PART "the Qt window's tests on an X display (tests/ui)"
      NEEDS "Xvfb, openbox and xprop (xvfb openbox x11-utils)" WHEN x_display_tools)
  endif()

  if(BUILD_WINDOWS_TESTS)
    find_programs(windows_tools i686-w64-mingw32-g++ x86_64-w64-mingw32-g++ wine Xvfb openbox
                  xprop xwininfo wixl msiinfo msibuild)
    optional_part(WITH_WINDOWS_TESTS PART "the Windows cross build and its tests under Wine"
      NEEDS "MinGW-w64 for both widths, Wine, Xvfb, openbox, xprop, xwininfo and the installer's \
wixl, msiinfo and msibuild (g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 wine wine64 wine32:i386 \
xvfb openbox x11-utils wixl msitools)"
      WHEN windows_tools)
  endif()

  if(BUILD_PACKAGE_TESTS)
    find_programs(package_tools lintian dpkg-shlibdeps dpkg-architecture dpkg-buildflags
                  hardening-check readelf desktop-file-validate appstreamcli systemd-analyze
                  systemd-socket-activate)
    optional_part(WITH_PACKAGE_TESTS PART "the package's test (tests/packaging)"
      NEEDS "the man pages, the OLA output, socket activation, device-check and the checking \
tools (lintian dpkg-dev devscripts binutils desktop-file-utils appstream systemd)"
      WHEN WITH_MAN_PAGES AND WITH_OLA AND WITH_SYSTEMD AND WITH_DEVICE_CHECK AND package_tools)
  endif()
endif()

if(BUILD_BENCHMARKS)
  # The benchmarks start their servers and olad with the tests' harnesses.
  optional_part(WITH_BENCHMARKS PART "the benchmarks (bench/)"
    NEEDS "the tests' harnesses (BUILD_TESTING, the GoogleTest and the DMX output's tests)"
    WHEN WITH_GTEST_TESTS AND WITH_OLA_TESTS)
endif()
