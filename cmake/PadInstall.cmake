# Installation (cmake --install) and the Debian packages (cpack -G DEB).
#
#   bin/        the programs, side by side as in the build tree, so each
#               finds its siblings (calsolve, romgrab, romwrite, tapfit)
#               beside itself; tapfit-launch, the desktop entry's start
#   lib/        libpadlink.so.N (soname), libpadlink.so, pkgconfig/padlink.pc
#   include/padlink/padlink.h
#   share/man/man1       a manual page for every program (docs/man);
#   share/man/man5       padsuite-files(5), the files they keep and read
#   share/applications, share/icons/hicolor: the two windowed programs
#   lib/udev/rules.d/70-padsuite.rules: the seat's user may use the controller
#   /etc/padsuite/PJT_Setting.ini (prefix /usr), else <prefix>/etc/padsuite:
#               tapfit's default settings, a configuration file
#
# Components, one Debian package each:
#   programs         padsuite             the programs and all the rest above
#   library          libpadlink1          the shared library (named after its soname)
#   development      libpadlink-dev       header, libpadlink.so link, padlink.pc
#   programs_dbgsym  padsuite-dbgsym      the programs' debug symbols
#   library_dbgsym   libpadlink1-dbgsym   the library's debug symbols
# The package's programs and library are stripped; their debug symbols go
# to lib/debug/.build-id/, where gdb finds them by build id.
#
# Programs reach libpadlink through RUNPATH $ORIGIN/../lib (PAD_INSTALL_RUNPATH).
include_guard(GLOBAL)

