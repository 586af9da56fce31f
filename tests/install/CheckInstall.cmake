# Installs the build into a scratch prefix and checks that the program, its help, the desktop
# entry and the icon land where a Linux desktop finds them.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(expected
    bin/tarrabel
    share/tarrabel/help/Introduction.html
    share/tarrabel/help/MainWindow.html
    share/tarrabel/help/Configuration.html
    share/tarrabel/help/Monitor.html
    share/tarrabel/help/Log.html
    share/applications/tarrabel.desktop
    share/icons/hicolor/scalable/apps/tarrabel.svg)
set(missing 0)
foreach(path IN LISTS expected)
    if(NOT EXISTS "${PREFIX}/${path}")
        message(SEND_ERROR "missing after install: ${path}")
        math(EXPR missing "${missing} + 1")
    endif()
endforeach()
file(READ "${PREFIX}/share/applications/tarrabel.desktop" desktop)
if(NOT desktop MATCHES "Exec=tarrabel" OR NOT desktop MATCHES "Icon=tarrabel")
    message(SEND_ERROR "the desktop entry does not start the program with its icon")
    math(EXPR missing "${missing} + 1")
endif()
list(LENGTH expected count)
math(EXPR passed "${count} - ${missing}")
message(STATUS "${passed} passed, ${missing} failed")
