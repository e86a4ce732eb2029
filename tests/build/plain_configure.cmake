# The install command's configure, with GoogleTest hidden as on a machine without it: it must
# succeed, leave the tests out and build the program, which installs and uninstalls.
#   cmake -DSOURCE_DIR=... -DSCRATCH_DIR=... -DCXX_COMPILER=... -DGENERATOR=... -DVERSION=...
#         -P plain_configure.cmake
# SCRATCH_DIR/program is kept, so that a later run compiles only what changed; the option's
# default is read afresh each time.

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}")
  endif()
endfunction()

set(program ${SCRATCH_DIR}/program)
run("the configure without GoogleTest"
    ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${program} -G ${GENERATOR} -U UPDESC_TESTS
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE)
if(EXISTS ${program}/tests OR EXISTS ${program}/fuzz)
  message(FATAL_ERROR "a plain configure set up the tests")
endif()
run("the build of updesc" ${CMAKE_COMMAND} --build ${program} -j4)
execute_process(COMMAND ${program}/updesc --version OUTPUT_VARIABLE version)
if(NOT version STREQUAL "updesc ${VERSION}\n")
  message(FATAL_ERROR "the program built says \"${version}\" to --version")
endif()

# The install route: what `cmake --install` writes, the uninstall target removes again, and
# nothing it did not write.
set(prefix ${SCRATCH_DIR}/prefix)
file(REMOVE_RECURSE ${prefix})
file(WRITE ${prefix}/share/doc/other/README "another package's file")
run("the install" ${CMAKE_COMMAND} --install ${program} --prefix ${prefix})
foreach(file bin/updesc share/man/man1/updesc.1.gz share/doc/updesc/README.md
             share/doc/updesc/doc/DEVELOPING.md share/doc/updesc/examples/DEMO.ZIP
             share/doc/updesc/examples/upload-hook.sh)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the install wrote no ${file}")
  endif()
endforeach()
run("the uninstall" ${CMAKE_COMMAND} --build ${program} --target uninstall)
file(GLOB_RECURSE left RELATIVE ${prefix} ${prefix}/*)
if(NOT left STREQUAL "share/doc/other/README" OR EXISTS ${prefix}/share/doc/updesc)
  message(FATAL_ERROR "the uninstall left \"${left}\" under ${prefix}")
endif()

# Asked for, the tests need GoogleTest, and the message says where it comes from.
set(with_tests ${SCRATCH_DIR}/with-tests)
file(REMOVE_RECURSE ${with_tests})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${with_tests} -G ${GENERATOR}
                -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE
                -DUPDESC_TESTS=ON
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE_RECURSE ${with_tests})
if(status EQUAL 0 OR NOT out MATCHES "libgtest-dev")
  message(FATAL_ERROR "UPDESC_TESTS=ON without GoogleTest gave status ${status}:\n${out}")
endif()
