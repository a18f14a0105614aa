# Desktop integration and the Debian package.
#   cmake --build build --target package   ->  build/zoltprogrammer_<version>_<arch>.deb
# The package installs under /usr whatever CMAKE_INSTALL_PREFIX says; tools/package.sh
# builds it, checks it with lintian and tries it out.

set(ZOLT_PACKAGE_MAINTAINER "Brevonix Designs <support@brevonix-designs.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(ZOLT_PACKAGE_HOMEPAGE "https://www.brevonix-designs.example")
set(pkg_dir ${PROJECT_SOURCE_DIR}/packaging)
set(pkg_name zoltprogrammer)
set(pkg_docdir ${CMAKE_INSTALL_DATADIR}/doc/${pkg_name})

# The newest changelog entry must be the version being built.
file(STRINGS ${pkg_dir}/debian/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^${pkg_name} \\(${PROJECT_VERSION}\\) ")
    message(WARNING "packaging/debian/changelog does not start with version ${PROJECT_VERSION}: add an entry before building the package")
endif()

install(FILES app/zoltprogrammer.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 22 24 32 48 64 128 256)
    install(FILES app/icons/${size}x${size}/zoltprogrammer.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES tools/icons/zolt.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME zoltprogrammer.svg)
install(FILES ${pkg_dir}/example.brevonix_designs.zoltprogrammer.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Manual pages and the changelog go in compressed, as Debian wants them
# (gzip -n: no name or time stamp, so the bytes depend only on the text).
set(gz_files)
foreach(page ZoltProgrammer.1 ZoltProgrammerUpdater.1 zolt-cli.1)
    set(gz ${CMAKE_BINARY_DIR}/packaging/${page}.gz)
    add_custom_command(OUTPUT ${gz}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
        COMMAND gzip -9n -c ${pkg_dir}/man/${page} > ${gz}
        DEPENDS ${pkg_dir}/man/${page} VERBATIM)
    list(APPEND gz_files ${gz})
    install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
set(changelog_gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND gzip -9n -c ${pkg_dir}/debian/changelog > ${changelog_gz}
    DEPENDS ${pkg_dir}/debian/changelog VERBATIM)
add_custom_target(zolt_package_docs ALL DEPENDS ${gz_files} ${changelog_gz})
install(FILES ${changelog_gz} ${pkg_dir}/debian/copyright DESTINATION ${pkg_docdir})
install(FILES ${pkg_dir}/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ${pkg_name})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${pkg_name})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brevonix Designs")
set(CPACK_PACKAGE_CONTACT "${ZOLT_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "programmer for Ondra frequency generators")
# CPack puts the summary on the Description line and this text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Zolt Ondra Programmer prepares treatment programs for the battery-powered
Ondra frequency generators (Ondra Vesta and Ondra Castor): named lists of
frequency and duration entries with bipolar output, 5 Hz modulation and
dwell. It loads the built-in list of treatments or frequency-table text
files, saves tables, and uploads the whole table into a unit over USB or
reads it back.
.
The package holds the desktop program, the command-line tool zolt-cli for
scripts and batch programming, and a udev rule that lets the user at the
seat use the units' FTDI USB bridges without root.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZOLT_PACKAGE_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The sample styles are drawn for Liberation Sans; any font works.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${pkg_dir}/debian/postinst ${pkg_dir}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
