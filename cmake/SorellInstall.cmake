# What `cmake --install` puts where, and the Debian package CPack makes of it (scripts/package).
# Included at the end of the top-level CMakeLists, once every program target exists.
include(GNUInstallDirs)

set(SORELL_RESOURCES "${PROJECT_SOURCE_DIR}/resources")

# udev reads its rules below /usr/lib (or /lib, the same folder on a merged-/usr Debian);
# a relative folder lands below the install prefix.
set(SORELL_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING "Where the USB access rule for the heads is installed")

# The programs. The shipped files go to share/sorell (resources/CMakeLists.txt), where the
# programs find them from <prefix>/bin.
set(programs sorell-cli vexo-headsim)
set(manual_pages sorell-cli.1 vexo-headsim.1)
if(TARGET sorell)
    list(PREPEND programs sorell)
    list(PREPEND manual_pages sorell.1)
endif()
install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages, compressed as Debian ships them; -n keeps the archive free of a time stamp.
set(compressed_pages)
foreach(page IN LISTS manual_pages)
    set(compressed "${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz")
    add_custom_command(OUTPUT "${compressed}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/man"
        COMMAND gzip -9 -n -c "${SORELL_RESOURCES}/man/${page}" > "${compressed}"
        DEPENDS "${SORELL_RESOURCES}/man/${page}"
        COMMENT "Compressing the manual page ${page}")
    list(APPEND compressed_pages "${compressed}")
endforeach()
add_custom_target(sorell_manual_pages ALL DEPENDS ${compressed_pages})
install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The USB heads' hidraw devices for the user at the seat.
install(FILES "${SORELL_RESOURCES}/udev/70-sorell-vexo.rules" DESTINATION ${SORELL_UDEV_RULES_DIR})

# The menu entry and its icon, with the desktop program.
if(TARGET sorell)
    install(FILES "${SORELL_RESOURCES}/sorell.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES "${SORELL_RESOURCES}/icons/sorell.svg"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    # Bitmap sizes for the menus and docks that do not scale the SVG, drawn from it at build time.
    find_program(SORELL_RSVG_CONVERT rsvg-convert)
    if(SORELL_RSVG_CONVERT)
        set(bitmaps)
        foreach(size IN ITEMS 16 24 32 48 64 128 256)
            set(bitmap "${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/sorell.png")
            add_custom_command(OUTPUT "${bitmap}"
                COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}"
                COMMAND ${SORELL_RSVG_CONVERT} -w ${size} -h ${size} -o "${bitmap}" "${SORELL_RESOURCES}/icons/sorell.svg"
                DEPENDS "${SORELL_RESOURCES}/icons/sorell.svg"
                COMMENT "Drawing the ${size}x${size} icon")
            list(APPEND bitmaps "${bitmap}")
            install(FILES "${bitmap}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
        endforeach()
        add_custom_target(sorell_icons ALL DEPENDS ${bitmaps})
    else()
        message(STATUS "rsvg-convert (librsvg2-bin) not found: only the SVG icon is installed")
    endif()
endif()

# The package's own documents, where Debian expects them.
set(doc_dir "${CMAKE_INSTALL_DATADIR}/doc/sorell")
set(changelog "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz")
add_custom_command(OUTPUT "${changelog}"
    COMMAND gzip -9 -n -c "${SORELL_RESOURCES}/debian/changelog" > "${changelog}"
    DEPENDS "${SORELL_RESOURCES}/debian/changelog"
    COMMENT "Compressing the package change log")
add_custom_target(sorell_changelog ALL DEPENDS "${changelog}")
install(FILES "${SORELL_RESOURCES}/debian/copyright" "${changelog}" DESTINATION ${doc_dir})

# The Debian package. scripts/package configures a tree with CMAKE_INSTALL_PREFIX=/usr, so the
# share folder compiled into the programs is the one the package fills.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sorell)
set(CPACK_PACKAGE_VENDOR "Quarvex")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control and data acquisition for Vexo residual gas analysers")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Sorell controls the Vexo family of quadrupole residual gas analysers,
small mass spectrometers that measure the partial pressures of the gases
in a vacuum, and acquires their data. A head is reached over a serial
port, a TCP/IP serial adapter or USB; a virtual instrument answering from
a stored spectrum needs no hardware.
.
The package holds the desktop program when it is built, the command line
sorell-cli (engine commands and scans; study files shown, exported as CSV
and imported), the simulated head vexo-headsim, and a udev rule that
gives the user at the seat access to USB heads.")
set(SORELL_PACKAGE_MAINTAINER "Sorell developers <sorell@quarvex.example>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${SORELL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SORELL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quarvex.example/sorell")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt finds its platform plugins at run time; dpkg-shlibdeps cannot see that.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${SORELL_RESOURCES}/debian/postinst;${SORELL_RESOURCES}/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
include(CPack)
