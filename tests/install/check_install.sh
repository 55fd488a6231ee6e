#!/usr/bin/env bash
# Installs into a temporary prefix and starts the launcher as a new player
# would, on the paths that need no display (usage text, merge, a replay
# file given alone, the list of kept replays, /send to a closed port) and
# checks a tape with the installed runner. Checks the installed desktop
# entry, metainfo and replay file type with the real tools, and that
# Debian's places for games are left to the package.
set -euo pipefail
build_dir=$1
tape="$(dirname "$0")/../e2e/tapes/classic.bxr"  # a game the runner recorded
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build_dir" --prefix "$work/usr" >/dev/null
files=(bin/brixfall bin/brixfall-headless libexec/brixfall/brixfall share/applications/brixfall.desktop
       share/metainfo/io.github.brixfall.brixfall.metainfo.xml share/mime/packages/brixfall.xml
       share/man/man6/brixfall.6.gz share/man/man6/brixfall-headless.6.gz
       share/doc/brixfall/copyright share/doc/brixfall/changelog.gz share/icons/hicolor/scalable/apps/brixfall.svg
       share/brixfall/BRIXFALL.CFG share/brixfall/BRIXFALL.DAT share/brixfall/BRIXFALL.TXT share/brixfall/BRIXFALL.ICO)
for size in 16 24 32 48 64 128 256; do
  files+=("share/icons/hicolor/${size}x${size}/apps/brixfall.png")
done
for file in "${files[@]}"; do
  [[ -e "$work/usr/$file" ]] || { echo "not installed: $file"; exit 1; }
done
for folder in games lib/games share/games; do
  [[ ! -e "$work/usr/$folder" ]] || { echo "a plain install filled $folder, which is the package's"; exit 1; }
done

desktop-file-validate "$work/usr/share/applications/brixfall.desktop"
appstreamcli validate --no-net --pedantic "$work/usr/share/metainfo/io.github.brixfall.brixfall.metainfo.xml" >"$work/as.log" ||
  { cat "$work/as.log"; exit 1; }
appstreamcli validate-tree --no-net "$work" >"$work/as.log" || { cat "$work/as.log"; exit 1; }

# The replay type, built into a database of its own as shared-mime-info's trigger builds the system's.
share="$work/share"
mkdir -p "$share/mime/packages" "$share/applications"
cp "$work/usr/share/mime/packages/brixfall.xml" "$share/mime/packages/"
cp "$work/usr/share/applications/brixfall.desktop" "$share/applications/"
mime=(env XDG_DATA_HOME="$work/none" XDG_DATA_DIRS="$share" XDG_CONFIG_HOME="$work/none" XDG_CONFIG_DIRS="$work/none")
xmllint --noout "$share/mime/packages/brixfall.xml"
"${mime[@]}" update-mime-database "$share/mime"
grep -qx '50:application/x-brixfall-replay:\*\.bxr' "$share/mime/globs2" || { echo "no glob *.bxr"; exit 1; }
grep -q 'application/x-brixfall-replay' "$share/mime/magic" || { echo "no magic for replays"; exit 1; }
printf 'BXR\001' >"$work/game.bxr"
cp "$tape" "$work/no-ending"
printf 'plain text\n' >"$work/plain.txt"
if command -v gio >/dev/null; then
  for file in game.bxr no-ending plain.txt; do
    type=$("${mime[@]}" gio info -a standard::content-type "$work/$file" | sed -n 's/.*content-type: //p')
    expected=application/x-brixfall-replay
    [[ $file != plain.txt ]] || expected=text/plain
    [[ $type == "$expected" ]] || { echo "$file is of type $type, not $expected"; exit 1; }
  done
fi
# xdg-mime reads the database only through File::MimeInfo's mimetype (else it asks file(1)).
if command -v xdg-mime >/dev/null && command -v mimetype >/dev/null; then
  type=$("${mime[@]}" xdg-mime query filetype "$work/game.bxr")
  [[ $type == application/x-brixfall-replay ]] || { echo "xdg-mime: game.bxr is of type $type"; exit 1; }
