# Makes the Windows package of a build folder (cpack -G ZIP) in a scratch
# folder, emptied first, and unpacks it there as a user would; `package` is
# then the folder the zip holds.
#   include(unpack_package.cmake) with BUILD, SCRATCH and VERSION set
set(name haldup-${VERSION}-win64)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND cpack -G ZIP --config ${BUILD}/CPackConfig.cmake -B ${SCRATCH}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR NOT EXISTS ${SCRATCH}/${name}.zip)
  message(FATAL_ERROR "cpack made no ${name}.zip:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${name}.zip WORKING_DIRECTORY ${SCRATCH}
                COMMAND_ERROR_IS_FATAL ANY)
set(package ${SCRATCH}/${name})
