# The installed layout (cmake --install build --prefix P) and the Debian
# packages (scripts/package, cpack -G DEB):
#   bin/                  the programs and the product-name links the Tools menu starts
#   lib/corvane/          the libraries loaded by name (libtocsin, libkestrel, libgannet);
#                         the programs find libtocsin there by RPATH $ORIGIN/../lib/corvane
#   share/corvane/        the shipped data a user's program folder is filled from
#   share/corvane/guide/  the HTML guide (package corvane-doc)
#   share/doc/<package>/  copyright and changelog.Debian.gz
# Install rules without a COMPONENT, anywhere in the tree, go into the package
# corvane (CMAKE_INSTALL_DEFAULT_COMPONENT_NAME, set in the top CMakeLists.txt);
# so do the desktop files, man pages and units of cmake/DesktopIntegration.cmake,
# included below when present. COMPONENT doc goes into corvane-doc; any other
# component is in no package.
include(GNUInstallDirs)

set(CORVANE_LIBRARY_DIR ${CMAKE_INSTALL_LIBDIR}/corvane)
set(CORVANE_DATA_DIR ${CMAKE_INSTALL_DATADIR}/corvane)

set(CORVANE_PROGRAMS meshboard histora mbtool mbtool-picture postrider quillet datawarden dataforge)
set(CORVANE_PLUGINS tocsin kestrel gannet)
foreach(program IN LISTS CORVANE_PROGRAMS)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CORVANE_LIBRARY_DIR}")
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT corvane)
  endif()
endforeach()
foreach(plugin IN LISTS CORVANE_PLUGINS)
  if(TARGET ${plugin})
    # libtocsin loads libkestrel from its own folder by absolute path.
    set_target_properties(${plugin} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${plugin} LIBRARY DESTINATION ${CORVANE_LIBRARY_DIR} COMPONENT corvane)
  endif()
endforeach()

# Meshboard starts the sibling programs and Histora by their product names.
foreach(pair histora:Histora quillet:Quillet datawarden:Datawarden dataforge:Dataforge)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 program)
  list(GET pair 1 product)
  if(TARGET ${program})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
    file(CREATE_LINK ${program} ${CMAKE_BINARY_DIR}/install-links/${product} SYMBOLIC)
    install(FILES ${CMAKE_BINARY_DIR}/install-links/${product} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT corvane)
  endif()
endforeach()

# The shipped data, in the layout of a program folder.
set(data ${CMAKE_SOURCE_DIR}/data)
file(GLOB CORVANE_DATA_FILES CONFIGURE_DEPENDS ${data}/*.bmp ${data}/*.dat ${data}/*.mp3 ${data}/*.oid ${data}/*.mbd)
install(FILES ${CORVANE_DATA_FILES} DESTINATION ${CORVANE_DATA_DIR} COMPONENT corvane)
install(DIRECTORY ${data}/icon DESTINATION ${CORVANE_DATA_DIR} COMPONENT corvane)
# The guide where the help command finds it once the program folder is filled.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/doc/guide DESTINATION ${CORVANE_DATA_DIR} COMPONENT doc)

# Debian's per-package documents: copyright and the compressed changelog.
set(CORVANE_DEBIAN_REVISION 1)
set(changelog ${CMAKE_BINARY_DIR}/package/changelog.Debian.gz)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/package/changelog first_line LIMIT_COUNT 1)
if(NOT first_line MATCHES "^corvane \\(${PROJECT_VERSION}-${CORVANE_DEBIAN_REVISION}\\)")
  message(FATAL_ERROR "cmake/package/changelog must start with corvane (${PROJECT_VERSION}-${CORVANE_DEBIAN_REVISION})")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/package/changelog)
# -n: no name or time stamp in the gzip header, so the package is reproducible.
execute_process(COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/cmake/package/changelog OUTPUT_FILE ${changelog}
                COMMAND_ERROR_IS_FATAL ANY)
set(components corvane doc)
set(packages corvane corvane-doc)
foreach(component package IN ZIP_LISTS components packages)
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/package/copyright ${changelog}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()
# The HTML guide where Debian users look for it.
file(CREATE_LINK ../../corvane/guide ${CMAKE_BINARY_DIR}/package/html SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/package/html DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvane-doc COMPONENT doc)

include(DesktopIntegration)

# CPack: one .deb per component.
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Corvane developers")
if(NOT CPACK_PACKAGE_CONTACT)
  set(CPACK_PACKAGE_CONTACT "Corvane developers <corvane@example.org>")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL corvane doc)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CORVANE_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_CORVANE_PACKAGE_NAME corvane)
set(CPACK_DEBIAN_CORVANE_PACKAGE_SECTION net)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the ODBC drivers of
# the embedded and the central database, the X11 platform plug-in, xdg-open.
set(CPACK_DEBIAN_CORVANE_PACKAGE_RECOMMENDS "libsqliteodbc, qt6-qpa-plugins, xdg-utils")
set(CPACK_DEBIAN_CORVANE_PACKAGE_SUGGESTS "corvane-doc, odbc-postgresql")
set(CPACK_COMPONENT_CORVANE_DESCRIPTION "network monitoring suite with a map of the network
Corvane draws the network as a map of nodes and links and checks every
node by ICMP echo, TCP connect and SNMP, records each result in a
database, and raises alarms with sounds, SMS through a GSM modem and mail.

The package holds Meshboard (the map and monitor), Histora (the record
viewer and reports), Quillet, Datawarden and Dataforge (SMS records,
record management, database settings), mbtool (the command-line tool
and headless monitor) and Postrider (the mail sender).")

set(CPACK_DEBIAN_DOC_PACKAGE_NAME corvane-doc)
set(CPACK_DEBIAN_DOC_PACKAGE_SECTION doc)
set(CPACK_DEBIAN_DOC_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DOC_PACKAGE_SHLIBDEPS OFF)
set(CPACK_COMPONENT_DOC_DESCRIPTION "network monitoring suite with a map of the network - user guide
Corvane draws the network as a map of nodes and links, checks the nodes
and raises alarms.

This package holds the HTML user guide that the programs' help command
opens.")
include(CPack)
