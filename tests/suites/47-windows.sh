#!/usr/bin/env bash
# The Windows build under Wine: cross-builds it (scripts/build-windows.sh, incremental), runs
# the unit programs and the reader check on Wine's WinSCard, then installs the installer
# silently, starts the installed program and uninstalls it again. One fresh Wine prefix
# per run, in the build folder.
# shellcheck disable=SC2317 # the steps are functions called through check
set -uo pipefail
root="${TESSARO_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
build="${TESSARO_WINDOWS_BUILD:-$root/build-windows}"
artifacts="${TESSARO_ARTIFACTS:-$root/test-artifacts}/windows"
mkdir -p "$artifacts"

started=$SECONDS
# The test command starts the cross build beside the earlier suites; the build below then
# only confirms it is current (or reports its errors).
# A build that hangs fails the suite after an hour instead of holding the whole run.
if [ -n "${TESSARO_WINDOWS_PREBUILT:-}" ]; then
  waited=0
  while [ ! -f "$TESSARO_WINDOWS_PREBUILT" ] && ((waited < 3600)); do
    sleep 2
    waited=$((waited + 2))
  done
  [ -f "$TESSARO_WINDOWS_PREBUILT" ] || {
    echo "not ok - cross build beside the earlier suites did not end within an hour"
    exit 1
  }
  echo "# cross build beside the earlier suites ended with status $(cat "$TESSARO_WINDOWS_PREBUILT")"
fi
TESSARO_WINDOWS_BUILD="$build" TESSARO_WARNINGS_AS_ERRORS=ON "$root/scripts/build-windows.sh" \
  >"$artifacts/build.log" 2>&1 || {
  tail -n 40 "$artifacts/build.log"
  echo "not ok - cross build (log: $artifacts/build.log)"
  exit 1
}
echo "ok - cross build ($((SECONDS - started)) s)"

