#!/usr/bin/env bash
# The Windows build under Wine: the zip's contents, the golden tapes and the
# recorded scripts in the Windows runner beside the Linux one, a tape made on
# Windows checked on Linux, saves and the copies' lock on Wine's file layer,
# and BRIXFALL.EXE's main menu on a private X display. Everything runs from a
# folder whose path has spaces and non-ASCII letters.
#
#   tests/windows/run.sh WINDOWS_BUILD LINUX_BUILD
#
# WINDOWS_BUILD is tools/build-windows.sh's build-windows/win64, LINUX_BUILD
# the ordinary build (its brixfall-headless and brixfall-measure). Wine's
# prefix, the X server and every file live in a temporary folder that goes
# when the script ends. Skips (status 77) only when Wine is not installed.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
windows_build=$(cd "$1" && pwd)
linux_build=$(cd "$2" && pwd)
wine=$(command -v wine64 || ls /usr/lib/wine/wine64 2>/dev/null || true)
if [[ -z $wine ]]; then
  echo "SKIP: wine64 is not installed (tools/install-dependencies.sh test installs it)"
  exit 77
fi
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
linux_runner=$linux_build/brixfall-headless
measure=$linux_build/brixfall-measure
zip=$(ls "$windows_build"/Brixfall-*-windows-x64.zip)