# pad_install_settings(<file>): tapfit's default settings file, where tapfit
# looks for it after its own folder and the user's: /etc/padsuite for the
# prefix /usr (the package), as the GNU rules have it, the prefix's own
# etc/padsuite otherwise. The prefix is the one given at install time.
function(pad_install_settings file)
  get_filename_component(file ${file} ABSOLUTE)
  install(CODE "
    string(REGEX REPLACE \"/+$\" \"\" prefix \"\${CMAKE_INSTALL_PREFIX}\")
    if(prefix STREQUAL \"/usr\" OR prefix STREQUAL \"\")
      set(dir /etc/padsuite)
    else()
      set(dir \${prefix}/etc/padsuite)
    endif()
    file(INSTALL \"${file}\" DESTINATION \"\${dir}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    " COMPONENT programs)
endfunction()

# The copyright file and the compressed changelog each package carries in
# share/doc/<package>.
function(pad_install_package_docs)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
  set(gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/packaging/changelog > ${gz}
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
    COMMENT "Debian changelog")
  add_custom_target(package_changelog ALL DEPENDS ${gz})
  foreach(pair programs:padsuite library:libpadlink1 development:libpadlink-dev
               programs_dbgsym:padsuite-dbgsym library_dbgsym:libpadlink1-dbgsym)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 component)
    list(GET pair 1 package)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${gz}
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
    # Warnings that stay, each with its reason, beside the package.
    set(overrides ${CMAKE_SOURCE_DIR}/packaging/lintian/${package})
    if(EXISTS ${overrides})
      install(FILES ${overrides} DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT ${component})
    endif()
  endforeach()
endfunction()

# pad_install_debug_symbols(<component> <targets...>): the debug
# information of each target, as <prefix>/lib/debug/.build-id/NN/REST.debug.
function(pad_install_debug_symbols component)
  find_program(PAD_OBJCOPY NAMES objcopy REQUIRED)
  find_program(PAD_READELF NAMES readelf REQUIRED)
  foreach(target IN LISTS ARGN)
    install(CODE "
      set(PAD_DEBUG_FILE \"$<TARGET_FILE:${target}>\")
      set(PAD_DEBUG_SCRATCH \"${CMAKE_BINARY_DIR}/debug-symbols/$<TARGET_FILE_NAME:${target}>.debug\")
      set(PAD_OBJCOPY \"${PAD_OBJCOPY}\")
      set(PAD_READELF \"${PAD_READELF}\")
      include(\"${CMAKE_SOURCE_DIR}/cmake/InstallDebugSymbols.cmake\")
      " COMPONENT ${component})
  endforeach()
endfunction()

# Called once every component is added.
function(pad_install_suite)
  set(programs calsolve romgrab romwrite padsim touchtune tapfit padctl)
  # Linked with the RUNPATH they keep until the install sets theirs: their
  # own folder (libpadlink beside them); none for the library.
  set_target_properties(${programs} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN")
  set_target_properties(padlink PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "")
  install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  # Each installed program finds libpadlink in lib/, nowhere else.
  find_program(PAD_PATCHELF patchelf)
  if(NOT PAD_PATCHELF)
    install(CODE "message(FATAL_ERROR \"patchelf is needed to install the programs (scripts/deps.sh)\")"
      COMPONENT programs)
  endif()
  foreach(program IN LISTS programs)
    install(CODE "
      execute_process(COMMAND \"${PAD_PATCHELF}\" --set-rpath \"${PAD_INSTALL_RUNPATH}\"
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>\"
        COMMAND_ERROR_IS_FATAL ANY)
      " COMPONENT programs)
  endforeach()
  install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/tapfit-launch
    DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)

  install(TARGETS padlink
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/padlink COMPONENT development)

  # Relocatable: the prefix is found from the .pc file's own place.
  file(RELATIVE_PATH pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  configure_file(${CMAKE_SOURCE_DIR}/packaging/padlink.pc.in ${CMAKE_BINARY_DIR}/packaging/padlink.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/padlink.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

  install(FILES ${CMAKE_SOURCE_DIR}/packaging/70-padsuite.rules DESTINATION ${PAD_UDEV_RULES_DIR} COMPONENT programs)

  foreach(app touchtune tapfit)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/${app}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT programs)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/${app}.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT programs)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/${app}-48.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps RENAME ${app}.png COMPONENT programs)
  endforeach()

  pad_install_debug_symbols(programs_dbgsym ${programs})
  pad_install_debug_symbols(library_dbgsym padlink)

  pad_install_package_docs()
endfunction()

# The Debian packages, the Debian way: one per component, stripped, the
# debug symbols in -dbgsym packages, dependencies from the linked libraries
# (dpkg-shlibdeps) and between the components. (CPack's own debuginfo
# packages list absolute build paths in their md5sums and carry no
# copyright file: lintian rejects them.)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME padsuite)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${PAD_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs library development programs_dbgsym library_dbgsym)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The shlibs file of libpadlink1 (only that package holds a library).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# A component's dependencies become Depends: <package> (= version).
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Installed binaries are stripped (install/strip); the debug symbols are
# packaged from the unstripped files by the *_dbgsym components.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME padsuite)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_PROGRAMS_DEPENDS library)
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION
  "touch-screen controller tools: settings, calibration, ROM dump and update
touchtune shows the attached USB touch controller and tunes its threshold and
noise rejection; tapfit calibrates the touch position against the screen;
calsolve is its solver; romgrab dumps and romwrite updates the controller's
memory through libpadlink; padctl does all of it from a console, with
backups; padsim emulates the controller.")
# libpadlink is found in the build tree; its package is named by the
# component dependency above.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
# Apply the udev rule to a controller already plugged in; the default
# settings file is a configuration file.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/postinst ${CMAKE_SOURCE_DIR}/packaging/conffiles)

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libpadlink1)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
  "I/O library for the USB touch-screen controller
libpadlink reaches the touch controller through its hidraw interface, or the
padsim emulator, with a C interface: identify, memory read, ROM write,
calibration command, reset and touch delivery.")
# The dynamic linker's cache is refreshed by a trigger, not by scripts.
# CPack writes postinst and postrm scripts calling ldconfig unless the
# package brings its own: naming them (they do not exist) keeps it from
# writing any.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/libpadlink1/triggers
  ${CMAKE_SOURCE_DIR}/packaging/libpadlink1/none/postinst
  ${CMAKE_SOURCE_DIR}/packaging/libpadlink1/none/postrm)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libpadlink-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "I/O library for the USB touch-screen controller - development files
The C header padlink.h, the libpadlink.so link and the pkg-config file
padlink.pc, to build programs that talk to the touch controller.")
foreach(pair PROGRAMS:padsuite:programs LIBRARY:libpadlink1:library)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 c)
  list(GET pair 1 package)
  list(GET pair 2 component)
  set(CPACK_DEBIAN_${c}_DBGSYM_PACKAGE_NAME ${package}-dbgsym)
  set(CPACK_DEBIAN_${c}_DBGSYM_PACKAGE_SECTION debug)
  set(CPACK_DEBIAN_${c}_DBGSYM_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_COMPONENT_${c}_DBGSYM_DEPENDS ${component})
  set(CPACK_COMPONENT_${c}_DBGSYM_DESCRIPTION "debug symbols for ${package}
The debug information of the stripped binaries in ${package}, found by
gdb and other debuggers through each binary's build id.")
endforeach()
include(CPack)