export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
started=$SECONDS
# One server for the whole run, so each program starts without setting Wine up again.
# Mono and Gecko stay off: Wine would offer to download them, and no program here needs them.
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot --init >"$artifacts/wineboot.log" 2>&1
# Wine links the user's Downloads, Documents, … to the Linux home: the tests' files belong in
# the prefix, never in the home of whoever runs them.
for folder in "$WINEPREFIX"/drive_c/users/*/*; do
  if [ -L "$folder" ]; then rm "$folder" && mkdir "$folder"; fi
done
echo "ok - Wine prefix ($((SECONDS - started)) s)"

# Playwright for the served window's check.
(
  cd "$root/tests/e2e" || exit 1
  if ! { [ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ]; }; then
    npm ci --no-audit --no-fund --loglevel=error
  fi
)
free_port() { node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})'; }

status=0
check() {
  local name="$1"
  shift
  if "$@"; then echo "ok - $name"; else
    echo "not ok - $name"
    status=1
  fi
}

check "unit programs under Wine" \
  ctest --test-dir "$build" -L unit --no-tests=error --output-on-failure --output-log "$artifacts/units.log"

# Wine's WinSCard has no resource manager behind it and refuses the context with
# SCARD_F_INTERNAL_ERROR; the reader check must end in that error's German message.
reader_check() {
  local answer
  answer="$(wine "$build/src/windows/tessaro-reader-check.exe" | tr -d '\r')"
  echo "$answer" >"$artifacts/reader-check.json"
  [ "$answer" = '{"success":false,"message":"PC/SC Dienst nicht verfügbar: An internal consistency check failed","failure":"service_unavailable","memberNumber":null,"chipUid":null}' ] ||
    { echo "# reader check answered: $answer" && return 1; }
}
check "reader check on Wine's WinSCard" reader_check

# The version resource as Windows' file properties show it.
version_resource() {
  wrestool -x --raw -t 16 "$build/src/windows/tessaro.exe" | iconv -f UTF-16LE -t UTF-8 2>/dev/null |
    tr -d '\0' | grep -q 'FileVersion.*1\.0\.0\.0'
}
icon_resource() { wrestool -l -t 14 "$build/src/windows/tessaro.exe" | grep -q .; }
check "tessaro.exe carries version 1.0.0.0" version_resource
check "tessaro.exe carries the icon" icon_resource

# Statically linked: the installer carries no runtime DLLs, so only Windows' own may be named.
system_dlls_only() {
  local dlls
  dlls="$(x86_64-w64-mingw32-objdump -p "$build/src/windows/tessaro.exe" | sed -n 's/.*DLL Name: //p')"
  echo "$dlls" >"$artifacts/tessaro-dlls.txt"
  ! grep -qiE '^(libstdc|libgcc|libwinpthread)' <<<"$dlls"
}
check "tessaro.exe needs no runtime DLLs" system_dlls_only

# A windowed program: Windows opens no console beside the app window. Its outputs still
# reach redirected streams, which the checks of the installed program below read.
windowed_program() {
  local header
  header="$(x86_64-w64-mingw32-objdump -p "$build/src/windows/tessaro.exe")"
  grep -q '^Subsystem.*Windows GUI' <<<"$header"
}
check "tessaro.exe opens no console window" windowed_program

setup="$build/Tessaro-Setup-1.0.0.exe"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessaro'
win_user="$(whoami)"
win_home="C:\\users\\$win_user"
user_dir="$WINEPREFIX/drive_c/users/$win_user"
install_dir="$user_dir/AppData/Local/Programs/Tessaro"
shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tessaro.lnk"

installed() {
  wine "$setup" /S || return 1
  local f
  for f in tessaro.exe tessaro.ico Uninstall.exe ui/index.html; do
    [ -f "$install_dir/$f" ] || { echo "# missing after install: $f" && return 1; }
  done
  [ -f "$shortcut" ] || { echo "# no start-menu entry" && return 1; }
  wine reg query "$key" /v UninstallString | tr -d '\r' | tee "$artifacts/uninstall-key.txt" |
    grep -qi 'Programs\\Tessaro\\Uninstall.exe'
}
check "silent install into the user's programs folder" installed

installed_program_starts() {
  local exe="$win_home\\AppData\\Local\\Programs\\Tessaro\\tessaro.exe" out rc
  [ "$(wine "$exe" --version | tr -d '\r')" = "Tessaro 1.0.0" ] || return 1
  # Its folders: settings, data and the window's browser-profile under %LOCALAPPDATA%\Tessaro,
  # downloads in the Downloads known folder
  wine "$exe" --folders | tr -d '\r' >"$artifacts/folders.json"
  # shellcheck disable=SC2016 # JavaScript's own template strings
  node -e '
    const folders = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    const home = process.argv[2];
    const ok = folders.settings === `${home}\\AppData\\Local\\Tessaro` &&
      folders.data === folders.settings &&
      folders.browser_profile === `${home}\\AppData\\Local\\Tessaro\\browser-profile` &&
      folders.downloads === `${home}\\Downloads`;
    process.exit(ok ? 0 : 1);' "$artifacts/folders.json" "$win_home" ||
    { echo "# folders: $(cat "$artifacts/folders.json")" && return 1; }
  # Wine has no Edge registered: the window cannot open, and it says why.
  out="$(wine "$exe" 2>&1)"
  rc=$?
  [ "$rc" -eq 1 ] && grep -q 'Kein Browser gefunden: bitte Microsoft Edge' <<<"$out"
}
check "the installed program starts" installed_program_starts

# The installed program serving its window for Chromium, against a real local backend
# that the Wine user's connection setting names as its server.
installed_program_serves() {
  local work rc
  work="$(mktemp -d /tmp/tessaro-wine.XXXXXX)"
  # The cluster runs as another user when we are root; it must reach its folder.
  chmod 755 "$work"
  TESSARO_BROWSER_PORT="$(free_port)"
  export TESSARO_BROWSER_PORT
  "$root/backend/local-backend.sh" up "$work/backend" --port "$(free_port)" --seed-demo --ephemeral \
    --cors-origins "http://127.0.0.1:$TESSARO_BROWSER_PORT" >"$work/demo.txt" 2>"$artifacts/backend.log" || {
    rm -rf "$work"
    return 1
  }
  mkdir -p "$user_dir/AppData/Local/Tessaro"
  (
    set -a
    source "$work/backend/backend.env"
    # shellcheck disable=SC1090 # only the demo account's lines of the backend's output
    source <(grep '^TESSARO_DEMO_' "$work/demo.txt")
    set +a
    printf '{"mode":"remote","url":"%s","key":"%s"}\n' "$BACKEND_URL" "$PUBLISHABLE_KEY" \
      >"$user_dir/AppData/Local/Tessaro/connection.json"
    TESSARO_EXE="$win_home\\AppData\\Local\\Programs\\Tessaro\\tessaro.exe" WINE_USER_DIR="$user_dir" \
      TESSARO_ROOT="$root" node --test --test-reporter=spec --test-timeout=900000 \
      "$root/tests/windows/served-under-wine.test.mjs" >"$artifacts/served.log" 2>&1
  )
  rc=$?
  "$root/backend/local-backend.sh" down "$work/backend" >/dev/null 2>&1 || true
  rm -rf "$work"
  [ "$rc" -eq 0 ] || { tail -n 40 "$artifacts/served.log" && return 1; }
}
check "the installed program serves its window to Chromium" installed_program_serves

uninstalled() {
  wine "$install_dir/Uninstall.exe" /S || return 1
  # The uninstaller copies itself away and finishes from there: wait until it is done.
  local waited=0
  while [ -e "$install_dir" ] && ((waited < 60)); do
    sleep 1
    waited=$((waited + 1))
  done
  [ ! -e "$install_dir" ] || { echo "# still there: $install_dir" && return 1; }
  [ ! -e "$shortcut" ] || { echo "# start-menu entry left" && return 1; }
  ! wine reg query "$key" >/dev/null 2>&1 || { echo "# uninstall key left" && return 1; }
}
check "silent uninstall leaves nothing behind" uninstalled
exit "$status"