fi
if command -v update-desktop-database >/dev/null && command -v xdg-mime >/dev/null; then
  update-desktop-database "$share/applications"
  opener=$("${mime[@]}" xdg-mime query default application/x-brixfall-replay)
  [[ $opener == brixfall.desktop ]] || { echo "a replay opens with '$opener'"; exit 1; }
fi

export HOME="$work/home" XDG_DATA_HOME=
mkdir -p "$HOME"
usage=$("$work/usr/bin/brixfall" /help)
grep -q "To launch Brixfall you have just to type 'BRIXFALL'" <<<"$usage" || { echo "no usage text"; exit 1; }
folder="$HOME/.local/share/brixfall"
for name in BRIXFALL.CFG BRIXFALL.DAT BRIXFALL.TXT BRIXFALL.ICO BRIXFALL.HOF; do
  [[ -e "$folder/$name" ]] || { echo "game folder lacks $name"; exit 1; }
done

# A replay file alone, as a file manager gives it, is watched from where the
# player stands; one that is not a replay ends with status 2 and its whole
# name. No display is needed to find that out.
printf 'not a replay' >"$work/broken.bxr"
for call in "broken.bxr" "/replay broken.bxr" "--REPLAY broken.bxr"; do
  status=0
  # shellcheck disable=SC2086 # the words of the call
  (cd "$work" && "$work/usr/bin/brixfall" $call) >"$work/out" 2>"$work/err" || status=$?
  if [[ $status != 2 ]] || ! grep -qF "$work/broken.bxr: not a Brixfall tape" "$work/err"; then
    echo "brixfall $call: status $status, $(cat "$work/err")"; exit 1
  fi
done
# A name ending .bxr that is no file is no replay: the usage text.
usage=$(cd "$work" && "$work/usr/bin/brixfall" missing.bxr)
grep -q "To launch Brixfall" <<<"$usage" || { echo "a missing .bxr was not the usage text"; exit 1; }
listing=$("$work/usr/bin/brixfall" /replays)
[[ $listing == "No replays are kept in replays/ yet." ]] || { echo "replays listed: $listing"; exit 1; }
mkdir -p "$folder/replays"
cp "$work/broken.bxr" "$folder/replays/"
cp "$tape" "$folder/replays/1-2-3-0123456789abcdef.bxr"
listing=$("$work/usr/bin/brixfall" --replays)
if [[ $(sed -n 1p <<<"$listing") != *"  Classic  "*"  1-2-3-0123456789abcdef.bxr" ]] ||
  [[ $(sed -n 2p <<<"$listing") != "damaged: not a Brixfall tape  broken.bxr" ]]; then
  echo "replays listed: $listing"; exit 1
fi

# A tape is checked by the runner installed beside the launcher, and a kept
# game is sent with /send; relative names are taken from where the player
# stands, and no request leaves the machine (port 1 of loopback is closed).
cp "$tape" "$work/classic.bxr"
checked=$(cd "$work" && "$work/usr/bin/brixfall-headless" --replay classic.bxr --verify) ||
  { echo "the installed runner did not check the tape: $checked"; exit 1; }
