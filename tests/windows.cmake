# The Windows build's tests, cross-compiled and run under Wine by ctest: the
# parts whose code differs between systems (the port, its failures, the
# paths) and the exchanges over a COM port that Wine maps to the Linux
# detector simulator's line. scripts/test-windows makes the Wine prefix and
# runs them; the simulator is the Linux tree's (BGK_LINUX_BUILD_DIR).
set(BGK_LINUX_BUILD_DIR ${PROJECT_SOURCE_DIR}/build CACHE PATH
    "Linux build tree whose detector-sim the Windows tests talk to")
# One Wine prefix per locale: Wine keeps the user's number format in the
# prefix's registry, which programs of another locale would change under
# each other's feet.
set(BGK_WINEPREFIX_BASE ${CMAKE_BINARY_DIR}/wine CACHE PATH
    "Wine prefixes of the Windows tests: <base>-comma, <base>-dot and <base>-gui")
set(runtime ${CMAKE_BINARY_DIR}/windows-runtime)

add_library(simprocess STATIC simprocess.h simprocess.cpp simprocess_win.cpp)
target_include_directories(simprocess PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(simprocess PUBLIC Qt6::Core)

# GUI: the program makes real windows, on an X server of its own, in the
# windows' prefix (one such program at a time), under the Russian locale
# only: what it checks does not depend on the decimal separator, and each
# case starts windows under Wine.
function(bgk_add_wine_test name)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
  set(moc ${CMAKE_CURRENT_BINARY_DIR}/moc/${name}.moc)
  add_custom_command(OUTPUT ${moc}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/moc
    COMMAND Qt6::moc ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp -o ${moc}
    DEPENDS ${name}.cpp VERBATIM)
  add_executable(${name} ${name}.cpp ${moc} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/moc)
  target_link_libraries(${name} PRIVATE bgkcore Qt6::Test ${T_LIBS})
  set(locales comma dot)
  if(T_GUI)
    set(locales comma)
  endif()
  foreach(loc ${locales})
    bgk_test_locale(${loc})
    set(prefix ${BGK_WINEPREFIX_BASE}-${loc})
    set(platform minimal)
    if(T_GUI)
      set(prefix ${BGK_WINEPREFIX_BASE}-gui)
      set(platform windows)
    endif()
    add_test(NAME ${name}_wine_${loc}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wine-run $<TARGET_FILE:${name}>)
    set_tests_properties(${name}_wine_${loc} PROPERTIES TIMEOUT 600
      ENVIRONMENT "LC_ALL=${lc};LANG=${lc};BGK_EXPECT_DECIMAL=${sep};QT_QPA_PLATFORM=${platform};WINEPREFIX=${prefix};BGK_WINDOWS_RUNTIME=${runtime};BGK_SIM=${BGK_LINUX_BUILD_DIR}/sim/detector-sim;BGK_WINE_DOSDEVICES=${prefix}/dosdevices;BGK_XVFB=${T_GUI}")
    if(T_GUI)
      set_tests_properties(${name}_wine_${loc} PROPERTIES RESOURCE_LOCK wine-gui)
    endif()
  endforeach()
endfunction()

bgk_add_wine_test(tst_frames)
bgk_add_wine_test(tst_encodings)
bgk_add_wine_test(tst_convert)
bgk_add_wine_test(tst_scaling)
bgk_add_wine_test(tst_netframing)
bgk_add_wine_test(tst_winport LIBS simprocess)
bgk_add_wine_test(tst_configuration LIBS simprocess)
bgk_add_wine_test(tst_journal LIBS bgkjournal)
# bgk's text in a console and in a file. Wine makes a console only where
# it has a display to show it on.
bgk_add_wine_test(tst_console GUI)
# The program ends in order when Windows ends the session, a model 740 taken
# out of current-output calibration first.
# The windows' font is Windows' own Tahoma.
bgk_add_wine_test(tst_designfont GUI LIBS bgkwidgets)
# The change mark shows under Windows' styles too.
bgk_add_wine_test(tst_marking GUI LIBS bgkwidgets)
bgk_add_wine_test(tst_shutdown GUI SOURCES endrequest.h endrequest_win.cpp LIBS simprocess bgkwindows)

# bgk.exe as a script runs it: scan, read and write over a COM port, and a
# port that does not exist.
add_test(NAME bgk_wine COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wine-bgk $<TARGET_FILE:bgk> 250)
set_tests_properties(bgk_wine PROPERTIES TIMEOUT 300
  ENVIRONMENT "WINEPREFIX=${BGK_WINEPREFIX_BASE}-dot;BGK_WINDOWS_RUNTIME=${runtime};BGK_SIM=${BGK_LINUX_BUILD_DIR}/sim/detector-sim")

# The windows on an X server of their own: connect, identify, the panel. A
# prefix of their own too: Wine's desktop belongs to the first program of a
# prefix's session, and the other tests' programs have no display.
add_test(NAME windows_wine COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wine-windows $<TARGET_FILE:BGK740L>)
set_tests_properties(windows_wine PROPERTIES TIMEOUT 300 RESOURCE_LOCK wine-gui
  ENVIRONMENT "LC_ALL=ru_RU.UTF-8;LANG=ru_RU.UTF-8;WINEPREFIX=${BGK_WINEPREFIX_BASE}-gui;BGK_WINDOWS_RUNTIME=${runtime};BGK_SIM=${BGK_LINUX_BUILD_DIR}/sim/detector-sim")
