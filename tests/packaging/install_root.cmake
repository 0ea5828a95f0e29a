# Installs the build folder BUILD afresh into ROOT.
file(REMOVE_RECURSE ${ROOT})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${ROOT}
  COMMAND_ERROR_IS_FATAL ANY)
