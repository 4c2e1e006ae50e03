# The core library: the game's rules and its files, on Qt Core alone. The game's build and the
# fuzz build (tests/fuzz/targets) both make it from this one list, each with its own flags.
# It sees Qt Core's include paths only, so a Gui or Widgets header, or a header of shell/ or of
# a window that includes one, does not compile in it.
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
  # Headers no source of the core includes are compiled on their own, by the target
  # ${name}_verify_interface_header_sets (CMake's check, which the UI library waits for).
  target_sources(${name} PUBLIC FILE_SET HEADERS BASE_DIRS ${root} FILES
    ${root}/core/Credits.h
    ${root}/core/Levels.h
  )
  set_target_properties(${name} PROPERTIES VERIFY_INTERFACE_HEADER_SETS ON)
  target_include_directories(${name} PUBLIC ${root})
  # Qt Core's include path holds the other modules' folders too (<QtWidgets/QWidget>): there,
  # the first header of the module stops the build.
  set(refused ${CMAKE_CURRENT_BINARY_DIR}/${name}_refused)
  foreach(header QtGui/qtguiglobal.h QtWidgets/qtwidgetsglobal.h)
    file(WRITE ${refused}/${header}
      "#error \"The core library includes no Gui or Widgets header (see README.md)\"\n")
  endforeach()
  target_include_directories(${name} BEFORE PRIVATE ${refused})
  # Every text between a byte string and a QString is converted by an encoding named at the
  # spot (KDE's rule).
  target_compile_definitions(${name} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
  target_link_libraries(${name} PUBLIC Qt6::Core)
endfunction()
