#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine, and does
# nothing when it is all there.
set -euo pipefail
need=()
command -v i686-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-i686)
command -v wine >/dev/null || need+=(wine)
[ -x /usr/lib/wine/wine ] || dpkg -s wine32:i386 >/dev/null 2>&1 || need+=(wine32:i386)
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v clang++ >/dev/null || need+=(clang)
command -v zip >/dev/null || need+=(zip)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
# The ID3v2 oracle test and benchmark: TagLib, and the tag writers that make
# the oracle's corpus (mutagen for the system's own python3).
command -v pkg-config >/dev/null || need+=(pkg-config)
[ -f /usr/include/taglib/mpegfile.h ] || need+=(libtag1-dev)
/usr/bin/python3 -c 'import mutagen' >/dev/null 2>&1 || need+=(python3-mutagen)
command -v eyeD3 >/dev/null || need+=(eyed3)
command -v id3v2 >/dev/null || need+=(id3v2)
command -v lame >/dev/null || need+=(lame)
# The overlay page's test runs it in a real headless browser.
command -v chromium >/dev/null || need+=(chromium)
[ ${#need[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
# apt's progress runs to thousands of lines: it goes to a log, which is shown
# only when the install fails.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mkdir -p "$here/build"
log="$here/build/setup.log"
echo "Installing ${need[*]} (apt's output: build/setup.log)"
if ! {
    case " ${need[*]} " in *":i386"*) $sudo dpkg --add-architecture i386 ;; esac
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${need[@]}"
} >"$log" 2>&1; then
    echo "The install failed; the end of build/setup.log:" >&2
    tail -n 40 "$log" >&2
    exit 1
fi
