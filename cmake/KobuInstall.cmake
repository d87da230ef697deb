# Installation: the two tools, their man pages (made from their --help and --version output
# with help2man, plus the sections in cmake/man) and the user documentation, in the usual places under the prefix; and a
# Debian package of the same, with its library dependencies worked out by dpkg-shlibdeps.

option(KOBU_MAN_PAGES "Generate the tools' man pages with help2man" ON)

set(CMAKE_INSTALL_DOCDIR share/doc/hxkobu CACHE PATH "Documentation folder")
include(GNUInstallDirs)

set(KOBU_TOOLS hxKobuGenPTC hxKobuFur)
install(TARGETS ${KOBU_TOOLS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# docs/ stays a subfolder so that the README's links keep working.
install(DIRECTORY docs DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(KOBU_MAN_PAGES)
  find_program(KOBU_HELP2MAN help2man REQUIRED)
  set(hxKobuGenPTC_SUMMARY "evaluate the groom of a fur file and write its fibres as a point cloud")
  set(hxKobuFur_SUMMARY "make fur files, show what they hold, and summarise point clouds")
  set(man_pages)
  foreach(tool IN LISTS KOBU_TOOLS)
    set(page ${PROJECT_BINARY_DIR}/man/${tool}.1)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${KOBU_HELP2MAN} --no-info --no-discard-stderr --section 1
              --name "${${tool}_SUMMARY}" --include ${PROJECT_SOURCE_DIR}/cmake/man/${tool}.h2m
              --output ${page} $<TARGET_FILE:${tool}>
      DEPENDS ${tool} ${PROJECT_SOURCE_DIR}/cmake/man/${tool}.h2m
      COMMENT "Man page of ${tool}"
      VERBATIM)
    list(APPEND man_pages ${page})
  endforeach()
  add_custom_target(kobu_man_pages ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hxkobu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fur groom to point-cloud exporter and fur file tools")
set(CPACK_PACKAGE_DESCRIPTION
  "hxKobuGenPTC evaluates the node graph of a fur file and writes every fibre vertex as a point of a point cloud; hxKobuFur makes and inspects fur files and summarises and draws point clouds.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "hxKobu developers <hxkobu@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
