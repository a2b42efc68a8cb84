#!/usr/bin/env bash
# Makes the Debian package in a configured and built folder with cpack and checks it: its
# control fields, its exact list of files with their owners and modes, stripped programs that
# need the C library alone, an install with dpkg into a scratch root in the build folder,
# both programs run from there (--help, and files through zekpak and unzek back unchanged),
# and a removal that leaves none of the package's files. Needs dpkg and binutils' readelf.
#
#   bash packaging/check_deb.sh BUILD_FOLDER
#
# Everything it makes stays in BUILD_FOLDER: the package, and package-check with the logs
# and the scratch root. Exits 1 with the reason on standard error when a check fails.
set -euo pipefail
if [ $# -ne 1 ] || [ ! -f "$1/CMakeCache.txt" ]; then
    echo "usage: $0 BUILD_FOLDER (configured and built)" >&2
    exit 2
fi
source=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
check=$build/package-check
rm -rf "$check"
mkdir -p "$check"

Fail() {
    echo "package check: $*" >&2
    exit 1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb=$build/zek_${version}_${arch}.deb
rm -f "$deb"
if ! (cd "$build" && cpack -G DEB) >"$check/cpack.log" 2>&1; then
    cat "$check/cpack.log" >&2
    Fail "cpack failed"
fi
[ -f "$deb" ] || Fail "cpack wrote no $deb"

# The control fields.
Field() { dpkg-deb --field "$deb" "$1"; }
[ "$(Field Package)" = zek ] || Fail "Package is '$(Field Package)', not zek"
[ "$(Field Version)" = "$version" ] || Fail "Version is '$(Field Version)', not $version"
[ "$(Field Architecture)" = "$arch" ] || Fail "Architecture is '$(Field Architecture)'"
[ "$(Field Section)" = utils ] || Fail "Section is '$(Field Section)', not utils"
[ -n "$(Field Maintainer)" ] || Fail "no Maintainer"
description=$(Field Description)
summary=${description%%$'\n'*}
if [ -z "$summary" ] || [ "$summary" = "$description" ]; then
    Fail "the Description needs a summary line and a longer text"
fi
# The programs carry the C++ runtime: the C library's package is all they may need, and this
# machine's must meet it.
depends=$(Field Depends)
[ -n "$depends" ] || Fail "no Depends: the C library's package is missing"
libcPattern='^libc6( \(>= ([^)]+)\))?$'
IFS=',' read -ra dependencies <<<"$depends"
for dependency in "${dependencies[@]}"; do
    dependency=${dependency# }
    if [[ $dependency =~ $libcPattern ]]; then
        least=${BASH_REMATCH[2]}
        here=$(dpkg-query --show --showformat='${Version}' "libc6:$arch")
        if [ -n "$least" ] && ! dpkg --compare-versions "$here" ge "$least"; then
            Fail "Depends asks for libc6 $least, this machine has $here"
        fi
    else
        Fail "Depends names '$dependency': only the C library's package is expected"
    fi
done
for field in Pre-Depends Recommends Conflicts Breaks; do
    [ -z "$(Field "$field")" ] || Fail "an unexpected $field: $(Field "$field")"
done

# The files, their owners and modes, and nothing else.
dpkg-deb --contents "$deb" | awk '{ print $1, $2, $6 }' >"$check/contents.txt"
cat >"$check/expected-contents.txt" <<'EOF'
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/unzek
-rwxr-xr-x root/root ./usr/bin/zekpak
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/unzek.1
-rw-r--r-- root/root ./usr/share/man/man1/zekpak.1
EOF
if ! diff -u "$check/expected-contents.txt" "$check/contents.txt" >&2; then
    Fail "the package's files differ from the expected list (- expected, + in the package)"
fi

# An install into a scratch root with a dpkg database of its own, as a user's dpkg -i does.
# The root holds no other package, so the C library's cannot be found there: the dependency
# was checked against this machine above. Any path-exclude of this machine's dpkg settings is
# undone, so that every file is seen.
root=$check/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
: >"$root/var/lib/dpkg/status"
DpkgInRoot() {
    dpkg --root="$root" --log=/dev/null --force-not-root --path-include='*' "$@" \
        >>"$check/dpkg.log" 2>&1 || {
        cat "$check/dpkg.log" >&2
        Fail "dpkg $* failed in the scratch root"
    }
}
Status() {
    dpkg-query --admindir="$root/var/lib/dpkg" --show --showformat='${db:Status-Status}' zek \
        2>/dev/null || true
}
DpkgInRoot --force-depends --install "$deb"
[ "$(Status)" = installed ] || Fail "zek is '$(Status)' after dpkg --install, not installed"

for program in unzek zekpak; do
    binary=$root/usr/bin/$program
    if readelf --section-headers --wide "$binary" | grep -q '\.symtab'; then
        Fail "$program is not stripped"
    fi
    readelf --dynamic "$binary" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' \
        >"$check/$program-needs.txt"
    if grep -v -E '^(libc|libm|ld-linux[^/]*)\.so' "$check/$program-needs.txt" >&2; then
        Fail "$program needs the shared libraries above, beyond the C library"
    fi
    cmp "$source/man/$program.1" "$root/usr/share/man/man1/$program.1" ||
        Fail "the installed man page of $program differs from man/$program.1"
    "$binary" --help </dev/null >"$check/$program-help.txt" 2>&1 ||
        Fail "$program --help from the scratch root failed (exit $?)"
    [ -s "$check/$program-help.txt" ] || Fail "$program --help printed nothing"
done

# A text and a binary file into an archive and back out of it in another folder.
work=$check/round-trip
mkdir -p "$work/in" "$work/out"
cp "$source/man/unzek.1" "$work/in/MANUAL.TXT"
head -c 65536 "$root/usr/bin/unzek" >"$work/in/PROGRAM.BIN"
(cd "$work/in" && "$root/usr/bin/zekpak" ROUND.ZIP MANUAL.TXT PROGRAM.BIN \
    </dev/null >"$check/zekpak.log" 2>&1) || {
    cat "$check/zekpak.log" >&2
    Fail "zekpak from the scratch root failed"
}
(cd "$work/out" && "$root/usr/bin/unzek" ../in/ROUND.ZIP \
    </dev/null >"$check/unzek.log" 2>&1) || {
    cat "$check/unzek.log" >&2
    Fail "unzek from the scratch root failed"
}
for file in MANUAL.TXT PROGRAM.BIN; do
    cmp "$work/in/$file" "$work/out/$file" || Fail "$file came back from the archive changed"
done
[ "$(ls "$work/out")" = "$(printf 'MANUAL.TXT\nPROGRAM.BIN')" ] ||
    Fail "unzek made other files than the two archived: $(ls "$work/out")"

DpkgInRoot --remove zek
case $(Status) in
    installed | config-files | half-installed | unpacked | half-configured)
        Fail "zek is '$(Status)' after dpkg --remove"
        ;;
esac
left=$(find "$root" -mindepth 1 -path "$root/var" -prune -o -print)
[ -z "$left" ] || Fail "dpkg --remove left these behind: $left"

echo "package: $deb ($(stat --format=%s "$deb") bytes; Depends: $depends)"
echo "installed into, run from and removed from a scratch root; logs in $check"
