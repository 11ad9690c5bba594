# The Debian package, built by `cmake --build build --target package` from the
# install rules: uoo9kt_<version>-1_amd64.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME uoo9kt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "uoo9kt maintainers <maintainers@users.noreply.c-seed-78772f0f.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from what the programs link, as dpkg-shlibdeps finds them;
# Qt's Russian catalogue is loaded at run time, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "programming utility for the УОО 9KT alarm-transmission terminal")
# CPack puts the summary first and indents the body as the control file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Keeps a database of the terminal's configuration cards (up to 9000), edits
them in a window with a Russian interface, programs a card into the terminal
and reads the terminal's settings back over an FTDI USB-serial cable.
uoo9kt-cli does the same from scripts; uoo9kt-sim is a terminal simulator on
a pseudo-terminal for trying the programs without a device.

The user must be in the dialout group to use the cable
(sudo usermod -aG dialout USER, then log in again). The package installs a
udev rule that sets the cable's latency timer to 100 ms.")
include(CPack)
