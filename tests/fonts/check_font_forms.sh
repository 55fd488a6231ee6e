#!/usr/bin/env bash
# The glyph tables come out the same from the fonts as kbd installs them
# (PSF2 with UTF-8 tables, raw cp857 and alt bitmaps) as from console-data's
# PSF1 files; and fonts the generator cannot use are refused with a reason.
#
#   check_font_forms.sh MAKE_FONT_TABLES DEFAULT8X16 CP857_8X8 LATARCYRHEB_08 ALT_8X8
set -euo pipefail
tool=$1 default=$2 cp857=$3 latarcyrheb=$4 alt=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

is_psf1() { [[ $(gzip -dcf "$1" | head -c 2 | od -An -tx1 | tr -d ' ') == 3604 ]]; }
for font in "$default" "$cp857" "$latarcyrheb" "$alt"; do
  is_psf1 "$font" || { echo "skipped: $font is not console-data's PSF1 form"; exit 77; }
done

# PSF1 to PSF2: the same bitmaps, the 16-bit table rewritten as UTF-8.
to_psf2() {
  gzip -dcf "$1" | perl -e '
    binmode STDIN; binmode STDOUT; local $/; my $d = <STDIN>;
    my ($mode, $height) = unpack("x2 C C", $d);
    my $count = ($mode & 1) ? 512 : 256;
    my $table = "";
    for my $v (unpack("v*", substr($d, 4 + $count * $height))) {
      if ($v == 0xFFFF) { $table .= "\xFF" } elsif ($v == 0xFFFE) { $table .= "\xFE" }
      else { my $c = chr($v); utf8::encode($c); $table .= $c }
    }
    print pack("V8", 0x864AB572, 0, 32, 1, $count, $height, $height, 8), substr($d, 4, $count * $height), $table;
  ' | gzip -9n >"$2"
}
# PSF1 to raw: the bitmaps of the first 256 glyphs alone.
to_raw() { gzip -dcf "$1" | tail -c +5 | head -c $((256 * $3)) | gzip -9n >"$2"; }

to_psf2 "$default" "$work/default8x16.psfu.gz"
to_psf2 "$latarcyrheb" "$work/LatArCyrHeb-08.psfu.gz"
to_raw "$cp857" "$work/cp857.08.gz" 8
to_raw "$alt" "$work/alt-8x8.gz" 8

"$tool" "$work/console-data.cpp" --16 "$default" --8 --cp857 "$cp857" "$latarcyrheb" "$alt" 2>/dev/null
"$tool" "$work/kbd.cpp" --16 "$work/default8x16.psfu.gz" \
  --8 --cp857 "$work/cp857.08.gz" "$work/LatArCyrHeb-08.psfu.gz" "$work/alt-8x8.gz" 2>/dev/null
cmp "$work/console-data.cpp" "$work/kbd.cpp" || { echo "kbd's forms give other glyphs"; exit 1; }

# Fonts refused: each with the reason the generator gives.
failed=0
refuse() {
  local file=$1 reason=$2 out
  if out=$("$tool" "$work/out.cpp" --16 "$default" --8 "$file" 2>&1); then
    echo "accepted $(basename "$file")"; failed=1
  elif [[ $out != *"$reason"* ]]; then
    echo "$(basename "$file"): '$out' lacks '$reason'"; failed=1
  fi
}
: >"$work/empty"
printf '\x36\x04\x00\x08' >"$work/header-only.psf"
gzip -dc "$work/alt-8x8.gz" | head -c 2047 >"$work/raw-short"
gzip -dc "$work/default8x16.psfu.gz" | perl -e 'binmode STDIN; binmode STDOUT; local $/; my $d = <STDIN>;
  substr($d, 28, 4) = pack("V", 9); print $d' >"$work/nine-wide.psfu"
refuse "$work/empty" "neither a PSF font nor a raw font"
refuse "$work/header-only.psf" "cut short"
refuse "$work/raw-short" "neither a PSF font nor a raw font"
refuse "$work/nine-wide.psfu" "not a font 8 pixels wide"
refuse "$work/missing.psf.gz" "cannot read"
refuse "$default" "rows high, expected 8"
[[ $failed -eq 0 ]] && echo "font forms ok"
