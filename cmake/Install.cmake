# What `cmake --install` puts in place: the three programs, the menu entry and
# icon, the manual pages, the udev rule, and the Debian package's documents.
include(GNUInstallDirs)

install(TARGETS uoo9kt-cli uoo9kt-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The CLI's print module, a private library of the package.
install(TARGETS uoo9kt_cli_print LIBRARY DESTINATION ${UOO9KT_PRINT_MODULE_INSTALL_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
if(UOO9KT_GUI)
  install(TARGETS uoo9kt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES data/uoo9kt.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES data/icons/uoo9kt.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size IN ITEMS 16 22 24 32 48 64 128 256)
    install(FILES data/icons/uoo9kt-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME uoo9kt.png)
  endforeach()
endif()

# Manual pages, compressed as Debian keeps them. The Russian pages go to
# man/ru, so that man formats and caches them apart from the short English
# pages in man1 (a page cached under the C locale has lost its Cyrillic); the
# CLI's Russian page is filled from its own help.
set(man_dir ${CMAKE_CURRENT_BINARY_DIR}/man)
set(man_pages uoo9kt-cli uoo9kt-sim)
if(UOO9KT_GUI)
  list(APPEND man_pages uoo9kt)
endif()
foreach(page IN ITEMS uoo9kt uoo9kt-sim)
  configure_file(man/ru/${page}.1 ${man_dir}/ru/${page}.1 @ONLY)
endforeach()
foreach(page IN LISTS man_pages)
  configure_file(man/${page}.1 ${man_dir}/${page}.1 @ONLY)
endforeach()
add_custom_command(
  OUTPUT ${man_dir}/ru/uoo9kt-cli.1
  COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:uoo9kt-cli> -DTEMPLATE=${CMAKE_CURRENT_SOURCE_DIR}/man/ru/uoo9kt-cli.1.in
          -DOUTPUT=${man_dir}/ru/uoo9kt-cli.1 -DPROJECT_VERSION=${PROJECT_VERSION}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/CliManual.cmake
  DEPENDS uoo9kt-cli man/ru/uoo9kt-cli.1.in cmake/CliManual.cmake
  COMMENT "Manual page of uoo9kt-cli from its help")
set(manuals)
foreach(language IN ITEMS en ru)
  set(pages_of_${language})
  set(folder ${man_dir})
  if(language STREQUAL "ru")
    set(folder ${man_dir}/ru)
  endif()
  foreach(page IN LISTS man_pages)
    add_custom_command(
      OUTPUT ${folder}/${page}.1.gz
      COMMAND gzip -9nkf ${page}.1
      DEPENDS ${folder}/${page}.1
      WORKING_DIRECTORY ${folder})
    list(APPEND pages_of_${language} ${folder}/${page}.1.gz)
  endforeach()
  list(APPEND manuals ${pages_of_${language}})
endforeach()
install(FILES ${pages_of_en} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${pages_of_ru} DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1)

# The udev rule only means something where udev reads it: under the /usr
# prefix that is lib/udev/rules.d; elsewhere it is kept with the program's data
# for the administrator to copy. The prefix is known only at install time
# (CPack installs under a staging prefix of its own), so the choice is made then.
set(udev_rule ${CMAKE_CURRENT_SOURCE_DIR}/data/99-uoo9kt-ftdi.rules)
install(CODE "
  if(CMAKE_INSTALL_PREFIX MATCHES \"(^|/_CPack_Packages/.*)/usr$\")
    set(udev_dir \"lib/udev/rules.d\")
  else()
    set(udev_dir \"${CMAKE_INSTALL_DATADIR}/uoo9kt\")
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/\${udev_dir}\" TYPE FILE FILES \"${udev_rule}\")
")

configure_file(packaging/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian.gz
  COMMAND gzip -9nkf changelog.Debian
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packaging)
install(FILES packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Not an upload to Debian's archive: there is no bug report for the first release to close.
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME uoo9kt)

add_custom_target(installed_files ALL DEPENDS ${manuals} ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian.gz)
