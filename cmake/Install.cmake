# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install` puts under the prefix, and the Debian package CPack makes of it
# (scripts/package). Everything here is in the component "system", so another layout installed
# from the same tree (an app folder, say) never ends up in the .deb.

# libpathwright is the program's own: other programs are not meant to link it and it keeps no
# stable ABI, so it lies in a private folder beside the libraries that use it, which find it
# through their RUNPATH $ORIGIN, instead of being a public library with a versioned SONAME (which
# Debian would want in a package of its own). The program links none of them: it finds its
# libraries and the route program in lib/pathwright, or in the lib/ beside bin/ of an app folder
# (src/front.cpp), and carries no RUNPATH.
set_target_properties(pathwright PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
install(TARGETS pathwright-program RUNTIME DESTINATION bin COMPONENT system)
install(TARGETS pathwright LIBRARY DESTINATION lib/pathwright COMPONENT system)
# The window's library and the command library, which the program loads through the same RPATH.
install(TARGETS pathwright-window pathwright-commands LIBRARY DESTINATION lib/pathwright
  COMPONENT system)
# The network's library, which the window's library loads on first use from beside itself.
install(TARGETS pathwright-net LIBRARY DESTINATION lib/pathwright COMPONENT system)
# The route program, which the program runs for --route.
install(TARGETS pathwright-route-program RUNTIME DESTINATION lib/pathwright COMPONENT system)

set(pw_linux ${PROJECT_SOURCE_DIR}/packaging/linux)
set(pw_debian ${PROJECT_SOURCE_DIR}/packaging/debian)
set(PW_PACKAGE_MAINTAINER "Pathwright developers <packages@pathwright.app>" CACHE STRING
  "Maintainer field of the Debian package and its changelog")
# The release's date is its commit's (or SOURCE_DATE_EPOCH's), so one version always carries one
# date and the same commit makes the same package.
set(pw_epoch "$ENV{SOURCE_DATE_EPOCH}")
if(pw_epoch STREQUAL "")
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE pw_commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(ENV{SOURCE_DATE_EPOCH} "${pw_commit_time}")
endif()
string(TIMESTAMP PW_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP PW_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${pw_epoch}")
set(RELEASE_DATE ${PW_RELEASE_DATE})
configure_file(${pw_linux}/app.pathwright.Pathwright.metainfo.xml
  ${PROJECT_BINARY_DIR}/packaging/app.pathwright.Pathwright.metainfo.xml @ONLY)
configure_file(${pw_debian}/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)

install(FILES ${pw_linux}/pathwright.desktop DESTINATION share/applications COMPONENT system)
install(FILES ${pw_linux}/pathwright.svg DESTINATION share/icons/hicolor/scalable/apps
  COMPONENT system)
install(FILES ${PROJECT_BINARY_DIR}/packaging/app.pathwright.Pathwright.metainfo.xml
  DESTINATION share/metainfo COMPONENT system)
install(FILES ${pw_linux}/pathwright-mime.xml DESTINATION share/mime/packages
  RENAME pathwright.xml COMPONENT system)
install(FILES ${pw_debian}/lintian-overrides DESTINATION share/lintian/overrides RENAME pathwright
  COMPONENT system)
# Under the prefix, so a user's own prefix installs without root; udev reads /usr/lib/udev too.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/udev/70-pathwright-garmin.rules
  DESTINATION lib/udev/rules.d COMPONENT system)

# The man page is the program's own --help, so it cannot drift from it. The run gets a scratch
# home: the program sets up its settings and log folders on every start. The sanitizer tree makes
# no package, and its program may report leaks at exit.
find_program(PW_HELP2MAN help2man)
find_program(PW_GZIP gzip)
set(pw_man ${PROJECT_BINARY_DIR}/packaging/pathwright.1)
set(pw_scratch_home ${PROJECT_BINARY_DIR}/packaging/help-home)
if(PW_HELP2MAN AND PW_GZIP AND NOT PW_SANITIZE)
  add_custom_command(OUTPUT ${pw_man}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pw_scratch_home}
    COMMAND ${CMAKE_COMMAND} -E env HOME=${pw_scratch_home} XDG_CONFIG_HOME=${pw_scratch_home}/config
      XDG_DATA_HOME=${pw_scratch_home}/data XDG_STATE_HOME=${pw_scratch_home}/state
      ${PW_HELP2MAN} --locale=C.UTF-8 --no-info --no-discard-stderr --version-string=${PROJECT_VERSION}
      "--name=move routes, tracks and maps between this computer and a Garmin GPS"
      --output=${pw_man} $<TARGET_FILE:pathwright-program>
    COMMAND ${PW_GZIP} -9nf ${pw_man}
    DEPENDS pathwright-program
    COMMENT "Writing the man page from pathwright --help"
    VERBATIM)
  add_custom_target(pathwright-man ALL DEPENDS ${pw_man}.gz)
  install(FILES ${pw_man}.gz DESTINATION share/man/man1 COMPONENT system)
elseif(NOT PW_SANITIZE)
  message(STATUS "help2man or gzip not found: no man page (scripts/setup installs help2man)")
endif()
# Debian wants the changelog compressed at the highest level and without a time stamp.
if(PW_GZIP)
  execute_process(COMMAND ${PW_GZIP} -9nkf ${PROJECT_BINARY_DIR}/packaging/changelog
    COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION share/doc/pathwright
    COMPONENT system)
endif()
install(FILES ${pw_debian}/copyright DESTINATION share/doc/pathwright COMPONENT system)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pathwright)
set(CPACK_PACKAGE_VENDOR Pathwright)
set(CPACK_PACKAGE_CONTACT "${PW_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "GPS route and map manager for Garmin units")
set(CPACK_PACKAGE_DESCRIPTION
  "Pathwright moves routes, tracks, places and maps between this computer and a
Garmin GPS unit plugged in by USB, over MTP or as a USB drive. It keeps every
recorded track in a history, builds gmapsupp.img from map bundles, reads Garmin
IMG maps to draw them and to route on their roads, and plans road trips split
into days. Nothing is deleted from a unit without a copy on the computer.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL system)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_NAME pathwright)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://pathwright.app)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds only the libraries the binaries name. libarchive and libmtp are loaded on
# first use (base/src/base/archive_library.h, kit/src/mtp/libmtp_calls.cpp), so they are named
# here, at the versions the functions we call need by their symbols files.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libarchive13 (>= 3.3.3), libmtp9 (>= 1.1.0)")
# The look's faces; without them it falls back to the desktop's own.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-lato, fonts-opendin, fonts-roboto-unhinted")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${pw_debian}/postinst;${pw_debian}/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
