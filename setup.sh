#!/bin/sh
# Installs every Debian package the build, the program and the tests need.
# Idempotent: packages already present are skipped, so a second run is quick.
set -e

# clang and its sanitizer/fuzzer runtime: the disc readers run briefly under libFuzzer in the tests.
# SDL2 and OpenGL headers for the window; Xvfb and Mesa's software OpenGL for the window tests,
# with X's core fonts, which SDL's error box draws its text in (the box does not open without them).
# libcurl for the update check and cJSON to read its replies; OpenSSL (library and
# command) for its tests' HTTPS server;
# git gives the build its commit id.
# libvorbis-dev: the reference Ogg Vorbis decoder (vorbisfile) for Ogg audio tracks of a disc image;
# libogg-dev: the Ogg page framing, with which a track's pages are checked before the decoder sees them.
# libsoxr-dev: converts audio tracks not at the CD's 44,100 Hz to it, so they play at their own pitch.
# X11 with its test extension to play the user in the disc picker's window test;
# X11 also tells the key names SDL leaves out (dead accents), and setxkbmap
# switches keyboard layouts on the test display.
# zenity: the desktop's file chooser, the first one the disc picker's Browse calls
# (without one a disc image can only be dropped on its window).
# desktop-file-utils: the desktop's update-desktop-database, which the installer
# runs after it adds or removes its menu entry; its tests run the real one.
# FFmpeg: the movie player's headers (its libraries are loaded at run time) and
# the command-line tool that makes the test videos and the A-law and µ-law WAV tracks.
packages="
build-essential cmake pkg-config
libgtest-dev libgmock-dev libbenchmark-dev
zlib1g-dev liblzma-dev libzstd-dev libflac-dev libmpg123-dev libogg-dev libvorbis-dev libsoxr-dev libstb-dev
flac lame vorbis-tools
binutils-m68k-linux-gnu z80asm
clang libclang-rt-14-dev
libsdl2-dev libgl-dev xvfb xfonts-base libgl1-mesa-dri libglx-mesa0
libcurl4-openssl-dev libcjson-dev libssl-dev openssl git
libx11-dev libxtst-dev x11-xkb-utils
zenity desktop-file-utils
ffmpeg libavcodec-dev libavformat-dev libavutil-dev libswresample-dev
"

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
    echo "setup: installing$missing"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
fi
