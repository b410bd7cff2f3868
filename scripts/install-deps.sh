#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if any is missing.
set -euo pipefail
# What the modules and gaugehost need (`install-deps.sh tools`: make demo,
# serve, gallery, bench, manifest), then what the tests add (the default,
# make build and make test).
packages=(
  cmake make g++ pkg-config
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  libunicorn-dev libcairo2-dev libpixman-1-dev libpango1.0-dev libfontconfig-dev zlib1g-dev libpng-dev
  fonts-liberation fonts-dejavu-core fonts-dejavu-extra
  python3-pefile
  nlohmann-json3-dev libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
  libcpp-httplib-dev libboost-dev libmuparser-dev
)
case "${1:-all}" in
  tools) tests=no ;;
  all) tests=yes ;;
  *) echo "usage: scripts/install-deps.sh [tools|all]" >&2; exit 2 ;;
esac
if [ "$tests" = yes ]; then
  packages+=(libgtest-dev g++-mingw-w64-x86-64 debootstrap chromium nodejs)
fi
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  $sudo_cmd apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
fi
# Debian's nodejs comes without npm; other builds of nodejs bring their own.
if [ "$tests" = yes ] && ! command -v npm >/dev/null; then
  $sudo_cmd apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends npm
fi
