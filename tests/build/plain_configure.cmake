# The install command's configure, with GoogleTest hidden as on a machine without it: it must
# succeed, leave the tests out and build the program.
#   cmake -DSOURCE_DIR=... -DSCRATCH_DIR=... -DCXX_COMPILER=... -DGENERATOR=... -DVERSION=...
#         -P plain_configure.cmake
file(REMOVE_RECURSE ${SCRATCH_DIR})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}")
  endif()
endfunction()

run("the configure without GoogleTest"
    ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${SCRATCH_DIR} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE)
if(EXISTS ${SCRATCH_DIR}/tests OR EXISTS ${SCRATCH_DIR}/fuzz)
  message(FATAL_ERROR "a plain configure set up the tests")
endif()
run("the build of updesc" ${CMAKE_COMMAND} --build ${SCRATCH_DIR} --target updesc -j4)
execute_process(COMMAND ${SCRATCH_DIR}/updesc --version OUTPUT_VARIABLE version)
if(NOT version STREQUAL "updesc ${VERSION}\n")
  message(FATAL_ERROR "the program built says \"${version}\" to --version")
endif()

# Asked for, the tests need GoogleTest, and the message says where it comes from.
file(REMOVE_RECURSE ${SCRATCH_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${SCRATCH_DIR} -G ${GENERATOR}
                -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE
                -DUPDESC_TESTS=ON
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0 OR NOT out MATCHES "libgtest-dev")
  message(FATAL_ERROR "UPDESC_TESTS=ON without GoogleTest gave status ${status}:\n${out}")
endif()
file(REMOVE_RECURSE ${SCRATCH_DIR})