tmp=$(mktemp -d)
# Wine makes folders of its own in TMPDIR: inside this one, they go with it.
mkdir "$tmp/tmp"
export TMPDIR=$tmp/tmp
xvfb=
cleanup() {
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  WINEPREFIX=$tmp/prefix "$wineserver" -k 2>/dev/null || true
  WINEPREFIX=$tmp/prefix "$wineserver" -w 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
# The X display first: Wine's desktop process, started with the prefix,
# shows every window there.
if command -v Xvfb >/dev/null; then
  exec {display_fd}< <(exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
  xvfb=$!
  read -r -t 60 number <&$display_fd || true
  export DISPLAY=":$number"
else
  unset DISPLAY
fi
export WINEPREFIX=$tmp/prefix WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko to install; no sound card: Wine's sound goes nowhere.
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv,wineoss.drv="
"$wine" wineboot -i >/dev/null 2>&1

failures=0
pass() { echo "ok - $1"; }
fail() {
  echo "FAIL - $1"
  failures=$((failures + 1))
}

# The player's folder, with a space and letters beyond ASCII in its path.
place="$tmp/Spiele für Änne"
mkdir -p "$place"
unzip -q "$zip" -d "$place"
game="$place/Brixfall"
delivered=(BRIXFALL.EXE BRIXFALL.CFG BRIXFALL.DAT BRIXFALL.TXT BRIXFALL.ICO)

# A fresh game folder: the delivered files, as unpacked.
fresh() {
  local name
  rm -rf "$1"
  mkdir -p "$1"
  for name in "${delivered[@]}"; do cp "$game/$name" "$1/"; done
}
# windows FOLDER PROGRAM ARGS...: a program of the zip, run in FOLDER.
windows() {
  local folder=$1 program=$2
  shift 2
  (cd "$folder" && timeout 120 "$wine" "$game/$program" "$@")
}
linux() {
  local folder=$1
  shift
  (cd "$folder" && timeout 120 "$linux_runner" "$@")
}
# The hall of fame's names as the Linux runner shows the table.
table_of() {
  printf '1 Down\n1.3 Enter\n' >"$tmp/table.keys"
  linux "$1" --keys "$tmp/table.keys" --until 3 --final "$tmp/table" >/dev/null 2>&1 || true
  cat "$tmp/table.txt"
}
# Plays one piece for a place in the hall of fame, types NAME and quits.
earn_a_place() {
  printf '1 Enter\n2 Enter\n4 Space\n6 Esc\n8 Enter\n12 text %s\n13 Enter\n15 Esc\n' "$1"
}

echo "== the zip"
expected="Brixfall/ Brixfall/BRIXFALL.CFG Brixfall/BRIXFALL.DAT Brixfall/BRIXFALL.EXE Brixfall/BRIXFALL.ICO
Brixfall/BRIXFALL.TXT Brixfall/README.txt Brixfall/SDL2.dll Brixfall/brixfall-headless.exe"
listed=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
if [[ "$listed" == "$(echo $expected | tr ' ' '\n' | sort | tr '\n' ' ')" ]]; then
  pass "the zip holds the game, SDL2.dll, the delivered files, README.txt and the runner"
else
  fail "the zip holds: $listed"
fi
system32="$WINEPREFIX/drive_c/windows/system32"
known=$(ls "$game" "$system32")
for binary in BRIXFALL.EXE brixfall-headless.exe SDL2.dll; do
  missing=()
  while read -r dll; do
    grep -qix "$dll" <<<"$known" || missing+=("$dll")
  done < <(x86_64-w64-mingw32-objdump -p "$game/$binary" | sed -n 's/^[[:space:]]*DLL Name: //p')
  if [[ ${#missing[@]} -eq 0 ]]; then
    pass "every DLL $binary imports is in the zip or Windows' own"
  else
    fail "$binary imports ${missing[*]}, neither in the zip nor Windows' own"
  fi
done
if grep -q $'\r$' "$game/README.txt"; then pass "README.txt has Windows line ends"; else fail "README.txt has Unix line ends"; fi

echo "== the golden tapes check the same in both runners"
mkdir -p "$game/bänder"
cp "$here"/tests/e2e/tapes/*.bxr "$game/bänder/"
for tape in "$game"/bänder/*.bxr; do
  name="bänder/$(basename "$tape")"
  linux_says=$(linux "$game" --replay "$name" --verify 2>&1) && linux_status=0 || linux_status=$?
  windows_says=$(windows "$game" brixfall-headless.exe --replay "$name" --verify 2>&1 | tr -d '\r') &&
    windows_status=0 || windows_status=$?
  if [[ $windows_status -eq 0 && $linux_status -eq 0 && "$windows_says" == "$linux_says" ]]; then
    pass "$windows_says"
  else
    fail "$name: Linux $linux_status '$linux_says', Windows $windows_status '$windows_says'"
  fi
done

echo "== the recorded scripts play the same, reading for reading"
# Every key script of the traces, with a shot in graphics and one in text
# mode, in fresh folders: the trace, the output and the saved files agree.
for keys in "$here"/tests/e2e/traces/*.keys; do
  name=$(basename "$keys" .keys)
  start=()
  [[ $name == midnight ]] && start=(--start 23:59:50)
  for system in linux windows; do
    folder="$place/runs/$name-$system"
    fresh "$folder"
    cp "$keys" "$folder/keys ü.txt"
    options=(--keys "keys ü.txt" "${start[@]}" --until 100 --trace trace.txt --shot 2=early --shot 20=late)
    if [[ $system == linux ]]; then
      linux "$folder" "${options[@]}" >"$folder/out.txt" 2>/dev/null || echo "status $?" >>"$folder/out.txt"
    else
      windows "$folder" brixfall-headless.exe "${options[@]}" 2>/dev/null | tr -d '\r' >"$folder/out.txt" ||
        echo "status ${PIPESTATUS[0]}" >>"$folder/out.txt"
    fi
  done
  differs=()
  for file in trace.txt out.txt BRIXFALL.HOF BRIXFALL.CFG early.txt early.attr late.txt late.attr; do
    a="$place/runs/$name-linux/$file" b="$place/runs/$name-windows/$file"
    if [[ -e $a || -e $b ]] && ! cmp -s "$a" "$b"; then differs+=("$file"); fi
  done
  if [[ ${#differs[@]} -eq 0 && -s "$place/runs/$name-windows/trace.txt" ]]; then
    pass "$name: $(wc -l <"$place/runs/$name-windows/trace.txt") lines of trace the same"
  else
    fail "$name: ${differs[*]:-no trace} differ"
  fi
done

echo "== a tape kept on Windows checks on Linux"
kept=$(ls "$place/runs/classic-windows/replays/"*.bxr 2>/dev/null | head -n 1)
if [[ -n $kept ]]; then
  cp "$kept" "$tmp/windows.bxr"
  linux_says=$(linux "$tmp" --replay windows.bxr --verify 2>&1) && linux_status=0 || linux_status=$?
  cp "$kept" "$game/windows.bxr"
  windows_says=$(windows "$game" brixfall-headless.exe --replay windows.bxr --verify 2>&1 | tr -d '\r') || true
  if [[ $linux_status -eq 0 && "$linux_says" == "$windows_says" && "$linux_says" == *"matches: score"* ]]; then
    pass "$linux_says"
  else
    fail "the Windows tape on Linux: $linux_status '$linux_says', on Windows '$windows_says'"
  fi
else
  fail "the Windows runner kept no tape of the classic game"
fi

echo "== saves on Windows"
folder="$place/copies"
fresh "$folder"
earn_a_place Ann >"$tmp/ann.keys"
earn_a_place Bob >"$tmp/bob.keys"
windows "$folder" brixfall-headless.exe --keys "$tmp/ann.keys" --until 30 >/dev/null 2>&1 &
first=$!
windows "$folder" brixfall-headless.exe --keys "$tmp/bob.keys" --until 30 >/dev/null 2>&1 &
second=$!
wait $first && wait $second && statuses=0 || statuses=$?
table=$(table_of "$folder")
if [[ $statuses -eq 0 && $table == *Ann* && $table == *Bob* ]]; then
  pass "two copies at once keep each other's names"
else
  fail "two copies at once: status $statuses, table: $(grep -o 'Ann\|Bob' <<<"$table" | tr '\n' ' ')"
fi

# Another program holds the hall of fame open without sharing it: a short
# hold is waited out, a long one fails the save with the game's message and
# keeps the file as it was.
hold() { # FOLDER MILLISECONDS: returns once the file is held
  (cd "$1" && exec "$wine" "$windows_build/brixfall-hold-file.exe" BRIXFALL.HOF "$2" >"$tmp/hold.out" 2>&1) &
  holder=$!
  for _ in $(seq 200); do grep -q held "$tmp/hold.out" 2>/dev/null && return; sleep 0.05; done
}
earn_a_place Cy >"$tmp/cy.keys"
hold "$folder" 800
out=$(windows "$folder" brixfall-headless.exe --keys "$tmp/cy.keys" --until 30 2>&1 | tr -d '\r') || true
wait $holder || true
if [[ $(table_of "$folder") == *Cy* && $out != *"read-only"* ]]; then
  pass "a file held open for a moment is waited for, and the name is saved"
else
  fail "a short hold: the name is missing or the save failed: $out"
fi
before=$(md5sum <"$folder/BRIXFALL.HOF")
earn_a_place Dee >"$tmp/dee.keys"
hold "$folder" 9000
out=$(windows "$folder" brixfall-headless.exe --keys "$tmp/dee.keys" --until 30 2>&1 | tr -d '\r') || true
wait $holder || true
if [[ $out == *"The drive seems to be an read-only device. Settings and HiScores aren't saved!"* &&
      $(md5sum <"$folder/BRIXFALL.HOF") == "$before" ]]; then
  pass "a file held open for long fails the save with the game's message and stays as it was"
else
  fail "a long hold: '$out'"
fi
if [[ -z $(ls "$folder" | grep -i '\.tmp\.') ]]; then
  pass "no save leaves a new file behind"
else
  fail "left behind: $(ls "$folder" | grep -i '\.tmp\.')"
fi

# A copy killed at a random moment of its game and save never leaves a
# damaged hall of fame: every name a finished save stored stays.
folder="$place/killed"
fresh "$folder"
seen=()
for round in 1 2 3 4 5 6 7 8; do
  earn_a_place "Kim$round" >"$tmp/kill.keys"
  (cd "$folder" && exec "$wine" "$game/brixfall-headless.exe" --keys "$tmp/kill.keys" --until 30 >/dev/null 2>&1) &
  copy=$!
  sleep "$(printf '0.%03d' $((RANDOM % 450 + 50)))"
  kill -KILL $copy 2>/dev/null || true
  wait $copy 2>/dev/null || true
  table=$(table_of "$folder")
  for name in "${seen[@]}"; do
    [[ $table == *"$name"* ]] || fail "round $round: $name, saved before, is gone"
  done
  mapfile -t seen < <(grep -o 'Kim[0-9]' <<<"$table" | sort -u)
done
windows "$folder" brixfall-headless.exe --keys "$tmp/ann.keys" --until 30 >/dev/null 2>&1 || true
table=$(table_of "$folder")
if [[ $table == *Ann* && -z $(ls "$folder" | grep -i '\.tmp\.') ]]; then
  pass "copies killed mid-game and mid-save keep every stored name (${#seen[@]} stored); their leftovers go"
else
  fail "after the kills: table $(grep -o 'Ann\|Kim[0-9]' <<<"$table" | tr '\n' ' '), files $(ls "$folder" | tr '\n' ' ')"
fi

# A read-only folder (a bind mount of its own, as even root cannot write
# there): the save fails with the game's message and the file stays.
# Wine's server does the file calls, so a server of the namespace's own
# serves the programs started in it.
read_only() { # FOLDER: the command that runs what follows with FOLDER read-only
  ro_command=(unshare -m sh -c 'mount --bind "$1" "$1" && mount -o remount,ro,bind "$1" && shift && exec "$@"'
              sh "$1")
}
server_apart() { # stops the shared server, or waits for a namespace's own to end
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
}
read_only "$tmp"
if ! command -v unshare >/dev/null || ! "${ro_command[@]}" true 2>/dev/null; then
  echo "SKIP read-only folders: no private mount namespace here (unshare)"
  can_read_only=
else
  can_read_only=yes
  folder="$place/read only"
  fresh "$folder"
  linux "$folder" --keys "$tmp/ann.keys" --until 30 >/dev/null 2>&1 || true
  before=$(md5sum <"$folder/BRIXFALL.HOF")
  read_only "$folder"
  server_apart
  out=$(cd "$folder" && "${ro_command[@]}" timeout 120 "$wine" "$game/brixfall-headless.exe" --keys "$tmp/bob.keys" \
    --until 30 2>&1 | tr -d '\r') || true
  server_apart
  if [[ $out == *"The drive seems to be an read-only device. Settings and HiScores aren't saved!"* &&
        $(md5sum <"$folder/BRIXFALL.HOF") == "$before" ]]; then
    pass "a read-only folder gives the game's message and keeps the file"
  else
    fail "a read-only folder: '$out'"
  fi
fi

# Names without case: a settings file and a hall of fame under lower-case
# names are read and saved under those names, never doubled; a name beside
# them that is no text (bytes that are not UTF-8) changes nothing.
folder="$place/lower case"
fresh "$folder"
touch "$folder/"$'\xff\xfe-no-text'
rm "$folder/BRIXFALL.CFG"
cp "$here/data/BRIXFALL.CFG" "$folder/brixfall.cfg"
linux "$folder" --keys "$tmp/ann.keys" --until 30 >/dev/null 2>&1 || true
mv "$folder/BRIXFALL.HOF" "$folder/brixfall.hof"
windows "$folder" brixfall-headless.exe --keys "$tmp/bob.keys" --until 30 >/dev/null 2>&1 || true
names=$(ls "$folder" | grep -i '^brixfall\.\(hof\|cfg\)$' | tr '\n' ' ')
table=$(table_of "$folder")
if [[ $names == "brixfall.cfg brixfall.hof " && $table == *Ann* && $table == *Bob* ]]; then
  pass "files under lower-case names are found and saved under them"
else
  fail "lower-case names: files $names, table $(grep -o 'Ann\|Bob' <<<"$table" | tr '\n' ' ')"
fi

echo "== BRIXFALL.EXE on a private X display"
if [[ ! -x $measure || -z $xvfb ]]; then
  fail "no $measure or Xvfb (tools/install-dependencies.sh test installs what they need)"
else
  folder="$place/desktop"
  fresh "$folder"
  cp "$game/SDL2.dll" "$folder/"
  # A window program that still prints where it was started from.
  fresh "$place/usage"
  cp "$game/SDL2.dll" "$place/usage/"
  out=$(cd "$place/usage" && timeout 120 "$wine" BRIXFALL.EXE x 2>&1 | tr -d '\r') || true
  if [[ $out == *"To launch Brixfall you have just to type 'BRIXFALL'"* ]]; then
    pass "BRIXFALL.EXE, a window program, prints its usage text where it was started"
  else
    fail "BRIXFALL.EXE printed: '$out'"
  fi
  # Unpacked where it cannot write (under Program Files, say), the game
  # keeps its files in %LOCALAPPDATA%\Brixfall.
  run_desktop=(env)
  saves="$folder"
  if [[ -n $can_read_only ]]; then
    read_only "$folder"
    run_desktop=("${ro_command[@]}")
    server_apart
    saves=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Local | grep -v /Public/ | head -n 1)/Brixfall
    mkdir -p "$saves"
  fi
  # A window of the text mode's own 720 by 400 dots, filled: one pixel a dot, as the runner draws them.
  printf 'full_screen = no\nscale = fill\nwindow_width = 720\nwindow_height = 400\n' >"$saves/desktop.ini"
  started=$(date +%s.%N)
  (cd "$folder" && exec "${run_desktop[@]}" "$wine" BRIXFALL.EXE >"$tmp/desktop.out" 2>&1) &
  desktop=$!
  window=$("$measure" window "Brixfall v1.54" --timeout-ms 60000 || true)
  if [[ -z $window ]]; then
    fail "BRIXFALL.EXE opened no window: $(cat "$tmp/desktop.out")"
  else
    sleep 3
    "$measure" shot --window "$window" "$tmp/desktop.png"
    fresh "$tmp/menu"
    linux "$tmp/menu" --until 3 --final "$tmp/runner" >/dev/null 2>&1 || true
    if python3 "$here/tests/windows/same_pixels.py" "$tmp/desktop.png" "$tmp/runner.png"; then
      pass "the main menu is the runner's, pixel for pixel"
    else
      fail "the main menu differs from the runner's"
    fi
    # A game of one piece, a name, and the quit, by keys on the X display.
    keys=(Return Return space Escape Return)
    "$measure" keys --window "$window" --gap-ms 1500 "${keys[@]}"
    sleep 2
    "$measure" keys --window "$window" --gap-ms 300 e v e Return
    sleep 1
    "$measure" keys --window "$window" --gap-ms 1500 Escape
    for _ in $(seq 300); do kill -0 $desktop 2>/dev/null || break; sleep 0.1; done
    wait $desktop && status=0 || status=$?
    [[ -n $can_read_only ]] && server_apart
    tape=$(ls "$saves/replays/"*.bxr 2>/dev/null | head -n 1)
    verified=
    [[ -n $tape ]] && verified=$(linux "$saves" --replay "replays/$(basename "$tape")" --verify 2>&1 || true)
    if [[ $status -eq 0 && $(table_of "$saves") == *[Ee]ve* && $verified == *"name "[Ee]ve* ]]; then
      pass "a game by keys quits with the name in the hall of fame and a tape that checks: $verified"
    else
      fail "the desktop game: status $status, tape '$verified', saved in $saves: $(ls "$saves" | tr '\n' ' ')"
    fi
    if [[ -n $can_read_only ]]; then
      if cmp -s "$saves/BRIXFALL.EXE" "$game/BRIXFALL.EXE" && cmp -s "$saves/BRIXFALL.DAT" "$game/BRIXFALL.DAT" &&
         [[ -z $(ls "$folder" | grep -i 'HOF\|replays\|desktop') ]]; then
        pass "from a folder it cannot write the game played in %LOCALAPPDATA%\\Brixfall with its files"
      else
        fail "the read-only game folder: $(ls "$folder" | tr '\n' ' '); $saves: $(ls "$saves" | tr '\n' ' ')"
      fi
    fi
  fi
  kill $desktop 2>/dev/null || true
fi

if [[ $failures -gt 0 ]]; then
  echo "$failures Windows checks failed"
  exit 1
fi
echo "All Windows checks passed"
