#!/bin/sh
# The product's whole life under Wine, in a throw-away prefix (so Wine's own
# spooler and service manager are left as they were, whatever happens):
# install through the setup program's code, status, one printout carried
# through the print service that Wine's service manager started, status
# again, stop, uninstall, status a last time. Each command's text and exit
# code as the setup program prints them; what ran in memory is named.
#   life.sh WINE WINESERVER WINEBOOT BUILD_DIR [PDF [TITLE]]
# Without PDF a small built-in one is printed. Exit code 0 when the printout
# arrived with the same bytes and every command gave what it should.
set -u
here=$(dirname "$0")
. "$here/install_prefix.sh"
build=$4
pdf=${5:-}
title=${6:-Tavrel whole life}
failures=0
problem() {
  echo "!! $*"
  failures=$((failures + 1))
}
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

trap install_prefix_remove EXIT
trap 'exit 130' INT TERM
echo "Making a throw-away Wine prefix..."
install_prefix_make "$1" "$2" "$3" "$build" "$build/life_service.exe" ||
  { echo "the Wine prefix couldn't be made"; exit 1; }
folder=$(windows_path "$ip_folder")
# What the product's installer lays down beside the setup program's folder:
# the launcher's version folder with a recording tavrel-cli.exe, InstallDir.
mkdir -p "$ip_folder/versions/1.0" "$ip_folder/spooler"
cp "$build/tavrel_cli.exe" "$ip_folder/versions/1.0/tavrel-cli.exe"
printf '1.0\r\n' >"$ip_folder/current.txt"
printf '%s\n' "$title" >"$ip_folder/printer/title.txt"
cp "$build/life_spooler.exe" "$ip_folder/spooler/"
in_prefix reg add 'HKLM\SOFTWARE\Orlenby\Tavrel' /v InstallDir /t REG_SZ /d "$folder" /reg:64 /f
[ "$run_code" = 0 ] || problem "InstallDir couldn't be written: $run_err"

if [ -z "$pdf" ]; then
  pdf="$ip_scratch/built-in.pdf"
  {
    printf '%%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n'
    printf '2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n'
    printf '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >> endobj\n'
    printf 'trailer << /Root 1 0 R >>\n%%%%EOF\n'
  } >"$pdf"
fi
[ -f "$pdf" ] && [ -r "$pdf" ] || { echo "no such file: $pdf"; exit 1; }
pdf=$(cd "$(dirname "$pdf")" && pwd)/$(basename "$pdf")

cat <<TEXT
Setup program: the setup program's own code, with file security in memory
  (Wine stores none, so the shipped program refuses to install: every path
  "can be changed by its owner"); PowerShell and DISM are stand-ins that make
  the port, the printer and the PDF driver through the spooler calls Wine has.
Print service: installed as $folder\\printer\\tavrel-print-service.exe and
  started by Wine's service manager; it is the print service's own code with,
  in memory, what Wine has none of: file security, the session list (a real
  duplicate of the service's own token), the printer's job list (one job of
  this user titled "$title") and the printer's control (pause, resume, port).
  The shipped service would run too but fail closed: under Wine it finds no
  folder only SYSTEM and Administrators can use, so it refuses every printout.
TEXT

command() {  # word
  setup_run "$1"
  echo
  echo "> tavrel-printer-setup $1"
  if [ -n "$run_out" ]; then printf '%s' "$run_out"; fi
  if [ -n "$run_err" ]; then printf '%s' "$run_err"; fi
  if [ "$run_code" = 0 ]; then
    echo "(exit code 0, standard output)"
  else
    echo "(exit code $run_code, standard error)"
  fi
}

command install
[ "$run_code" = 0 ] || problem "install failed"
command status
cat <<'TEXT'
(Status can't pass under Wine: the setup program's file security is in
memory in its own process and knows nothing of the folder the print service
made, and Wine stores no descriptor for it, so no spool folder is private.)
TEXT

echo
echo "> a printout of $(wc -c <"$pdf") bytes from $pdf, titled \"$title\""
log="$WINEPREFIX/drive_c/ProgramData/Tavrel/Spool/printer.log"
args="$ip_folder/versions/1.0/args.bin"
# The launcher's run is the last step of a delivery: the stand-in spooler
# lives until then (the print service tells its client by the Spooler's
# process id), at most a minute.
printf '%s\n%s\n' "$(windows_path "$pdf")" "$(windows_path "$args")" \
  >"$ip_folder/spooler/life_spooler.txt"
in_prefix "$ip_folder/spooler/life_spooler.exe" --carry 60
printf "the stand-in spooler, started as Wine's Spooler service, sent: %s\n" "$(printf '%s' "$run_out$run_err" | tr -d '\r\n')"
[ "$run_code" = 0 ] || problem "the stand-in spooler didn't send the printout"
printouts=$(find "$WINEPREFIX/drive_c/users" -path '*/Orlenby/Tavrel/printouts/job-*' -type f 2>/dev/null)
sent_hash=$(sha256sum "$pdf" | cut -d' ' -f1)
echo "sent:      sha256 $sent_hash"
if [ -n "$printouts" ]; then
  printf '%s\n' "$printouts" | while read -r file; do
    got_hash=$(sha256sum "$file" | cut -d' ' -f1)
    echo "delivered: sha256 $got_hash  $(wc -c <"$file") bytes"
    printf 'landed at: C:%s\n' "${file#"$WINEPREFIX/drive_c"}" | tr / '\\'
    [ "$got_hash" = "$sent_hash" ] && echo "same bytes as sent: yes" || echo "same bytes as sent: NO"
  done
  printf '%s\n' "$printouts" | head -n1 | xargs -I{} sha256sum {} | grep -q "^$sent_hash " ||
    problem "the delivered printout differs from what was sent"
else
  echo "delivered: nowhere"
  problem "the printout wasn't delivered"
fi
if [ -f "$args" ]; then
  printf 'Tavrel.exe started tavrel-cli.exe with: %s\n' "$(iconv -f UTF-16LE -t UTF-8 "$args" | tr '\0' ' ')"
else
  echo "Tavrel.exe didn't start tavrel-cli.exe"
  problem "the launcher didn't run"
fi
echo "printer.log:"
if [ -f "$log" ]; then sed 's/\r$//; s/^/  /' "$log"; else echo "  (none)"; fi
spool=$(dirname "$log")
echo 'in the spool folder C:\ProgramData\Tavrel\Spool:'
if [ -d "$spool" ]; then
  (cd "$spool" && ls -1 | grep -v -e '^printer\.log$' -e '^printer\.old\.log$' | sed 's/^/  held or left: /')
  [ -n "$(cd "$spool" && ls -1 | grep -v -e '^printer\.log$' -e '^printer\.old\.log$')" ] ||
    echo "  nothing held or left"
else
  echo "  (no spool folder)"
fi

log_lines=$(wc -l <"$log" 2>/dev/null || echo 0)
command status
command stop
[ "$run_code" = 0 ] || problem "stop failed"
command uninstall
[ "$run_code" = 0 ] || problem "uninstall failed"
command status
echo
echo "printer.log since the printout:"
[ -f "$log" ] && tail -n +"$((log_lines + 1))" "$log" | sed 's/\r$//; s/^/  /'

echo
echo "The throw-away prefix goes now, with the service registration and the spooler's objects in it."
if [ "$failures" -ne 0 ]; then
  echo "$failures step(s) went wrong"
  exit 1
fi
exit 0
