# What makes the installed suite a part of the desktop and of the system:
# menu entries, icons, the map MIME type, AppStream metadata, man pages and
# the systemd units. Layout by GNUInstallDirs; every file goes into the
# package "corvane". The checks of these files are tests with label desktop.
include_guard(GLOBAL)
include(GNUInstallDirs)

set(_desktop ${CMAKE_SOURCE_DIR}/data/desktop)
set(_man ${CMAKE_SOURCE_DIR}/data/man)
set(_systemd ${CMAKE_SOURCE_DIR}/data/systemd)
set(_gen ${CMAKE_BINARY_DIR}/desktop)

# Menu entries, metainfo and icons of the two window programs. The PNGs are
# exports of the SVGs: rsvg-convert -w S -h S org.corvane.X.svg -o icons/org.corvane.X-S.png
set(_apps)
if(TARGET meshboard)
  list(APPEND _apps Meshboard)
  install(FILES ${_desktop}/corvane-map.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME corvane.xml COMPONENT corvane)
endif()
if(TARGET histora)
  list(APPEND _apps Histora)
endif()
foreach(app IN LISTS _apps)
  set(id org.corvane.${app})
  install(FILES ${_desktop}/${id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT corvane)
  install(FILES ${_desktop}/${id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT corvane)
  install(FILES ${_desktop}/${id}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          COMPONENT corvane)
  foreach(size 48 128 256)
    install(FILES ${_desktop}/icons/${id}-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${id}.png
            COMPONENT corvane)
  endforeach()
endforeach()

# Man pages, gzipped as Debian installs them. mbtool's COMMANDS section is
# its own --help, written at build time.
find_program(CORVANE_GZIP gzip REQUIRED)
set(_pages)
if(TARGET mbtool)
  add_custom_command(
    OUTPUT ${_gen}/man/mbtool.1
    COMMAND ${CMAKE_COMMAND} -DMBTOOL=$<TARGET_FILE:mbtool> -DTEMPLATE=${_man}/mbtool.1.in
            -DOUT=${_gen}/man/mbtool.1 -P ${_man}/MbtoolManPage.cmake
    DEPENDS mbtool ${_man}/mbtool.1.in ${_man}/MbtoolManPage.cmake
    COMMENT "mbtool.1 from mbtool --help")
  list(APPEND _pages ${_gen}/man/mbtool.1)
endif()
foreach(program meshboard histora postrider)
  if(TARGET ${program})
    configure_file(${_man}/${program}.1 ${_gen}/man/${program}.1 COPYONLY)
    list(APPEND _pages ${_gen}/man/${program}.1)
  endif()
endforeach()
set(_gzipped)
foreach(page IN LISTS _pages)
  add_custom_command(OUTPUT ${page}.gz COMMAND ${CORVANE_GZIP} -9nc ${page} > ${page}.gz DEPENDS ${page} VERBATIM)
  list(APPEND _gzipped ${page}.gz)
endforeach()
add_custom_target(corvane_man_pages ALL DEPENDS ${_gzipped})
install(FILES ${_gzipped} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT corvane)

# systemd units, user and system variants. They name "mbtool" without a
# folder, which systemd finds in /usr/bin or /usr/local/bin, so one file
# fits every prefix (lib/systemd/..., not the multiarch libdir).
if(TARGET mbtool)
  foreach(scope user system)
    install(FILES ${_systemd}/${scope}/corvane-monitor@.service ${_systemd}/${scope}/corvane-prune.service
                  ${_systemd}/${scope}/corvane-prune.timer
            DESTINATION lib/systemd/${scope} COMPONENT corvane)
  endforeach()
endif()

# The checks: each validator runs when it is installed, else the test is
# skipped (exit status 77). The sanitizer and fuzz trees hold other tests.
if(NOT CORVANE_SANITIZE_THREAD AND NOT CORVANE_FUZZ)
  set(_tests ${CMAKE_SOURCE_DIR}/tests/desktop)
  add_test(NAME desktop_files_validate COMMAND ${_tests}/validate-desktop-files.sh ${_desktop})
  if(TARGET meshboard)
    add_test(NAME desktop_second_instance_hands_over
             COMMAND ${_tests}/second-instance-hands-over.sh $<TARGET_FILE:meshboard>)
  endif()
  if(TARGET mbtool)
    add_test(NAME desktop_mbtool_man_page_matches_help
             COMMAND ${_tests}/man-page-matches-help.sh $<TARGET_FILE:mbtool> ${_gen}/man/mbtool.1.gz)
    add_test(NAME desktop_systemd_units_verify COMMAND ${_tests}/verify-units.sh ${_systemd} $<TARGET_FILE:mbtool> ${_gen}/man)
  endif()
  get_property(_desktop_tests DIRECTORY PROPERTY TESTS)
  list(FILTER _desktop_tests INCLUDE REGEX "^desktop_")
  set_tests_properties(${_desktop_tests} PROPERTIES LABELS desktop SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()
