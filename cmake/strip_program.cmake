# Run by CPack on its staging folder before it packs: strips the program as Debian ships one.

set(program
    "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_UPDESC_PROGRAM}")
execute_process(COMMAND ${CPACK_UPDESC_STRIP} --remove-section=.comment --remove-section=.note
                        ${program}
                COMMAND_ERROR_IS_FATAL ANY)
