# Lists the test functions of a built test program, so that ctest runs each
# function as an entry of its own (a few in one entry in the sanitizer tree)
# and the entries of all programs can wait on their lines side by side. Run
# after each link of the program:
#
#   cmake -DPROGRAM=<test program> -DOUT=<list file> -P discover.cmake [-- VAR=value...]
#
# Arguments after "--" are environment settings for the listing run (the
# offscreen platform, the sanitizer options). The list file sets
# bgk_functions; the program's entries are made from it when ctest starts.
set(env "")
set(after_dashes FALSE)
foreach(i RANGE ${CMAKE_ARGC})
  if(after_dashes AND DEFINED CMAKE_ARGV${i})
    list(APPEND env "${CMAKE_ARGV${i}}")
  elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
    set(after_dashes TRUE)
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} "${PROGRAM}" -functions
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "${PROGRAM} -functions failed (${result}):\n${listing}${errors}")
endif()

set(functions "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
    list(APPEND functions "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT functions)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "${PROGRAM} lists no test functions")
endif()
file(WRITE "${OUT}" "set(bgk_functions ${functions})\n")
