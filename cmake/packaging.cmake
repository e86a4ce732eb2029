# The Debian package: `cpack -G DEB` in a build folder makes updesc_<version>_<arch>.deb from the
# install rules, with the manual page and the changelog compressed as Debian ships them.

set(UPDESC_PACKAGE_MAINTAINER "updesc developers <updesc@example.org>"
    CACHE STRING "Maintainer of the Debian package, as name <address>")

find_program(UPDESC_GZIP gzip REQUIRED)

# Makes `output` in the build folder from `input` with gzip -9n: without the name and time,
# the same sources give the same bytes.
function(updesc_gzip input output)
  get_filename_component(plain ${output} NAME_WLE)
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${input} ${folder}/${plain}
    COMMAND ${UPDESC_GZIP} -9nf ${folder}/${plain}
    DEPENDS ${input} VERBATIM)
endfunction()

configure_file(doc/changelog.in ${PROJECT_BINARY_DIR}/doc/changelog.in @ONLY)
updesc_gzip(${PROJECT_BINARY_DIR}/doc/changelog.in ${PROJECT_BINARY_DIR}/doc/changelog.gz)
configure_file(doc/updesc.1.in ${PROJECT_BINARY_DIR}/doc/updesc.1.in @ONLY)
updesc_gzip(${PROJECT_BINARY_DIR}/doc/updesc.1.in ${PROJECT_BINARY_DIR}/doc/updesc.1.gz)
add_custom_target(updesc_compressed_docs ALL
  DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog.gz ${PROJECT_BINARY_DIR}/doc/updesc.1.gz)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME updesc)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${UPDESC_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped as dh_strip does it, without the compilers' .comment and .note sections.
set(CPACK_UPDESC_STRIP ${CMAKE_STRIP})
set(CPACK_UPDESC_PROGRAM ${CMAKE_INSTALL_BINDIR}/updesc)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/strip_program.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file-listing entries for archives uploaded to a BBS")
set(CPACK_PACKAGE_DESCRIPTION [[
A bulletin-board system runs updesc on every uploaded archive (ZIP, ARJ,
LZH, ARC, PAK, ZOO, 7Z, RAR, TAR, TAR.GZ, TAR.BZ2, TAR.XZ or TAR.Z). It
reads the member headers itself (those of 7Z and TAR through libarchive),
without extracting anything: it counts the members, finds the newest and
oldest member dates and the total unpacked size, and has an archiver
(unzip, arj, lhasa, nomarch, unar, 7-Zip or bsdtar) extract the FILE_ID.DIZ
that the author put in the archive. From these it writes the board's
description file, the listing entry in the fixed DOS layout (code page
437, CR LF line ends), on request with the file count and dates, the
unpacked size and the ZIP authenticity serial. Its exit status tells the
board whether the upload has a usable description.

An example upload hook that runs it in a work directory per node is in
/usr/share/doc/updesc/examples.]])

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# nomarch extracts ARC and PAK, unar ZOO and RAR 1.5 to 4 (and the rest as a fallback);
# libarchive-tools' bsdtar RAR 5.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "unzip, arj, lhasa, nomarch, unar")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "7zip, libarchive-tools, arc")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
