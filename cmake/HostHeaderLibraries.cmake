# CLI11 and nlohmann-json for the Windows cross builds. Both are headers alone, and Debian has
# them for the host only: the cross build reads them from a folder that links to them and to
# nothing else of the host's, whose C library headers would stand in for MinGW's.
set(host_header_links ${CMAKE_BINARY_DIR}/host-header-libraries)
foreach(library IN ITEMS "CLI11;CLI/CLI.hpp;CLI" "nlohmann_json;nlohmann/json.hpp;nlohmann")
  list(GET library 0 name)
  list(GET library 1 header)
  list(GET library 2 folder)
  find_path(${name}_HOST_INCLUDE_DIR ${header} NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(MAKE_DIRECTORY ${host_header_links})
  file(CREATE_LINK ${${name}_HOST_INCLUDE_DIR}/${folder} ${host_header_links}/${folder} SYMBOLIC)
  add_library(${name}::${name} INTERFACE IMPORTED)
  target_include_directories(${name}::${name} SYSTEM INTERFACE ${host_header_links})
endforeach()
