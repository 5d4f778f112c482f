# A library that stands where the device library stands exports the contract's nine functions
# and nothing else: on Linux through devicelib/exports.map, with a symbol left undefined failing
# the link rather than the load; on Windows under their plain names, which 32-bit stdcall
# decorates in the objects.
function(export_contract_only target)
  if(WIN32)
    set_target_properties(${target} PROPERTIES PREFIX "")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      target_link_options(${target} PRIVATE -Wl,--kill-at)
    endif()
  else()
    set(map ${PROJECT_SOURCE_DIR}/devicelib/exports.map)
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${map})
    target_link_options(${target} PRIVATE -Wl,--version-script=${map} -Wl,-z,defs)
  endif()
endfunction()
