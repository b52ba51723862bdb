# The include direction of the source folders: a source may include headers
# of its own folder and of the folders below it, never of one above it.
# From the bottom: the core (link/, then device/), the service journal, the
# records of visits above it, the
# command-line program (which stands on these only), the widget kit, the journal window, the calibration windows, the model panels, and app/ at the top. The detector
# simulator, the tests and the benchmarks stand outside this order.
#
#   cmake -DROOT=<source tree> -P tests/layers.cmake
#
# A folder added to the tool goes into this list at its place; headers of a
# folder not in the list are not checked.
set(layers link device journal records cli widgets journalwindow calibration panels app)

if(NOT ROOT)
  message(FATAL_ERROR "layers.cmake: give the source tree as -DROOT=...")
endif()

# Which folder holds each header, and the rank of each folder.
set(rank 0)
foreach(layer IN LISTS layers)
  set(rank_${layer} ${rank})
  math(EXPR rank "${rank} + 1")
  file(GLOB headers RELATIVE "${ROOT}/${layer}" "${ROOT}/${layer}/*.h")
  foreach(header IN LISTS headers)
    if(DEFINED owner_${header})
      message(SEND_ERROR "${header} is in both ${owner_${header}}/ and ${layer}/")
    endif()
    set(owner_${header} ${layer})
  endforeach()
endforeach()

set(violations 0)
foreach(layer IN LISTS layers)
  file(GLOB sources "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
      # "folder/name.h" names its folder; a bare name is looked up.
      if(included MATCHES "^([^/]+)/")
        set(folder ${CMAKE_MATCH_1})
      else()
        get_filename_component(name "${included}" NAME)
        set(folder "${owner_${name}}")
      endif()
      if(folder STREQUAL "" OR NOT DEFINED rank_${folder})
        continue()
      endif()
      if(rank_${folder} GREATER rank_${layer})
        file(RELATIVE_PATH where "${ROOT}" "${source}")
        message("${where}: includes ${included} of ${folder}/, which is above ${layer}/")
        math(EXPR violations "${violations} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) point up: ${layers} is the order from the bottom")
endif()
message(STATUS "includes point down only: ${layers}")
