#!/usr/bin/env bash
# Makes the Debian package from the build folder and checks it: Debian's
# checker lintian finds no error and no warning, the package holds the files
# a user and dpkg expect (and not the name haldup, which update-alternatives
# provides), and its maintainer scripts offer every edition under that name,
# the first preferred, on install and withdraw them on removal only.
# Usage: package_test.sh BUILD_DIR VERSION PROGRAM...   (PROGRAM: each edition's, in
# the order of the build's list)     Exit status 77: lintian is missing.
set -euo pipefail
build=$1
version=$2
programs=("${@:3}")
[ "${#programs[@]}" -gt 0 ] || { echo "no editions given"; exit 1; }
command -v lintian >/dev/null || { echo "lintian is missing (tools/install-test-deps.sh installs it)"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
problem() { echo "FAIL: $*"; fail=1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
deb=$(echo "$work"/out/haldup_*.deb)
[ -f "$deb" ] || { cat "$work/cpack.log"; echo "FAIL: no package made"; exit 1; }

# lintian: nothing at the error or warning level (root's notice aside).
lintian "$deb" >"$work/lintian.log" 2>&1 || true
if grep -E '^[EW]: ' "$work/lintian.log"; then problem "lintian reports the lines above"; fi
grep -v 'running with root privileges' "$work/lintian.log" || true

dpkg-deb --contents "$deb" | awk '{print $6 ($7 ? " " $7 " " $8 : "")}' >"$work/contents"
edition_paths=()
for program in "${programs[@]}"; do
  edition_paths+=("./usr/bin/$program" "./usr/share/man/man1/$program.1.gz"
                  "./usr/share/bash-completion/completions/$program -> haldup")
done
for path in "${edition_paths[@]}" \
            ./usr/share/man/man1/haldup.1.gz \
            ./usr/share/doc/haldup/copyright ./usr/share/doc/haldup/changelog.Debian.gz \
            ./usr/share/bash-completion/completions/haldup \
            ./usr/bin/haldup-fit ./usr/bin/haldup-unfit \
            ./usr/share/man/man1/haldup-fit.1.gz ./usr/share/man/man1/haldup-unfit.1.gz \
            "./usr/share/bash-completion/completions/haldup-fit -> haldup" \
            "./usr/share/bash-completion/completions/haldup-unfit -> haldup"; do
  grep -qxF "$path" "$work/contents" || problem "the package lacks $path"
done
for path in ./usr/bin/haldup ./usr/share/doc/haldup/LICENSE; do
  ! grep -q "^$path\( \|$\)" "$work/contents" || problem "the package holds $path"
done

# The maintainer scripts, run with an update-alternatives that records its
# arguments.
dpkg-deb --control "$deb" "$work/control"
# What haldup-fit and haldup-unfit run on is recommended, not required: the
# programs need none of it.
grep -qx "Recommends: bash-completion, netpbm, python3, python3-pil" "$work/control/control" ||
  problem "the package does not recommend bash-completion, netpbm, python3 and python3-pil"
! grep -E "^(Pre-)?Depends:.*(python|netpbm)" "$work/control/control" ||
  problem "the package depends on what only haldup-fit and haldup-unfit need"
mkdir "$work/stub"
cat >"$work/stub/update-alternatives" <<'STUB'
#!/bin/sh
echo "$*" >>"$CALLS"
STUB
chmod +x "$work/stub/update-alternatives"
export CALLS=$work/calls
run() {  # run SCRIPT ARG...: the calls it makes, one a line
  : >"$CALLS"
  PATH="$work/stub:$PATH" sh "$work/control/$1" "${@:2}" || problem "$1 $* failed"
  cat "$CALLS"
}
expect() {  # expect WHAT EXPECTED ACTUAL
  [ "$2" = "$3" ] || problem "$1: expected [$2], got [$3]"
}
# The changelog's newest entry names the version packaged.
dpkg-deb -x "$deb" "$work/root"
expect "the changelog's newest entry" "haldup ($version-1) unstable; urgency=medium" \
  "$(gzip -dc "$work/root/usr/share/doc/haldup/changelog.Debian.gz" | sed -n 1p)"
# Installing offers each edition once, in the list's order, each with a lower
# priority than the one before: the name haldup runs the first unless a user
# picks another.
expect_installs() {  # expect_installs WHAT CALLS
  local what=$1 i priority last=
  local -a calls
  mapfile -t calls <<<"$2"
  [ "${#calls[@]}" = "${#programs[@]}" ] ||
    { problem "$what: ${#calls[@]} calls for ${#programs[@]} editions: [$2]"; return; }
  for i in "${!programs[@]}"; do
    priority=${calls[i]##* }
    expect "$what, call $((i + 1))" "--install /usr/bin/haldup haldup /usr/bin/${programs[i]} $priority" \
      "${calls[i]}"
    [[ $priority =~ ^[1-9][0-9]*$ ]] || problem "$what: the priority of ${programs[i]} is [$priority]"
    [ -z "$last" ] || [ "$priority" -lt "$last" ] 2>/dev/null ||
      problem "$what: ${programs[i]} is not below the edition before it"
    last=$priority
  done
}
removes=
for program in "${programs[@]}"; do
  removes="--remove haldup /usr/bin/$program${removes:+
}$removes"
done
expect_installs "postinst configure" "$(run postinst configure)"
expect_installs "postinst configure on upgrade" "$(run postinst configure "$version-1")"
expect "prerm remove" "$removes" "$(run prerm remove)"
expect "prerm upgrade keeps the name" "" "$(run prerm upgrade "$version-1")"
for script in postinst prerm; do
  [ "$(stat -c %a "$work/control/$script")" = 755 ] || problem "$script is not mode 755"
done

if [ "$fail" = 0 ]; then echo "package checked: $(basename "$deb")"; fi
exit "$fail"
