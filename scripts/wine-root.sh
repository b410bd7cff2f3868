#!/usr/bin/env bash
# A Debian root with a 64-bit Wine that runs 32-bit Windows programs in its
# new WoW64 mode (no 32-bit Linux program involved), made once per machine.
#
#   scripts/wine-root.sh ensure [--smoke PROGRAM.exe [ARG]...]
#       makes the root if it is missing (a few minutes), checks that it works
#       and prints its path. The check starts Wine (its own cmd.exe, exit 0)
#       and, where the kernel runs 32-bit code, PROGRAM with its ARGs (e.g.
#       the lane's host loading one shipped module), which must exit 0 too;
#       the folders of PROGRAM and of ARGs that are files are shared. A root
#       that fails the check is made again, once.
#   scripts/wine-root.sh run [--share DIR]... PROGRAM.exe [ARG]...
#       runs a Windows console program in the root; each DIR (and the
#       program's folder) is visible at its own path, so Unix paths below
#       it mean the same file inside (Wine's drive Z: is /)
#
# The root lives in $ORVANE_WINE_ROOT, else /var/cache/orvane-wine (as root),
# else ${XDG_CACHE_HOME:-~/.cache}/orvane-wine. The apt mirror is the first
# Debian archive in this machine's apt sources; $ORVANE_WINE_MIRROR overrides it.
# Every run happens in its own mount and process namespace with a throw-away
# copy of the Wine prefix, so runs may go in parallel and leave nothing behind.
set -euo pipefail

readonly recipe=1   # raise when the recipe below changes: old roots are remade
readonly suite=trixie
readonly prefix_in_root=/opt/wineprefix

die() { echo "wine-root: $*" >&2; exit 2; }

cache_dir() {
  if [ -n "${ORVANE_WINE_ROOT:-}" ]; then echo "$ORVANE_WINE_ROOT"
  elif [ "$(id -u)" -eq 0 ]; then echo /var/cache/orvane-wine
  else echo "${XDG_CACHE_HOME:-$HOME/.cache}/orvane-wine"
  fi
}

need_tools() {
  [ "$(id -u)" -eq 0 ] || die "making and entering the Wine root needs root (debootstrap, chroot, mount); run as root"
  local t
  for t in "$@"; do
    command -v "$t" >/dev/null 2>&1 || die "missing tool '$t' (scripts/install-deps.sh installs it)"
  done
}

# The first Debian archive URI of the machine's apt sources (deb822 and
# one-line formats), leaving security archives aside.
apt_mirror() {
  if [ -n "${ORVANE_WINE_MIRROR:-}" ]; then echo "$ORVANE_WINE_MIRROR"; return; fi
  local f uri=""
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri=$(awk 'tolower($1)=="uris:" { for (i = 2; i <= NF; i++) print $i }' "$f" |
          grep -v -- '-security' | grep -m1 '/debian/\?$' || true)
    [ -n "$uri" ] && break
  done
  if [ -z "$uri" ]; then
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      uri=$(awk '$1=="deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/ && $i !~ /=/) { print $i; break } }' "$f" |
            grep -v -- '-security' | grep -m1 '/debian/\?$' || true)
      [ -n "$uri" ] && break
    done
  fi
  [ -n "$uri" ] || die "no Debian archive found in /etc/apt/sources*; set ORVANE_WINE_MIRROR to one"
  echo "${uri%/}"
}

# Runs "$@" chrooted into $1 with /proc, /sys and /dev mounted, in a private
# mount and process namespace (everything started inside ends with it).
in_root() {
  local root=$1; shift
  unshare --mount --pid --fork --propagation private -- bash -euo pipefail -c '
    root=$1; shift
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs tmpfs "$root/tmp"
    exec chroot "$root" "$@"' in_root "$root" "$@"
}

build_root() {
  local dir=$1 root=$1/root tmp=$1/root.new mirror
  need_tools debootstrap unshare chroot mount flock
  mirror=$(apt_mirror)
  echo "wine-root: making the Wine root in $root from $mirror (once per machine, a few minutes)" >&2
  rm -rf "$tmp"
  debootstrap --variant=minbase "$suite" "$tmp" "$mirror" >"$dir/debootstrap.log" 2>&1 ||
    die "debootstrap $suite from $mirror failed; see $dir/debootstrap.log"
  echo "deb $mirror $suite main" >"$tmp/etc/apt/sources.list"
  in_root "$tmp" /bin/bash -euo pipefail -c '
    export DEBIAN_FRONTEND=noninteractive
    dpkg --add-architecture i386
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends wine64 libwine >/dev/null
    # The amd64 libwine carries no 32-bit Windows DLLs; they are PE files in
    # libwine:i386, whose 32-bit Linux dependencies we do not want.
    cd /tmp
    apt-get download -qq libwine:i386
    dpkg-deb -x libwine_*_i386.deb x
    cp -a x/usr/lib/i386-linux-gnu/wine/i386-windows/. /usr/lib/x86_64-linux-gnu/wine/i386-windows/
    apt-get clean
    WINEPREFIX='"$prefix_in_root"' WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
      /usr/lib/wine/wine64 wineboot -u
    # Wait for the server to write the registry before the namespace ends.
    for s in /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver; do
      if [ -x "$s" ]; then WINEPREFIX='"$prefix_in_root"' "$s" -w; break; fi
    done
  ' >"$dir/setup.log" 2>&1 || die "installing Wine in the root failed; see $dir/setup.log"
  [ -f "$tmp/usr/lib/x86_64-linux-gnu/wine/i386-windows/kernel32.dll" ] ||
    die "the root has no 32-bit Windows DLLs; see $dir/setup.log"
  [ -f "$tmp$prefix_in_root/system.reg" ] || die "wineboot made no prefix; see $dir/setup.log"
  rm -rf "$root"
  mv "$tmp" "$root"
  echo "$recipe" >"$dir/recipe"
}

