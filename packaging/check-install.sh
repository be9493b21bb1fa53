#!/usr/bin/env bash
# Installs the Debian package on this machine, uses it as a user would, and takes it off
# again, purged, so that the machine is left as it was:
#   bash packaging/check-install.sh build/lumarin_<version>-1_<arch>.deb
# Only as root, and only where no lumarin package is known to dpkg (an installed one, or
# one removed but not purged, would be lost); otherwise it says so and does nothing.
set -euo pipefail
deb=$(realpath "$1")
src=$(cd "$(dirname "$0")/.." && pwd)

if [ "$(id -u)" -ne 0 ]; then
  echo "check-install.sh: not root: the install step is skipped"
  exit 0
fi
state=$(dpkg-query -W -f='${db:Status-Status}' lumarin 2>/dev/null || true)
if [ -n "$state" ] && [ "$state" != not-installed ]; then
  echo "check-install.sh: a lumarin package is on this machine ($state): the install step is skipped"
  exit 0
fi

# Another apt at work on this machine is waited for, not failed on.
apt() { DEBIAN_FRONTEND=noninteractive apt-get -qq -o Dpkg::Use-Pty=0 -o DPkg::Lock::Timeout=300 "$@" >/dev/null; }
work=$(mktemp -d)
cleanup() {
  apt purge -y lumarin || true
  rm -rf "$work"
}
trap cleanup EXIT
apt install -y "$deb"

# The examples that the package ships, run from a folder of their own through the link on
# PATH; /i reads /etc/lumarin/Lumarin.ITM.
cd "$work"
cp /usr/share/doc/lumarin/examples/* .
export PATH=/usr/bin:/bin
[ "$(command -v lumarin)" = /usr/bin/lumarin ]
lumarin memo.dat memo.out >/dev/null && cmp memo.out memo.txt
lumarin memo.dat memo-d.out /d >/dev/null && cmp memo-d.out memo-d.txt
lumarin organizer.dat organizer.out /iorganizer.itm >/dev/null && cmp organizer.out organizer.txt
lumarin organizer.dat organizer-d.out /iorganizer.itm /d >/dev/null && cmp organizer-d.out organizer-d.txt
lumarin organizer.dat default.out /i >/dev/null && cmp default.out organizer.txt
for e in json:jsonl vcard:vcf ical:ics; do
  SOURCE_DATE_EPOCH=764553600 TZ=JST-9 lumarin organizer.dat "out.${e#*:}" "--${e%%:*}" >/dev/null
  cmp "out.${e#*:}" "organizer.${e#*:}"
done
man -w lumarin | grep -qx /usr/share/man/man1/lumarin.1.gz
MANWIDTH=80 man lumarin 2>&1 >/dev/null | (! grep .)
cmp <(gzip -dc /usr/share/doc/lumarin/changelog.Debian.gz | head -1) \
  <(dpkg-query -W -f='lumarin (${Version}) unstable; urgency=medium\n' lumarin)

# The completion, loaded on demand as an interactive shell would.
replies=$(bash --norc -c '
  source /usr/share/bash-completion/bash_completion
  __load_completion lumarin || exit 1
  COMP_WORDS=(lumarin --fr); COMP_CWORD=1; COMP_LINE="lumarin --fr"; COMP_POINT=${#COMP_LINE}
  _lumarin lumarin --fr lumarin
  echo "${COMPREPLY[*]}"')
[ "$replies" = "--from=" ] || { echo "completion gave: $replies" >&2; exit 1; }

# A user's item file outlives the removal, not the purge.
echo "NAME" >>/etc/lumarin/Lumarin.ITM
apt remove -y lumarin
[ ! -e /usr/bin/lumarin ] && tail -1 /etc/lumarin/Lumarin.ITM | grep -qx NAME
apt purge -y lumarin
[ ! -e /etc/lumarin ]
trap - EXIT
rm -rf "$work"
echo "check-install.sh: installed, used, removed and purged"