[[ $checked == "classic.bxr: matches: score 1386, Classic,"* ]] || { echo "the runner's check: $checked"; exit 1; }
while IFS='|' read -r tape_name expected_status expected; do
  status=0
  (cd "$work" && "$work/usr/bin/brixfall" /send "$tape_name" http://127.0.0.1:1) >"$work/out" 2>&1 || status=$?
  if [[ $status != "$expected_status" ]] || ! grep -qF "$expected" "$work/out"; then
    echo "brixfall /send $tape_name: status $status, $(cat "$work/out")"; exit 1
  fi
done <<EOF_SEND
missing.bxr|2|brixfall: cannot read the tape $work/missing.bxr
classic.bxr|1|The world table at http://127.0.0.1:1 cannot be reached
EOF_SEND

# The player's settings survive a second start; a relative merge name is taken
# from where the player stands.
printf ' 2  0  9  3  0  0  0 \r\n' >"$folder/BRIXFALL.CFG"
cp "$folder/BRIXFALL.HOF" "$work/other.hof"
merged=$(cd "$work" && "$work/usr/bin/brixfall" /addhof other.hof)
grep -q "The job is done" <<<"$merged" || { echo "merge failed: $merged"; exit 1; }
grep -q ' 2  0  9  3  0  0  0 ' "$folder/BRIXFALL.CFG" || { echo "settings were replaced"; exit 1; }

# The launcher never refuses to start where the game itself runs, and never
# writes through a link to a file of the player's. Each case gets a game
# folder of its own; the game's usage text shows that the game ran.
launcher="$work/usr/bin/brixfall"
fail() { echo "launcher: $*"; exit 1; }
ran() { grep -q "To launch Brixfall you have just to type 'BRIXFALL'" <<<"$1"; }
fresh() { rm -rf "$1"; BRIXFALL_HOME="$1" "$launcher" /help >/dev/null || fail "first start in $1"; }

game="$work/cases/game"
mkdir -p "$work/cases" "$work/mine"

# A settings or hall-of-fame link that leads nowhere (a stick not mounted).
fresh "$game"
rm "$game/BRIXFALL.CFG"
ln -s "$work/unmounted/BRIXFALL.CFG" "$game/BRIXFALL.CFG"
out=$(BRIXFALL_HOME="$game" "$launcher" /help 2>&1) || fail "refused a dangling settings link: $out"
grep -q "File BRIXFALL.CFG is missing!" <<<"$out" || fail "the game did not run with a dangling settings link: $out"
[[ -L "$game/BRIXFALL.CFG" && ! -e "$game/BRIXFALL.CFG" ]] || fail "the dangling settings link was replaced"
fresh "$game"
rm "$game/BRIXFALL.HOF"
ln -s "$work/unmounted/BRIXFALL.HOF" "$game/BRIXFALL.HOF"
out=$(BRIXFALL_HOME="$game" "$launcher" /help 2>&1) || fail "refused a dangling hall-of-fame link: $out"
ran "$out" || fail "the game did not run with a dangling hall-of-fame link: $out"
[[ -L "$game/BRIXFALL.HOF" ]] || fail "the hall-of-fame link was replaced"

# A guide and a picture linked to the player's own files are left alone; a
# read-only guide that differs from the delivered one is replaced.
fresh "$game"
echo "my notes" >"$work/mine/notes.txt"
cp "$game/BRIXFALL.ICO" "$work/mine/icon.ico"
printf 'changed' >>"$work/mine/icon.ico"
rm "$game/BRIXFALL.TXT" "$game/BRIXFALL.ICO"
ln -s "$work/mine/notes.txt" "$game/BRIXFALL.TXT"
ln -s "$work/mine/icon.ico" "$game/BRIXFALL.ICO"
out=$(BRIXFALL_HOME="$game" "$launcher" /help 2>&1) || fail "refused linked files: $out"
ran "$out" || fail "the game did not run with linked files"
[[ "$(cat "$work/mine/notes.txt")" == "my notes" ]] || fail "wrote through a link to the player's guide"
tail -c 7 "$work/mine/icon.ico" | grep -q changed || fail "wrote through a link to the player's icon"
# As a player whom modes stop (the superuser writes a read-only file anyway).
as_player=()
if command -v setpriv >/dev/null && [[ $(id -u) == 0 ]]; then
  as_player=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod 755 "$work" "$work/usr" "$work/cases"
  chmod -R a+rX "$work/usr"
fi
fresh "$game"
echo "an older guide" >"$game/BRIXFALL.TXT"
chmod 444 "$game/BRIXFALL.TXT"
[[ ${#as_player[@]} == 0 ]] || chown -R 65534:65534 "$game"
out=$(cd / && BRIXFALL_HOME="$game" HOME=/nonexistent "${as_player[@]}" "$launcher" /help 2>&1) ||
  fail "refused a read-only guide: $out"
ran "$out" || fail "the game did not run with a read-only guide"
cmp -s "$game/BRIXFALL.TXT" "$work/usr/share/brixfall/BRIXFALL.TXT" || fail "the read-only guide was not brought up to date"

# A read-only game folder, as a player without write access finds it.
if [[ ${#as_player[@]} != 0 ]]; then
  fresh "$game"
  echo "an older guide" >"$game/BRIXFALL.TXT"
  chmod 555 "$game"
  out=$(cd / && BRIXFALL_HOME="$game" HOME=/nonexistent "${as_player[@]}" "$launcher" /help 2>&1) ||
    fail "refused a read-only game folder: $out"
  ran "$out" || fail "the game did not run in a read-only folder: $out"
  chmod 755 "$game"
else
  echo "read-only game folder not checked: needs setpriv and the superuser to start as another user"
fi

# An old copy's lower-case settings file is the player's: no second one beside it.
fresh "$game"
rm "$game/BRIXFALL.CFG"
printf ' 1  0  7  2  1  0  1 \r\n' >"$game/brixfall.cfg"
BRIXFALL_HOME="$game" "$launcher" /help >/dev/null || fail "refused a lower-case settings file"
[[ ! -e "$game/BRIXFALL.CFG" ]] || fail "a second settings file shadows the old copy's brixfall.cfg"
grep -q ' 1  0  7  2  1  0  1 ' "$game/brixfall.cfg" || fail "the lower-case settings file changed"

# A folder named BRIXFALL where the program's link would go.
fresh "$game"
rm "$game/BRIXFALL"
mkdir "$game/BRIXFALL"
out=$(BRIXFALL_HOME="$game" "$launcher" /help 2>&1) || fail "refused a folder named BRIXFALL: $out"
ran "$out" || fail "the game did not run beside a folder named BRIXFALL: $out"

# The link to the program that a removed game left leading nowhere is
# pointed at the installed program again.
fresh "$game"
ln -sfn "$work/removed/usr/lib/games/brixfall/brixfall" "$game/BRIXFALL"
out=$(BRIXFALL_HOME="$game" "$launcher" /help 2>&1) || fail "refused a dangling program link: $out"
ran "$out" || fail "the game did not run beside a dangling program link: $out"
[[ $(readlink -f "$game/BRIXFALL") == "$(readlink -f "$work/usr/libexec/brixfall/brixfall")" ]] ||
  fail "the program link still leads to $(readlink "$game/BRIXFALL")"

# A relative folder, with CDPATH pointing elsewhere.
mkdir -p "$work/cdpath/relative" "$work/stand"
out=$(cd "$work/stand" && CDPATH="$work/cdpath" BRIXFALL_HOME="relative" "$launcher" /help 2>&1) ||
  fail "refused a relative folder with CDPATH set: $out"
ran "$out" || fail "the game did not run in a relative folder with CDPATH set: $out"
[[ ! -e "$work/cdpath/relative/BRIXFALL.HOF" ]] || fail "CDPATH chose the folder"

# A relative folder with a leading dash, and CDPATH pointing elsewhere.
mkdir -p "$work/cdpath/-dash" "$work/stand"
out=$(cd "$work/stand" && CDPATH="$work/cdpath" BRIXFALL_HOME="-dash" "$launcher" /help 2>&1) ||
  fail "refused a folder with a leading dash: $out"
ran "$out" || fail "the game did not run in a folder with a leading dash: $out"
[[ -e "$work/stand/-dash/BRIXFALL.HOF" ]] || fail "the folder was not made where the player stands"
[[ ! -e "$work/cdpath/-dash/BRIXFALL.HOF" ]] || fail "CDPATH chose the folder"
[[ "$(head -c 1 <<<"$out")" != "/" ]] || fail "cd printed a folder: $out"

# Many first launches at once: every one starts.
pids=()
for run in $(seq 1 48); do
  rm -rf "$work/cases/together$((run % 4))"
done
for run in $(seq 1 48); do
  (BRIXFALL_HOME="$work/cases/together$((run % 4))" "$launcher" /help >"$work/cases/out$run" 2>&1) &
  pids+=($!)
done
for run in $(seq 1 48); do
  wait "${pids[$((run - 1))]}" || fail "launch $run of 48 at once failed: $(cat "$work/cases/out$run")"
  ran "$(cat "$work/cases/out$run")" || fail "launch $run of 48 at once did not start the game"
done
echo "install ok"
