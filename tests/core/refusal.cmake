# A core source that includes a header of shell/, game/, info/, a record window, Qt Gui or Qt
# Widgets does not compile, and the compiler says why; one that includes a core header does.
#   cmake -DROOT=SOURCE_FOLDER -DBUILD=SCRATCH_FOLDER -DGENERATOR=... -DMAKE_PROGRAM=...
#         -DCXX=COMPILER -DQt6_DIR=... -P refusal.cmake
# (tests/core/CMakeLists.txt passes the game's own build settings).
set(message "The core library includes no header of Qt Gui, Qt Widgets, shell/ or a window")

function(build_probe include result output)
  file(WRITE ${BUILD}/probe.cpp "#include ${include}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --parallel 4
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${BUILD})
file(MAKE_DIRECTORY ${BUILD})
file(WRITE ${BUILD}/probe.cpp "")
set(options -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX}
            -DQt6_DIR=${Qt6_DIR} -DCHISLOVIK_ROOT=${ROOT})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/refusal -B ${BUILD}
                        ${options}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "configuring the probe's build failed:\n${out}")
endif()

build_probe("\"core/Errors.h\"" code out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the core with a source that includes core/Errors.h did not build:\n${out}")
endif()

file(GLOB ui_headers RELATIVE ${ROOT} ${ROOT}/shell/*.h ${ROOT}/game/*.h ${ROOT}/info/*.h)
set(refused)
foreach(header ${ui_headers} records/Unit3.h records/Unit4.h)
  list(APPEND refused "\"${header}\"")
endforeach()
list(APPEND refused <QtGui/QColor> <QtWidgets/QWidget>)
set(failures "")
foreach(include ${refused})
  build_probe("${include}" code out)
  if(code EQUAL 0)
    string(APPEND failures "${include} compiled in the core\n")
  elseif(NOT out MATCHES "${message}")
    string(APPEND failures "${include} was refused without the core's message:\n${out}\n")
  endif()
endforeach()
list(LENGTH refused count)
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "${count} headers refused")
