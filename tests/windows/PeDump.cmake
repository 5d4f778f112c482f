# What `objdump -p` says of a Windows program or DLL, for the checks of the cross build that read
# its headers, imports or exports; included by them.

# Sets out_variable to the dump of file, or stops the check naming the file.
function(pe_dump objdump file out_variable)
  execute_process(COMMAND ${objdump} -p ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${objdump} -p ${file} failed")
  endif()
  set(${out_variable} "${dump}" PARENT_SCOPE)
endfunction()
