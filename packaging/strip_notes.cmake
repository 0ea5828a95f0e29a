# Run by CPack on the staged files, after CPACK_STRIP_FILES has stripped the
# programs' symbols: removes the compiler's notes as well (.comment, .note),
# which dh_strip removes from every Debian package's programs.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
set(stripped 0)
foreach(file IN LISTS staged)
  if(IS_SYMLINK ${file})
    continue()
  endif()
  file(READ ${file} magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND ${CPACK_VORLANK_STRIP} --remove-section=.comment --remove-section=.note ${file}
      COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR stripped "${stripped} + 1")
  endif()
endforeach()
if(stripped EQUAL 0)
  message(FATAL_ERROR "no program found to strip under ${CPACK_TEMPORARY_DIRECTORY}")
endif()
