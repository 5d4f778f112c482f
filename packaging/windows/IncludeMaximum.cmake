# Makes the Upgrade row of the installer MSI that sets PROPERTY include its maximum version, as
# the .wxs asks and wixl 0.101 does not write. The attributes are part of the row's key, so the
# row is replaced. Run as cmake -DMSIINFO= -DMSIBUILD= -DMSI= -DPROPERTY= -P.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${MSIINFO} export ${MSI} Upgrade OUTPUT_VARIABLE table
                COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\r" "" table "${table}")
string(REPLACE "\n" ";" rows "${table}")
set(found OFF)
foreach(row IN LISTS rows)
  string(REPLACE "\t" ";" fields "${row}")
  list(LENGTH fields count)
  if(NOT count EQUAL 7)
    continue()
  endif()
  list(GET fields 6 action_property)
  if(NOT action_property STREQUAL PROPERTY)
    continue()
  endif()
  list(GET fields 0 code)
  list(GET fields 1 minimum)
  list(GET fields 2 maximum)
  list(GET fields 4 attributes)
  if(maximum STREQUAL "" OR NOT attributes MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${MSI}: the Upgrade row of ${PROPERTY} has no maximum: '${row}'")
  endif()
  # msidbUpgradeAttributesVersionMaxInclusive
  math(EXPR attributes "${attributes} | 512")
  execute_process(COMMAND ${MSIBUILD} ${MSI}
    -q "DELETE FROM `Upgrade` WHERE `ActionProperty` = '${PROPERTY}'"
    -q "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMin`, `VersionMax`, `Attributes`, \
`ActionProperty`) VALUES ('${code}', '${minimum}', '${maximum}', ${attributes}, '${PROPERTY}')"
    COMMAND_ERROR_IS_FATAL ANY)
  set(found ON)
endforeach()
if(NOT found)
  message(FATAL_ERROR "${MSI} has no Upgrade row that sets ${PROPERTY}")
endif()
