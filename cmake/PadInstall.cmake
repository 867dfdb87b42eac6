# Installation (cmake --install) and the Debian package (cpack -G DEB).
#
#   bin/        the programs, side by side as in the build tree, so each
#               finds its siblings (calsolve, romgrab, romwrite, tapfit)
#               beside itself, plus the files they read beside themselves
#   lib/        libpadlink.so.N (soname), libpadlink.so, pkgconfig/padlink.pc
#   include/padlink/padlink.h
#   share/applications, share/icons/hicolor: the two windowed programs
#   lib/udev/rules.d/70-padsuite.rules: the seat's user may use the controller
#
# Programs reach libpadlink through RUNPATH $ORIGIN/../lib (set at the top).
include_guard(GLOBAL)

# udev reads packaged rules from /usr/lib/udev/rules.d: relative to the
# prefix by default, which is that place for the package (prefix /usr).
set(PAD_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING "Where the udev rule is installed")

# pad_install_beside_programs(<files...>): files a program reads from its own
# folder (tapfit's PJT_Setting.ini) are installed to bin/ with the programs.
function(pad_install_beside_programs)
  install(FILES ${ARGN} DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# Called once every component is added.
function(pad_install_suite)
  install(TARGETS calsolve romgrab romwrite padctl padsim touchtune tapfit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The library needs nothing of its own: no search path once installed.
  set_target_properties(padlink PROPERTIES INSTALL_RPATH "")
  install(TARGETS padlink
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/padlink)

  # Relocatable: the prefix is found from the .pc file's own place.
  file(RELATIVE_PATH pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  configure_file(${CMAKE_SOURCE_DIR}/packaging/padlink.pc.in ${CMAKE_BINARY_DIR}/packaging/padlink.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/padlink.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

  install(FILES ${CMAKE_SOURCE_DIR}/packaging/70-padsuite.rules DESTINATION ${PAD_UDEV_RULES_DIR})

  foreach(app touchtune tapfit)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/${app}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/${app}.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/${app}-48.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps RENAME ${app}.png)
  endforeach()
endfunction()

# The Debian package: dependencies from the linked libraries (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME padsuite)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "padsuite maintainers <padsuite@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "touch-screen controller tools: settings, calibration, ROM dump and update")
set(CPACK_PACKAGE_DESCRIPTION
  "touchtune shows the attached USB touch controller and tunes its threshold and noise
rejection; tapfit calibrates the touch position against the screen; calsolve is
its solver; romgrab dumps and romwrite updates the controller's memory through
libpadlink; padsim emulates the controller.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libpadlink ships in the package itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Apply the udev rule to a controller already plugged in.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst)
include(CPack)
