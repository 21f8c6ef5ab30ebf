#!/usr/bin/env bash
# scripts/user-install.sh install BUILD_DIR   install the client of a built tree for this user
# scripts/user-install.sh uninstall           remove what install put there
#
# The programs go into one folder of the user's, which the updater can write
# ($BRASTOVEL_USER_DIR, default ~/.local/opt/brastovel); the desktop entry and
# the icons go into the user's XDG data folder, pointing at it. The folder
# keeps the list of what went elsewhere, so uninstall removes exactly that,
# and the folder itself; the user's settings (~/.config/Brastovel, the
# autostart entry) stay.
set -euo pipefail

app_id=org.brastovel.Brastovel
folder=${BRASTOVEL_USER_DIR:-$HOME/.local/opt/brastovel}
data=${XDG_DATA_HOME:-$HOME/.local/share}
case $folder in /*) ;; *) echo "BRASTOVEL_USER_DIR must be an absolute path: $folder" >&2; exit 1 ;; esac
# Written last by install: its presence says the folder is ours.
record="$folder/.installed-files"

fail() {
  echo "$*" >&2
  exit 1
}

# What install made outside the folder, as lines "file PATH" and "dir PATH".
made=()

# Creates the folders of $1 that are missing and records each one, deepest
# last, so uninstall can remove exactly those.
make_folders() {
  local dir=$1 missing=()
  while [ ! -d "$dir" ]; do
    missing=("$dir" ${missing[@]+"${missing[@]}"})
    dir=$(dirname "$dir")
  done
  for dir in ${missing[@]+"${missing[@]}"}; do
    mkdir "$dir"
    made+=("dir $dir")
  done
}

# Copies $1 to $2, recording the file.
place() {
  make_folders "$(dirname "$2")"
  install -m 644 "$1" "$2"
  made+=("file $2")
}

# Removes what the record lists: files first, then the folders it made when
# they are empty (the user may have put something of their own there).
remove_recorded() {
  local kind path
  while read -r kind path; do
    if [ "$kind" = file ]; then rm -f -- "$path"; fi
  done <"$1"
  tac "$1" | while read -r kind path; do
    if [ "$kind" = dir ]; then rmdir -- "$path" 2>/dev/null || true; fi
  done
}

install_user() {
  local build=$1
  [ -f "$build/CMakeCache.txt" ] || fail "$build is not a build folder; build first (./dev install does)."
  if [ -e "$folder" ] && [ ! -f "$record" ]; then
    fail "$folder exists and is not a Brastovel installation; choose another with BRASTOVEL_USER_DIR."
  fi
  # A reinstall replaces the files of the one before and keeps its folders.
  if [ -f "$record" ]; then
    local kind path
    while read -r kind path; do
      case $kind in
        file) rm -f -- "$path" ;;
        dir) made+=("dir $path") ;;
      esac
    done <"$record"
  fi
  # The folder's parents are recorded; the folder itself goes whole.
  make_folders "$(dirname "$folder")"
  mkdir -p "$folder"
  cmake --install "$build" --prefix "$folder" --component client >/dev/null

  # Exec and TryExec name the folder's client (Exec quoted as the desktop
  # entry format wants when the path has more than plain characters).
  local program="$folder/brastovel" exec entry
  exec=$program
  if [[ $program =~ [^A-Za-z0-9._/+-] ]]; then
    exec=$(printf '%s' "$program" | sed -e 's/[\\"`$]/\\&/g' -e 's/%/%%/g')
    exec="\"$exec\""
  fi
  entry=$(mktemp)
  EXEC=$exec TRY=$program awk '/^Exec=/ { print "Exec=" ENVIRON["EXEC"]; next }
    /^TryExec=/ { print "TryExec=" ENVIRON["TRY"]; next } { print }' \
    "$folder/share/applications/$app_id.desktop" >"$entry"
  place "$entry" "$data/applications/$app_id.desktop"
  rm -f "$entry"
  local icon
  for icon in "$folder"/share/icons/hicolor/*/apps/"$app_id".*; do
    place "$icon" "$data/icons/hicolor/${icon#"$folder"/share/icons/hicolor/}"
  done
  printf '%s\n' "${made[@]}" >"$record"
  echo "Brastovel is installed in $folder; start it from the desktop's menu or with $folder/brastovel."
}

uninstall_user() {
  [ -f "$record" ] || fail "No Brastovel installation of this user in $folder."
  local list
  list=$(mktemp)
  cp "$record" "$list"
  rm -rf -- "$folder"
  remove_recorded "$list"
  rm -f "$list"
  echo "Brastovel is removed from $folder; your settings in ~/.config/Brastovel stay."
  if [ -f "${XDG_CONFIG_HOME:-$HOME/.config}/autostart/brastovel.desktop" ]; then
    echo "The autostart entry ${XDG_CONFIG_HOME:-$HOME/.config}/autostart/brastovel.desktop stays; delete it if you no longer want it."
  fi
}

case "${1:-}" in
  install)
    [ $# -eq 2 ] || fail "usage: $0 install BUILD_DIR"
    install_user "$2"
    ;;
  uninstall)
    uninstall_user
    ;;
  *)
    fail "usage: $0 install BUILD_DIR | uninstall"
    ;;
esac
