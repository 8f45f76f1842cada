# ensure_packages probe:package ... — installs, with apt-get, the packages
# whose probe (a command name or a file path) is missing.
ensure_packages() {
  local missing=() pair probe pkgs
  for pair in "$@"; do
    probe=${pair%%:*}
    pkgs=${pair#*:}
    if [[ $probe == /* ]]; then
      [[ -e $probe ]] && continue
    else
      command -v "$probe" >/dev/null 2>&1 && continue
    fi
    # shellcheck disable=SC2206
    missing+=($pkgs)
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  if [[ $(id -u) -ne 0 ]]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq </dev/null >/dev/null
  apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null
}
