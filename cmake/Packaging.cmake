# `cpack -G DEB` in a build folder makes an installable Debian package of the
# desktop executable with its desktop entry, icons and AppStream metadata;
# `scripts/package-check.sh` installs it with apt and starts it.
set(CPACK_PACKAGE_NAME "kavio")
set(CPACK_PACKAGE_VENDOR "Kavio")
set(CPACK_PACKAGE_CONTACT "Kavio desktop team <desktop@kavio.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kavio exam question bank desktop client")
set(CPACK_PACKAGE_DESCRIPTION
    "Sign in with the phone app, choose an examination, practise chapters and past papers,\ntake timed simulated exams and review wrong questions, favourites, notes and comments.")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "education")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The debug information stays in the build folder; the package carries the
# stripped program (the web client is inside it either way).
set(CPACK_STRIP_FILES ON)
# Runtime libraries come from dpkg-shlibdeps. What the program does not link
# but the client needs is named here:
# - a CJK font: every text of the client is Chinese, and Debian installs none
#   by default;
# - the GStreamer plugins with which WebKitGTK plays the questions' audio and
#   video (MP3 and AAC audio, H.264 in MP4, HLS): libwebkit2gtk only depends
#   on base and good and merely recommends the decoders (libav), the
#   demuxers of bad and the GL video sink, which a system installing without
#   recommends would lack;
# - an audio output for GStreamer.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-noto-cjk, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav, gstreamer1.0-gl, gstreamer1.0-pulseaudio | gstreamer1.0-pipewire | gstreamer1.0-alsa")
# Only the desktop program goes into the package, not the stand-in service.
set(CPACK_COMPONENTS_ALL Unspecified)
include(CPack)
