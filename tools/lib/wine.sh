# A Wine prefix inside a build tree, with a prestarted server so that captured
# runs end at once (Wine's helpers would otherwise hold the capture pipe).
start_wine() {
  export WINEPREFIX="$1/wineprefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  # There is no display: Wine's null graphics driver gives programs windows
  # that are never shown (the session watch's hidden window gets the end of
  # the session), where otherwise every window fails. The desktop takes its
  # driver when it starts, so the setting is made (creating the prefix if it
  # is new) and saved, by a server that ends once the set-up is done,
  # before the server below starts.
  if ! grep -qs '^"Graphics"="null"' "$WINEPREFIX/user.reg"; then
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1 || true
    timeout 300 wineserver -w </dev/null >/dev/null 2>&1 || wineserver -k </dev/null >/dev/null 2>&1 || true
  fi
  wineserver -p </dev/null >/dev/null 2>&1
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    wineboot -i </dev/null >/dev/null 2>&1 || true
  fi
  # Start Wine's own services now, uncaptured: the first program run would
  # otherwise start them with its captured output, which they keep open.
  wine cmd /c echo </dev/null >/dev/null 2>&1 || true
  # The same for the desktop, which the first program to make a window
  # starts: a call of a window function is enough.
  wine rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1 || true
  trap stop_wine EXIT
}

stop_wine() {
  [[ -n ${WINEPREFIX:-} ]] && wineserver -k </dev/null >/dev/null 2>&1 || true
}
