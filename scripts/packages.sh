# Debian packages the project needs, sourced by run.sh and test.sh.
# shellcheck shell=bash
# libavformat-dev, libavcodec-dev, libavutil-dev: the reader is built on FFmpeg's
# libraries, from the same release as Debian's ffmpeg.
# nlohmann-json3-dev: the reader writes its answers and reads its questions with it.
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev libuchardet-dev libavformat-dev
    libavcodec-dev libavutil-dev nlohmann-json3-dev)
# fonts-wqy-microhei: one of the Chinese fonts the .deb accepts; libqt6svg6: the
# window's icon is an SVG.
RUN_PACKAGES=(ffmpeg fonts-wqy-microhei qt6-translations-l10n libqt6svg6)
# openbox: a real window manager for the keyboard's tests; at-spi2-core and
# python3-pyatspi: the screen readers' view of the real program;
# qt6-gtk-platformtheme and xdotool: GTK's file dialog, opened and cancelled.
# python3-fusepy and fuse3: a passthrough file system that reports no free block.
TEST_PACKAGES=(libgtest-dev libx11-dev xvfb xauth imagemagick x11-utils tmux clang-format clang-tidy
    dpkg-dev desktop-file-utils file python3-dbusmock dbus appstream python3 openbox at-spi2-core
    python3-pyatspi qt6-gtk-platformtheme xdotool python3-fusepy fuse3)
