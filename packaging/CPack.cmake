# SPDX-FileCopyrightText: The Abgleich authors
# SPDX-License-Identifier: Apache-2.0
# Installation and the Debian package: the tool, the bench simulator, the menu's launcher,
# the desktop entry, AppStream data and icon, the manual pages, the operator guide, the
# copyright and change log, and an example device for the simulator.
include(GNUInstallDirs)

set(abgleich_pkg ${CMAKE_SOURCE_DIR}/packaging)
set(abgleich_gen ${CMAKE_BINARY_DIR}/packaging)
set(abgleich_docdir ${CMAKE_INSTALL_DATADIR}/doc/abgleich)

install(TARGETS abgleich bench-sim abgleich-export RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The menu entry starts the tool in its own folder below the user's data directory.
install(PROGRAMS ${abgleich_pkg}/abgleich-starten DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package) also drops the compiler's notes, as Debian's own
# packages do.
install(CODE "
if(CMAKE_INSTALL_DO_STRIP)
    foreach(program abgleich abgleich-bench-sim)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                                --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
endif()")

install(FILES ${abgleich_pkg}/abgleich.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# AppStream data: the release is the newest entry of CHANGELOG.md, which must be this
# project's version (the change log's build checks that too).
file(STRINGS ${CMAKE_SOURCE_DIR}/CHANGELOG.md abgleich_release REGEX "^## " LIMIT_COUNT 1)
if(NOT abgleich_release MATCHES "^## ${PROJECT_VERSION} \\(([0-9-]+)\\)$")
    message(FATAL_ERROR "CHANGELOG.md: the newest entry is not \"## ${PROJECT_VERSION} (date)\"")
endif()
set(ABGLEICH_RELEASE_DATE ${CMAKE_MATCH_1})
configure_file(${abgleich_pkg}/de.abgleich.abgleich.metainfo.xml
               ${abgleich_gen}/de.abgleich.abgleich.metainfo.xml @ONLY)
install(FILES ${abgleich_gen}/de.abgleich.abgleich.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${abgleich_pkg}/abgleich.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/tools/bench-sim/default-device.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/abgleich RENAME beispiel-pruefstand.txt)
# The plant ledger's scripts for the plant's database administrator.
install(FILES ${CMAKE_SOURCE_DIR}/sql/plant/create.sql ${CMAKE_SOURCE_DIR}/sql/plant/upgrade-5.sql
              ${CMAKE_SOURCE_DIR}/sql/plant/upgrade-6.sql ${CMAKE_SOURCE_DIR}/sql/plant/upgrade-7.sql
              ${CMAKE_SOURCE_DIR}/sql/plant/device_summary.sql
              ${CMAKE_SOURCE_DIR}/sql/plant/roles.sql ${CMAKE_SOURCE_DIR}/sql/plant/ledger.sql
              ${CMAKE_SOURCE_DIR}/sql/plant/upload_reports.sql
              ${CMAKE_SOURCE_DIR}/sql/plant/upload_states.sql
        DESTINATION ${CMAKE_INSTALL_DATADIR}/abgleich/sql/plant)
install(FILES ${abgleich_pkg}/abgleich.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME abgleich)

# The installed guide names the version it belongs to; the one in the source tree points
# to `abgleich --version` instead.
file(READ ${CMAKE_SOURCE_DIR}/docs/bedienungsanleitung.md abgleich_guide)
string(REPLACE "Version: siehe `abgleich --version`" "Version ${PROJECT_VERSION}" abgleich_guide
               "${abgleich_guide}")
file(CONFIGURE OUTPUT ${abgleich_gen}/bedienungsanleitung.md CONTENT "${abgleich_guide}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/docs/bedienungsanleitung.md)
install(FILES ${abgleich_gen}/bedienungsanleitung.md ${abgleich_pkg}/copyright
        DESTINATION ${abgleich_docdir})

# Manual pages and the change log, compressed as Debian wants them (gzip -9n: no name, no
# time stamp, so the same sources give the same bytes). The manual pages name the files
# below the prefix they are installed to, so they are made when installing.
foreach(page abgleich abgleich-bench-sim abgleich-export abgleich-starten)
    install(CODE "
set(page \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1/${page}.1.gz\")
message(STATUS \"Installing: \${page}\")
execute_process(COMMAND \"${CMAKE_COMMAND}\" -DIN=${abgleich_pkg}/man/${page}.1 -DOUT=\${page}
                        -DDATADIR=\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}
                        -DDOCDIR=\${CMAKE_INSTALL_PREFIX}/${abgleich_docdir}
                        -P ${abgleich_pkg}/manpage.cmake
                COMMAND_ERROR_IS_FATAL ANY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES \${page})")
endforeach()
set(abgleich_generated)
# The package's change log in Debian's format, from CHANGELOG.md; its newest entry must be
# this project's version.
add_custom_command(OUTPUT ${abgleich_gen}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/CHANGELOG.md
            -DVERSION=${PROJECT_VERSION} -DOUT=${abgleich_gen}/changelog
            -P ${abgleich_pkg}/changelog.cmake
    COMMAND ${CMAKE_COMMAND} -DIN=${abgleich_gen}/changelog -DOUT=${abgleich_gen}/changelog.gz
            -P ${abgleich_pkg}/gzip.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${abgleich_pkg}/changelog.cmake
            ${abgleich_pkg}/gzip.cmake
    COMMENT "Debian change log from CHANGELOG.md" VERBATIM)
list(APPEND abgleich_generated ${abgleich_gen}/changelog.gz)
install(FILES ${abgleich_gen}/changelog.gz DESTINATION ${abgleich_docdir})
add_custom_target(package-files ALL DEPENDS ${abgleich_generated})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME abgleich)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Abgleich authors")
set(CPACK_PACKAGE_CONTACT "Pruefstand-Abgleich <abgleich@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "calibration tool for test benches")
# Lines of at most 80 characters; CPack keeps the line breaks.
set(CPACK_PACKAGE_DESCRIPTION
    "Reads the correction coefficients (offset and gain) of every measuring point
from a test bench's controller over TCP, fits new ones from reference and
displayed values by least squares, charts the deviations before and after, and
sends the new coefficients back after a password. Every upload is kept in a
change log, a CSV record per device, a PDF adjustment report and a records
database (SQLite, optionally a plant-wide PostgreSQL server). The user
interface is German.
.
Includes a bench simulator (abgleich-bench-sim) for training and a launcher
for the desktop menu that keeps the tool's files below the user's data
directory.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries the programs link come from dpkg-shlibdeps; by hand only what it cannot see:
# the SQL driver plugin Qt loads at run time, the fonts the window and reports are laid out
# in, and Qt's German texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite (>= 6.4), fonts-liberation, qt6-translations-l10n")
# The plant-wide database is optional: its driver is recommended, not required.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql (>= 6.4)")
include(CPack)
