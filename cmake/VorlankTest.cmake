# vorlank_add_test(NAME test_x SOURCES test_x.cpp [more.cpp ...]
#                  [LIBS lib ...] [LABELS label ...]
#                  [DEFINITIONS NAME=value ...] [DEPENDS target ...])
#
# One QtTest executable and its CTest entry, run headless. The sources are
# named one by one: a file that is missing stops the configuration. LABELS
# select tests for a run of their own (scripts/tsan.sh runs the label
# `thread`); DEPENDS are programs the test starts.
function(vorlank_add_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME" "SOURCES;LIBS;LABELS;DEFINITIONS;DEPENDS")
  if(NOT arg_NAME OR NOT arg_SOURCES OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vorlank_add_test needs NAME and SOURCES; not understood: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${arg_NAME} ${arg_SOURCES})
  # Also when the GUI is off and nobody has switched AUTOMOC on globally.
  set_target_properties(${arg_NAME} PROPERTIES AUTOMOC ON)
  target_link_libraries(${arg_NAME} PRIVATE ${arg_LIBS} Qt6::Test)
  target_compile_definitions(${arg_NAME} PRIVATE ${arg_DEFINITIONS})
  if(arg_DEPENDS)
    add_dependencies(${arg_NAME} ${arg_DEPENDS})
  endif()
  vorlank_warnings(${arg_NAME})
  add_test(NAME ${arg_NAME} COMMAND ${arg_NAME})
  set_tests_properties(${arg_NAME} PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  if(arg_LABELS)
    set_tests_properties(${arg_NAME} PROPERTIES LABELS "${arg_LABELS}")
  endif()
endfunction()
