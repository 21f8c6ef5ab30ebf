#!/usr/bin/env bash
# scripts/check-package.sh DIR: checks the Debian packages that ./dev package
# left in DIR without installing anything: their files, lintian, the desktop
# entry and the metainfo, and the client unpacked into a temporary root,
# started there on a private X server until it has loaded its web module.
set -euo pipefail
app_id=org.brastovel.Brastovel
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

# --client WORK (on the X server): the client unpacked in WORK/root, under a
# HOME of its own that keeps history, opens its history and the help page,
# which load the history and web modules from the root's library folder. The
# web host is a closed port: nothing leaves the machine.
if [ "${1:-}" = --client ]; then
  work=$2
  root="$work/root"
  home="$work/home"
  mkdir -p "$home/run" "$home/.config/Brastovel"
  chmod 700 "$home/run"
  printf '[History]\nKeep=1\n' >"$home/.config/Brastovel/Brastovel.ini"
  printf 'WebHost=http://127.0.0.1:9\nMessagingServer=127.0.0.1\nMessagingPort=9\n' >"$root/usr/bin/installation.ini"
  if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run" \
    QT_QPA_PLATFORM=xcb \
    "$root/usr/bin/brastovel" /noau >"$work/client.log" 2>&1 &
  pid=$!
  trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -f "$root/usr/bin/installation.ini"' EXIT
  window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" --name '^Brastovel$' | head -1) || true
  if [ -z "$window" ]; then
    echo "FAILED: the unpacked client showed no window" >&2
    cat "$work/client.log" >&2
    exit 1
  fi
  # The windows carry the class the desktop entry's StartupWMClass names.
  if ! xprop -id "$window" WM_CLASS | grep -q '"Brastovel"$'; then
    echo "FAILED: the client's WM_CLASS is not Brastovel: $(xprop -id "$window" WM_CLASS)" >&2
    exit 1
  fi
  # The help page (menu 도움말, item 도움말), by keyboard.
  xdotool windowfocus --sync "$window" sleep 0.5 key alt+h sleep 0.5 key h
  for module in brastovel-history brastovel-web; do
    path="$root/usr/lib/$multiarch/brastovel/$module.so"
    for _ in $(seq 60); do
      grep -qF "$path" "/proc/$pid/maps" && break
      sleep 0.5
    done
    if ! grep -qF "$path" "/proc/$pid/maps"; then
      echo "FAILED: the unpacked client did not load $path" >&2
      cat "$work/client.log" >&2
      exit 1
    fi
    echo "The unpacked client loaded $path."
  done
  # The write-ahead log is there only once the database was opened in WAL mode.
  if [ ! -e "$home/.local/share/Brastovel/history.sqlite-wal" ]; then
    echo "FAILED: the unpacked client did not open its history" >&2
    exit 1
  fi
  exit 0
fi

dir=${1:?usage: scripts/check-package.sh DIR}

client=$(ls "$dir"/brastovel_*.deb)
devserver=$(ls "$dir"/brastovel-devserver_*.deb)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# Every file the packages must hold.
expect_files() {
  local deb=$1 listing
  shift
  listing=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
  local path
  for path in "$@"; do
    grep -qxF ".$path" <<<"$listing" || fail "$(basename "$deb") lacks $path"
  done
}
icons=()
for size in 16 24 32 48 64 128 256; do
  icons+=("/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
expect_files "$client" /usr/bin/brastovel /usr/bin/brastovel-copydata \
  "/usr/lib/$multiarch/brastovel/brastovel-web.so" "/usr/lib/$multiarch/brastovel/brastovel-sound.so" \
  "/usr/lib/$multiarch/brastovel/brastovel-history.so" \
  "/usr/share/applications/$app_id.desktop" "${icons[@]}" "/usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
  "/usr/share/metainfo/$app_id.metainfo.xml" /usr/share/man/man1/brastovel.1.gz \
  /usr/share/man/man1/brastovel-copydata.1.gz /usr/share/doc/brastovel/copyright \
  /usr/share/doc/brastovel/changelog.Debian.gz /etc/brastovel/installation.ini
expect_files "$devserver" /usr/bin/brastovel-devserver /usr/lib/systemd/user/brastovel-devserver.service \
  /usr/share/man/man1/brastovel-devserver.1.gz /usr/share/doc/brastovel-devserver/copyright
dpkg-deb -I "$client" conffiles | grep -qxF /etc/brastovel/installation.ini ||
  fail "installation.ini is not a configuration file"
# Under a Wayland compositor the client needs Qt's Wayland platform plugin.
dpkg-deb -f "$client" Recommends | tr ',' '\n' | grep -qx ' *qt6-wayland' ||
  fail "the client package does not recommend qt6-wayland"

# The package manager updates the package: no updater, no update check.
dpkg-deb -c "$client" | grep -q tarnwick && fail "the client package holds the updater"
dpkg-deb -c "$client" | grep -q brastovel-update && fail "the client package holds the update check's module"
dpkg-deb -x "$client" "$work/root"
dpkg-deb -x "$devserver" "$work/root"
strings -el "$work/root/usr/bin/brastovel" | grep -q -e filelist.txt -e brastovel-update &&
  fail "the packaged client still has the start-up update check"
grep -q '^ExecStart=/usr/bin/brastovel-devserver' "$work/root/usr/lib/systemd/user/brastovel-devserver.service" ||
  fail "the user unit does not start the packaged stand-in"

echo "== lintian"
lintian --fail-on error --info "$client" "$devserver" || fail "lintian reports errors"
echo "== desktop-file-validate"
desktop-file-validate "$work/root/usr/share/applications/$app_id.desktop" || fail "desktop-file-validate"
echo "== appstreamcli validate --no-net"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"
echo "== man pages"
for page in "$work"/root/usr/share/man/man1/*.1.gz; do
  [ -n "$(man -l "$page" 2>/dev/null)" ] || fail "man -l $(basename "$page") renders nothing"
done

echo "== the unpacked programs"
"$work/root/usr/bin/brastovel" --version || fail "brastovel --version"
"$work/root/usr/bin/brastovel-devserver" --help >/dev/null || fail "brastovel-devserver --help"

# The client, started from the unpacked root, on a private X server.
xvfb-run -a -s "-screen 0 1024x768x24" "$0" --client "$work" || fail "the unpacked client"

if [ "$failures" -gt 0 ]; then
  echo "$failures package checks failed." >&2
  exit 1
fi
echo "The packages pass their checks."