# Whether this machine runs 32-bit x86 code in a 64-bit process, as Wine's
# WoW64 needs: getpid through the kernel's 32-bit entry (int 0x80), in a
# child that a missing entry kills.
runs_32_bit_code() {
  /usr/bin/python3 - <<'PY' 2>/dev/null
import ctypes, mmap, os, sys
pid = os.fork()
if pid == 0:
    code = mmap.mmap(-1, 4096, prot=mmap.PROT_READ | mmap.PROT_WRITE | mmap.PROT_EXEC)
    code.write(bytes([0xB8, 20, 0, 0, 0, 0xCD, 0x80, 0xC3]))  # mov eax, 20; int 0x80; ret
    f = ctypes.CFUNCTYPE(ctypes.c_long)(ctypes.addressof(ctypes.c_char.from_buffer(code)))
    os._exit(0 if f() == os.getpid() else 1)
_, status = os.waitpid(pid, 0)
sys.exit(0 if os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0 else 1)
PY
}

# The root's check (see ensure); its output goes to $dir/smoke.log.
smoke() {
  local dir=$1; shift
  local shares=() a
  {
    echo "== Wine starts: cmd.exe /c exit 0"
    timeout 300 "$0" run cmd.exe /c exit 0 || return 1
    if [ $# -gt 0 ]; then
      if ! runs_32_bit_code; then
        echo "== $1 skipped: this kernel runs no 32-bit code"
        return 0
      fi
      for a in "${@:2}"; do
        if [ -f "$a" ]; then shares+=(--share "$(dirname "$a")"); fi
      done
      echo "== $*"
      timeout 300 "$0" run "${shares[@]}" "$@" || return 1
    fi
    echo "== passed"
  } >"$dir/smoke.log" 2>&1
}

ensure() {
  local dir; dir=$(cache_dir)
  local smoke_args=()
  if [ "${1:-}" = --smoke ]; then
    [ $# -ge 2 ] || die "--smoke needs a program"
    shift
    smoke_args=("$@")
  elif [ $# -gt 0 ]; then
    die "ensure takes only --smoke PROGRAM [ARG]..."
  fi
  need_tools flock
  mkdir -p "$dir"
  exec 9>"$dir/lock"
  flock 9
  # Another run may have made it while we waited.
  if [ "$(cat "$dir/recipe" 2>/dev/null)" != "$recipe" ] || [ ! -d "$dir/root" ]; then
    build_root "$dir"
  fi
  if ! smoke "$dir" "${smoke_args[@]}"; then
    echo "wine-root: the root in $dir/root failed its check (see $dir/smoke.log); making it again" >&2
    cp "$dir/smoke.log" "$dir/smoke-before-remake.log"
    build_root "$dir"
    smoke "$dir" "${smoke_args[@]}" ||
      die "the root just made fails its check; see $dir/smoke.log and $dir/setup.log"
  fi
  exec 9>&-
  echo "$dir/root"
}

# The root as it is, for the runs a test makes after ensure.
present_root() {
  local dir; dir=$(cache_dir)
  if [ "$(cat "$dir/recipe" 2>/dev/null)" != "$recipe" ] || [ ! -d "$dir/root" ]; then
    ensure >/dev/null
  fi
  echo "$dir/root"
}

run() {
  local shares=() root program
  while [ $# -gt 0 ]; do
    case $1 in
      --share) [ $# -ge 2 ] || die "--share needs a folder"; shares+=("$(realpath "$2")"); shift 2 ;;
      *) break ;;
    esac
  done
  [ $# -ge 1 ] || die "run needs a program"
  # A bare name (cmd.exe) is one of Wine's own programs.
  if [[ $1 == */* || -f $1 ]]; then
    program=$(realpath "$1")
    [ -f "$program" ] || die "no program $program"
    shares+=("$(dirname "$program")")
  else
    program=$1
  fi
  shift
  need_tools unshare chroot mount
  root=$(present_root)
  unshare --mount --pid --fork --propagation private -- bash -euo pipefail -c '
    root=$1 prefix=$2 program=$3 winedebug=$4 nshares=$5; shift 5
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs tmpfs "$root/tmp"
    # The prefix as a throw-away layer over the one wineboot made.
    mkdir -p "$root/tmp/prefix/upper" "$root/tmp/prefix/work" "$root/tmp/prefix/merged"
    mount -t overlay overlay -o "lowerdir=$root$prefix,upperdir=$root/tmp/prefix/upper,workdir=$root/tmp/prefix/work" \
      "$root/tmp/prefix/merged"
    for ((i = 0; i < nshares; i++)); do
      mkdir -p "$root$1" 2>/dev/null || true
      mount --bind "$1" "$root$1"
      shift
    done
    mkdir -m 700 "$root/tmp/xdg"
    exec chroot "$root" /usr/bin/env XDG_RUNTIME_DIR=/tmp/xdg WINEPREFIX=/tmp/prefix/merged WINEDEBUG="$winedebug" WINEDLLOVERRIDES="mscoree,mshtml=" \
      /usr/lib/wine/wine64 "$program" "$@"' run "$root" "$prefix_in_root" "$program" "${WINEDEBUG:--all}" "${#shares[@]}" "${shares[@]}" "$@"
}

case ${1:-} in
  ensure) shift; ensure "$@" ;;
  run) shift; run "$@" ;;
  *) echo "usage: $0 ensure [--smoke PROGRAM.exe [ARG]...] | run [--share DIR]... PROGRAM.exe [ARG]..." >&2; exit 2 ;;
esac
