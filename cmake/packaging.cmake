# Shell completion for every install, and the Debian package that `cpack -G DEB` makes
# from this build. The package has a layout of its own (component "deb"), which a plain
# `cmake --install` leaves out.
if(WIN32)
  return()
endif()

include(GNUInstallDirs)
install(FILES completion/lumarin.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME lumarin)
install(FILES completion/_lumarin DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)

find_program(LUMARIN_GZIP gzip)
if(NOT LUMARIN_GZIP)
  message(STATUS "gzip not found: no Debian package")
  return()
endif()

set(LUMARIN_DEB_MAINTAINER "The Lumarin project <lumarin@example.org>"
  CACHE STRING "The Maintainer field of the Debian package and its changelog")
set(LUMARIN_DEB_REVISION 1 CACHE STRING "The Debian revision of the package")

# What the package holds beyond the sources: gzipped pages, the changelog, the links.
set(deb_dir ${PROJECT_BINARY_DIR}/deb)
file(MAKE_DIRECTORY ${deb_dir}/bin ${deb_dir}/lib)
configure_file(packaging/changelog.Debian.in ${deb_dir}/changelog.Debian @ONLY)
configure_file(packaging/copyright ${deb_dir}/copyright COPYONLY)
file(CREATE_LINK ../lib/lumarin/lumarin ${deb_dir}/bin/lumarin SYMBOLIC)
file(CREATE_LINK /etc/lumarin/Lumarin.ITM ${deb_dir}/lib/Lumarin.ITM SYMBOLIC)
# dpkg takes the conffiles list as it stands: one absolute path a line.
file(WRITE ${deb_dir}/conffiles "/etc/lumarin/Lumarin.ITM\n")

set(deb_gzipped)
foreach(pair "doc/lumarin.1;lumarin.1.gz" "${deb_dir}/changelog.Debian;changelog.Debian.gz")
  list(GET pair 0 from)
  list(GET pair 1 to)
  get_filename_component(from ${from} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
  # -n: no name or time in the header, so the same input makes the same bytes. Not
  # VERBATIM: the shell does the redirection.
  add_custom_command(OUTPUT ${deb_dir}/${to}
    COMMAND ${LUMARIN_GZIP} -9nc ${from} > ${deb_dir}/${to}
    DEPENDS ${from})
  list(APPEND deb_gzipped ${deb_dir}/${to})
endforeach()
add_custom_target(lumarin_deb_files ALL DEPENDS ${deb_gzipped})

# The Debian layout: the program in a folder of its own, found through the link on PATH;
# its item file a link to the one the administrator edits.
set(deb COMPONENT deb EXCLUDE_FROM_ALL)
install(TARGETS lumarin RUNTIME DESTINATION lib/lumarin ${deb})
install(FILES ${deb_dir}/lib/Lumarin.ITM DESTINATION lib/lumarin ${deb})
install(FILES ${deb_dir}/bin/lumarin DESTINATION bin ${deb})
install(FILES examples/Lumarin.ITM DESTINATION /etc/lumarin ${deb})
install(FILES ${deb_dir}/lumarin.1.gz DESTINATION share/man/man1 ${deb})
install(FILES ${deb_dir}/copyright ${deb_dir}/changelog.Debian.gz README.md
  DESTINATION share/doc/lumarin ${deb})
install(DIRECTORY examples/ DESTINATION share/doc/lumarin/examples ${deb})
install(FILES completion/lumarin.bash DESTINATION share/bash-completion/completions
  RENAME lumarin ${deb})
install(FILES completion/_lumarin DESTINATION share/zsh/vendor-completions ${deb})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumarin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${LUMARIN_DEB_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "converter of electronic organizer data files into readable text")
# Below the summary; CPack indents the lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Lumarin turns the data file of a pocket electronic organizer
(Shift-JIS text in quoted, comma-separated lines) into a plain text file that
a person can read and print: records laid out in tab columns, free text
wrapped with the Japanese line-breaking rule, and dates, times, alarms,
priorities and marks rendered as readable Japanese. It can also write the
text in UTF-8 and export the data as vCard contacts, an iCalendar calendar or
JSON Lines.")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL deb)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
# Absolute destinations (/etc) go under the staging folder, never into this machine's.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${LUMARIN_DEB_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${deb_dir}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
