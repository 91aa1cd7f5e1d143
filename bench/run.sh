#!/usr/bin/env bash
# The whole-program benchmark of all three editions, printed as a markdown table.
#
#   bench/run.sh [BUILD_DIR] [RUNS]        (defaults: build, 5)
#
# Each edition halves and doubles the largest images its limits allow, of the
# same order of size: halving 4096 x 32768 (haldup-a), 2048 x 32768 (haldup-b),
# 8192 x 8192 (haldup-c); doubling 2048 x 16384 (haldup-a) and 1024 x 16384
# (haldup-b, haldup-c). Every run is paired with a cp of the same number of
# bytes: the source for halving, a file of the result's size for doubling. Each
# edition's run is also paired with the yardstick (BUILD_DIR/yardstick, from
# bench/yardstick.c), the plainest C program that does the same halving or
# doubling of the same image, which gets a line of its own too; it runs as the
# editions do, without a controlling terminal (setsid), so that both pay the
# same for starting. The table shows
# the median time, the medians of the per-pair ratios to cp and to the
# yardstick, and the peak resident set. Where they are installed, the same halving and doubling
# of the same images by ImageMagick (convert -scale 50% / -sample 200%) and
# netpbm (bmptopnm | pamscale -reduce 2 -linear | ppmtobmp, and the same with
# pamenlarge 2) get a line each, BMP file to BMP file like the editions.
# ImageMagick runs with the resource limits of bench/imagemagick/policy.xml,
# since Debian's default policy refuses images taller than 16384 rows.
#
# The editions also run on a terminal: a pseudo-terminal drained as a terminal
# emulator reads it (BUILD_DIR/pty_run), paired with the same run without one,
# at least 7 times; the column "on a terminal" is the median ratio of the two
# (bench/terminal/run.sh prints the same pairs on their own).
#
# The programs run without a controlling terminal (setsid), so their console
# text goes to standard error, which is discarded with standard output. The
# images are kept in BUILD_DIR/bench-data (about 1 GiB) for later runs; outputs
# are removed between runs, outside the timing.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-5}
data=$build/bench-data
mkdir -p "$data"
cd "$data"

convert=""
[ -x /usr/bin/convert ] && convert=/usr/bin/convert
netpbm=""
command -v bmptopnm >/dev/null && command -v pamscale >/dev/null &&
  command -v pamenlarge >/dev/null && command -v ppmtobmp >/dev/null && netpbm=yes

# An edition still being built is a placeholder that exits 1 on any command
# line; a real one exits 0 after its usage screen.
built() { setsid -w "$build/$1" </dev/null >/dev/null 2>&1; }

image() {  # image WIDTH HEIGHT: the file name, made once
  local name="src-$1x$2.bmp"
  [ -f "$name" ] || "$build/make_image" "$1" "$2" "$name"
  echo "$name"
}
zeros() {  # zeros BYTES: a file of that many bytes, made once
  local name="size-$1.bin"
  [ -f "$name" ] || head -c "$1" /dev/zero >"$name"
  echo "$name"
}

clean='rm -f out.bmp out.tmp copy.bin yardstick.bmp'
terminal_runs=$((runs > 7 ? runs : 7))
on_terminal=()  # the command on a terminal, set for an edition's row only
yardstick=()    # the yardstick on the same job, set for an edition's row only
notes=()  # why a command failed, printed under the table

