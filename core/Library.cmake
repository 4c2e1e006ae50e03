# The core library: the game's rules and its files, on Qt Core alone. The game's build and the
# fuzz build (tests/fuzz/targets) both make it from this one list, each with its own flags.
# A header of Qt Gui or Qt Widgets, of shell/ or of a window stops its build with one message
# (tests/core/refusal.cmake shows it).
function(chislovik_core_library name)
  cmake_path(GET CMAKE_CURRENT_FUNCTION_LIST_DIR PARENT_PATH root)
  add_library(${name} STATIC)
  target_sources(${name} PRIVATE
    ${root}/core/Errors.cpp ${root}/core/Errors.h
    ${root}/core/IntegerText.cpp ${root}/core/IntegerText.h
    ${root}/core/Random.cpp ${root}/core/Random.h
    ${root}/records/CodePage.cpp ${root}/records/CodePage.h
    ${root}/records/DataFile.cpp ${root}/records/DataFile.h
    ${root}/records/FileErrors.cpp ${root}/records/FileErrors.h
    ${root}/records/Rewrite.cpp ${root}/records/Rewrite.h
    ${root}/records/SystemCalls.cpp ${root}/records/SystemCalls.h
    ${root}/records/TextFile.cpp ${root}/records/TextFile.h
    ${root}/records/Waiting.cpp ${root}/records/Waiting.h
  )
  # Headers no source of the core includes are compiled on their own, each through a source of
  # one line, so that the rule below holds for them too.
  foreach(header core/Credits.h core/Levels.h)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}_headers/${header}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${header}\"\n")
    target_sources(${name} PRIVATE ${source})
  endforeach()
  target_include_directories(${name} PUBLIC ${root})
  # The rule: stand-ins that stop the build come first in the core's include path, one for each
  # header of shell/, game/, info/ and the two record windows. Qt Core's include path holds the
  # other modules' folders too (<QtWidgets/QWidget>): there, the first header of the module
  # stops the build.
  set(refused ${CMAKE_CURRENT_BINARY_DIR}/${name}_refused)
  file(GLOB ui_headers CONFIGURE_DEPENDS RELATIVE ${root}
    ${root}/shell/*.h ${root}/game/*.h ${root}/info/*.h)
  set(message "The core library includes no header of Qt Gui, Qt Widgets, shell/ or a window")
  foreach(header QtGui/qtguiglobal.h QtWidgets/qtwidgetsglobal.h ${ui_headers}
      records/Unit3.h records/Unit4.h)
    file(CONFIGURE OUTPUT ${refused}/${header} CONTENT "#error \"${message} (see README.md)\"\n")
  endforeach()
  target_include_directories(${name} BEFORE PRIVATE ${refused})
  # Every text between a byte string and a QString is converted by an encoding named at the
  # spot (KDE's rule).
  target_compile_definitions(${name} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
  target_link_libraries(${name} PUBLIC Qt6::Core)
endfunction()
