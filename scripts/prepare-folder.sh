#!/usr/bin/env bash
# Makes an installation folder ready to use on its first run (no VezOvazor.ini yet): the settings,
# a small demo tree, anonymous read-only access to its public folder and an ordinary account "demo"
# that may write to its upload folder. Later runs change nothing, so what the operator changed
# stays. Prints how to log in every time.
#   usage: prepare-folder.sh DIR PORT ZARNCTL
set -euo pipefail
dir=$1
port=$2
zarnctl=$3

mkdir -p "$dir"
dir=$(cd "$dir" && pwd -P)
# The server speaks Windows-form paths; without a [Drives] section C: is the host's root.
win() { printf 'C:%s' "${1//\//\\}"; }
json_text() { local s=${1//\\/\\\\}; printf '"%s"' "${s//\"/\\\"}"; }

if [ ! -f "$dir/VezOvazor.ini" ]; then
  ftp="$dir/ftp"
  mkdir -p "$ftp/pub/docs" "$ftp/upload"
  printf 'Welcome to the Zarn FTP Daemon demo.\nEverything below /pub may be read by anyone; log in as demo to upload to /upload.\n' \
    > "$ftp/pub/readme.txt"
  printf 'Hello from Zarn FTP Daemon.\n' > "$ftp/pub/hello.txt"
  printf 'Zarn FTP Daemon: accounts, path permissions, ratios, SITE administration.\n' > "$ftp/pub/docs/about.txt"
  head -c 65536 /dev/urandom > "$ftp/pub/random-64k.bin"
  # Directory messages: shown on login and when a client changes into the folder.
  printf 'Welcome, [$user]. /pub holds the public files, /upload takes yours.\n' > "$ftp/.message.ftp.txt"
  printf 'Public files: read-only for everyone.\n' > "$ftp/pub/.message.ftp.txt"

  password=$(tr -dc 'A-Za-z0-9' < /dev/urandom | head -c 12 || true)
  read_only='"read": 1, "list": 1, "write": 0, "delete": 0, "create": 0, "remove": 0, "execute": 0'
  "$zarnctl" --dir "$dir" accounts import - <<EOF
{"accounts": [
  {"kind": "User", "name": "anonymous", "login_permission": 0, "class": "Guest",
   "paths": [{"path": $(json_text "$(win "$ftp/pub")"), "root": 1, "home": 1, "mapping": 1, "recursive": 1, $read_only}]},
  {"kind": "User", "name": "demo", "password": $(json_text "$password"), "class": "User",
   "paths": [{"path": $(json_text "$(win "$ftp")"), "root": 1, "home": 1, "mapping": 1, "recursive": 1, $read_only},
             {"path": $(json_text "$(win "$ftp/upload")"), "recursive": 1, "read": 1, "list": 1, "write": 1,
              "delete": 1, "create": 1, "remove": 1, "execute": 0}]}
]}
EOF
  # The server counts this file among its own: no account is ever served it, even one whose
  # folders take in the installation folder.
  (umask 077 && printf '%s\n' "$password" > "$dir/demo-password.txt")
  # "ftp" is the other name FTP clients use for anonymous logins.
  printf '[Alias]\r\nftp=anonymous\r\n' > "$dir/ZarnDoziAlias.ini"
  printf '[Options Tab]\r\nGo Online=1\r\nPASV Port Range=30000-30999\r\n[IS_CONSOLE]\r\nCK_PORT=%s\r\nCK_NOANON=0\r\n' "$port" > "$dir/VezOvazor.ini"
  echo "Created $dir: VezOvazor.ini (port $port, anonymous logins allowed), the demo tree $ftp,"
  echo "the accounts anonymous (read-only on $ftp/pub) and demo (read/write on $ftp/upload)."
fi

port=$(sed -n 's/^CK_PORT=\([0-9]*\).*/\1/p' "$dir/VezOvazor.ini" | head -n1)
port=${port:-21}
echo "Zarn FTP Daemon: folder $dir, port $port; log in $dir/LogFile.log."
if [ -f "$dir/demo-password.txt" ]; then
  password=$(head -n1 "$dir/demo-password.txt")
  echo "Log in with curl:"
  echo "  curl ftp://demo:$password@127.0.0.1:$port/pub/                 (lists /pub)"
  echo "  curl -T FILE ftp://demo:$password@127.0.0.1:$port/upload/       (uploads FILE)"
  echo "  curl ftp://127.0.0.1:$port/readme.txt                           (anonymous, read-only)"
  echo "  curl -v -I ftp://demo:$password@127.0.0.1:$port/                (the login dialogue alone)"
  echo "The demo password was set on the first run and is kept in $dir/demo-password.txt."
fi