# One table line: the subject's median time, its median ratios to cp of
# REFERENCE_FILE and to the yardstick, and its peak resident set.
row() {  # row OPERATION IMAGE_LABEL PROGRAM_LABEL REFERENCE_FILE COMMAND...
  local operation=$1 label=$2 program=$3 reference=$4
  shift 4
  local line ms ratio rss terminal="" to_yardstick=""
  # One run first, outside the timing: it warms the caches and shows that the
  # command works at all, since the timing itself ignores failures.
  eval "$clean"
  if ! "$@" </dev/null >/dev/null 2>failure.txt || [ ! -s out.bmp ]; then
    eval "$clean"
    printf '| %s | %s | %s | failed (see below) | | | | |\n' "$operation" "$label" "$program"
    notes+=("$program on $label: $(head -n 1 failure.txt | cut -c 1-160)")
    return 0
  fi
  line=$(paired "$program" "$runs" "$clean" -- cp "$reference" copy.bin -- "$@")
  ms=$(awk '{for (i = 1; i <= NF; i++) if ($(i + 1) == "ms") {print $i; exit}}' <<<"$line")
  ratio=$(awk '{for (i = 1; i <= NF; i++) if ($i == "ratio") print $(i + 1)}' <<<"$line")
  rss=$(peak_rss_kib "$@" 2>/dev/null)
  if ((${#yardstick[@]})); then
    line=$(paired "$program" "$runs" "$clean" -- "${yardstick[@]}" -- "$@")
    to_yardstick=$(awk '{for (i = 1; i <= NF; i++) if ($i == "ratio") print $(i + 1)}' <<<"$line")
  fi
  if ((${#on_terminal[@]})); then
    line=$(paired "$program" "$terminal_runs" "$clean" -- "$@" -- "${on_terminal[@]}")
    terminal=$(awk '{for (i = 1; i <= NF; i++) if ($i == "ratio") print $(i + 1)}' <<<"$line")
  fi
  eval "$clean"
  printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$operation" "$label" "$program" "$ms" "$ratio" \
    "$to_yardstick" "$rss" "$terminal"
}

# The other tools, on the same image. The netpbm chain runs in one shell, whose
# peak resident set is the largest of its members'.
others() {  # others OPERATION IMAGE_LABEL SOURCE REFERENCE_FILE
  local operation=$1 label=$2 source=$3 reference=$4
  if [ "$operation" = halving ]; then
    [ -n "$convert" ] && row "$operation" "$label" "ImageMagick -scale 50%" "$reference" \
      env MAGICK_CONFIGURE_PATH="$here/imagemagick" "$convert" "$source" -scale 50% out.bmp
    [ -n "$netpbm" ] && row "$operation" "$label" "netpbm pamscale -reduce 2 -linear" "$reference" \
      sh -c 'bmptopnm "$1" | pamscale -reduce 2 -linear | ppmtobmp >out.bmp' sh "$source"
  else
    [ -n "$convert" ] && row "$operation" "$label" "ImageMagick -sample 200%" "$reference" \
      env MAGICK_CONFIGURE_PATH="$here/imagemagick" "$convert" "$source" -sample 200% out.bmp
    [ -n "$netpbm" ] && row "$operation" "$label" "netpbm pamenlarge 2" "$reference" \
      sh -c 'bmptopnm "$1" | pamenlarge 2 | ppmtobmp >out.bmp' sh "$source"
  fi
  return 0
}

header_size=1078
# job OPERATION WIDTH HEIGHT EDITION...: the editions named, then the others.
job() {
  local operation=$1 w=$2 h=$3
  shift 3
  local source reference label="$w x $h"
  source=$(image "$w" "$h")
  if [ "$operation" = halving ]; then
    reference=$source
  else
    reference=$(zeros $((header_size + 4 * w * h)))
  fi
  local op=/1
  [ "$operation" = doubling ] && op='*1'
  row "$operation" "$label" "yardstick $op" "$reference" setsid -w "$build/yardstick" "$op" "$source" out.bmp
  for edition in "$@"; do
    if built "$edition"; then
      on_terminal=("$build/pty_run" "$build/$edition" "$op" "$source" out.bmp)
      yardstick=(setsid -w "$build/yardstick" "$op" "$source" yardstick.bmp)
      row "$operation" "$label" "$edition $op" "$reference" setsid -w "$build/$edition" "$op" "$source" out.bmp
      on_terminal=()
      yardstick=()
    else
      printf '| %s | %s | %s | not built yet | | | | |\n' "$operation" "$label" "$edition"
    fi
  done
  others "$operation" "$label" "$source" "$reference"
}

cpu=$(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo)
echo "Measured $(date -u +%F) on ${cpu:-an unknown processor}, $(nproc) cores, $(uname -sr);"
echo "median of $runs runs, each paired with a cp of the same bytes (an edition's also with the yardstick);"
echo "files on $(df -PT . | awk 'NR == 2 {print $2}')."
echo
echo '| operation | image | program | time (ms) | time / cp | time / yardstick | peak RSS (KiB) | on a terminal |'
echo '|---|---|---|--:|--:|--:|--:|--:|'
job halving 4096 32768 haldup-a
job halving 2048 32768 haldup-b
job halving 8192 8192 haldup-c
job doubling 2048 16384 haldup-a
job doubling 1024 16384 haldup-b haldup-c
if ((${#notes[@]})); then
  echo
  printf -- '- %s\n' "${notes[@]}"
fi
rm -f failure.txt
