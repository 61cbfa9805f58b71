#!/usr/bin/env bash
# Checks the Debian package that `make deb` built, without installing it
# system-wide: the files it holds, the programs run from an extracted copy,
# the dependencies dpkg-shlibdeps computed, and lintian's verdict (no error).
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(quendix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$(ls "${DEB_DIR:-build-deb}"/quendix_"$version"_*.deb)
echo "== $deb"

listing=$(dpkg-deb -c "$deb")
for f in usr/bin/quendix usr/bin/quenmin usr/share/man/man1/quendix.1.gz usr/share/man/man1/quenmin.1.gz \
         usr/share/doc/quendix/README.md usr/share/doc/quendix/keys.md usr/share/doc/quendix/copyright \
         usr/share/doc/quendix/changelog.gz; do
  grep -q " \./$f\$" <<<"$listing" || { echo "the package lacks $f" >&2; exit 1; }
done
echo "files: all in place"

depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || { echo "the package declares no dependencies" >&2; exit 1; }
grep -q "libc6" <<<"$depends" || { echo "Depends lacks libc6: $depends" >&2; exit 1; }
echo "Depends: $depends"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg -x "$deb" "$tmp"
for p in quendix quenmin; do
  out=$("$tmp/usr/bin/$p" --version)
  [ "$out" = "$p $version" ] || { echo "$p --version said: $out" >&2; exit 1; }
  echo "$out"
done

lintian --fail-on error --suppress-tags-from-file /dev/null "$deb"
echo "lintian: no error"
