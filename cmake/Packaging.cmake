# `cpack -G DEB` in a build folder makes an installable Debian package of the
# desktop executable with its desktop entry, icons and AppStream metadata.
set(CPACK_PACKAGE_NAME "kavio")
set(CPACK_PACKAGE_VENDOR "Kavio")
set(CPACK_PACKAGE_CONTACT "Kavio desktop team <desktop@kavio.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kavio exam question bank desktop client")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "education")
# Runtime libraries come from dpkg-shlibdeps; the font is not linked but every
# text of the client is Chinese, and Debian installs no CJK font by default.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk")
# Only the desktop program goes into the package, not the stand-in service.
set(CPACK_COMPONENTS_ALL Unspecified)
include(CPack)
