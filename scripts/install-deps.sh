#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Safe to run repeatedly: it only calls apt when something is missing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$here/apt-packages.txt")
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  echo "Installiere Pakete: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The UI toolchain (Vite 7, Vitest 4) needs Node.js 20.19 or newer; Debian 12's own
# nodejs package is older, so an existing Node.js 20+ is expected.
if ! command -v node >/dev/null 2>&1; then
  echo "Node.js fehlt: bitte Node.js 20 oder neuer (mit npm) installieren." >&2
  exit 1
fi
node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a===20&&b>=19)?0:1)' || {
  echo "Node.js $(node --version) ist zu alt: bitte Node.js 20.19 oder neuer installieren." >&2
  exit 1
}
