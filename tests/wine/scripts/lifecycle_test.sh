#!/bin/sh
# The shipped setup program's status, stop and uninstall for real under
# Wine, in a throw-away prefix: the real print service is registered and
# started from here (Wine refuses the real install: every path can be
# changed by its owner), the PDF driver, the product port and the printer
# are made through the spooler calls Wine has (the stand-in run as DISM and
# PowerShell: AddPrinterDriverW, XcvDataW "AddPort", AddPrinterW), and the
# stand-in PowerShell removes the port again (Wine's own does nothing).
# Under Wine no folder is private and every path can be changed by its
# owner, so status always ends with exit code 1: its whole text is checked.
#   lifecycle_test.sh WINE WINESERVER WINEBOOT BUILD_DIR
set -u
. "$(dirname "$0")/install_prefix.sh"
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
expect_run() {  # what, code, standard output, standard error
  [ "$run_code" = "$2" ] || fail "$1: exit code $run_code, not $2"
  [ "$run_out" = "$3" ] || fail "$1: standard output: [$run_out], not [$3]"
  [ "$run_err" = "$4" ] || fail "$1: standard error: [$run_err], not [$4]"
}

trap install_prefix_remove EXIT
install_prefix_make "$1" "$2" "$3" "$4" || { echo "FAILED: the prefix couldn't be made"; exit 1; }
folder="Z:$(printf '%s' "$ip_folder" | tr / '\\')"
system='C:\windows\system32'
powershell="$system\\WindowsPowerShell\\v1.0\\powershell.exe"

in_prefix sc create TavrelPrint binPath= "\"$folder\\printer\\tavrel-print-service.exe\"" \
  start= auto DisplayName= "Tavrel Print Service"
[ "$run_code" = 0 ] || fail "the service couldn't be registered: $run_out $run_err"
in_prefix sc start TavrelPrint
[ "$run_code" = 0 ] || fail "the service couldn't be started: $run_out $run_err"
in_prefix "$system\\dism.exe" /online /enable-feature \
  /featurename:Printing-PrintToPDFServices-Features /all /norestart /quiet
[ "$run_code" = 0 ] || fail "the driver couldn't be added: $run_err"
in_prefix "$powershell" -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command \
  "Add-PrinterPort -Name '\\\\.\\pipe\\Tavrel' -ErrorAction Stop"
[ "$run_code" = 0 ] || fail "the port couldn't be added: $run_err"
in_prefix "$powershell" -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command \
  "Add-Printer -Name 'Tavrel' -DriverName 'Microsoft Print To PDF' -PortName '\\\\.\\pipe\\Tavrel' -Comment 'Prints to a PDF and opens it in Tavrel' -ErrorAction Stop"
[ "$run_code" = 0 ] || fail "the printer couldn't be added: $run_err"
# The service holds its pipe once it has started.
for _ in 1 2 3 4 5 6 7 8 9 10; do
  setup_run --show
  printf '%s\n' "$run_out" | grep -q '^pipe [1-9]' && break
  sleep 1
done

# The report's rows (1 yes, 0 no) and its fixed detail lines.
row() {
  if [ "$1" = 1 ]; then printf 'OK       %s\n' "$2"; else printf 'MISSING  %s\n' "$2"; fi
}
owner='S-1-5-21-0-0-0-1000'
report() {  # installed running own_pipe port printer
  row "$1" "Tavrel Print Service installed"
  row "$2" "Tavrel Print Service running"
  row "$3" "its pipe is the service's own"
  row 1 "nothing else holds its pipe"
  row 0 "its spool folder is private"
  row 0 "only administrators can change its program and Tavrel's folder"
  row 1 "Microsoft Print To PDF driver"
  row "$4" "Tavrel port"
  row "$5" "Tavrel printer"
  for path in "$folder\\printer\\tavrel-print-service.exe" "$folder\\printer" "$folder" \
    "$folder\\Tavrel.exe"; do
    printf '         %s can be changed by its owner, %s, %s\n' "$path" "$owner" "$owner"
  done
  printf '         spool folder: C:\\ProgramData\\Tavrel\\Spool isn'"'"'t there yet (made when the service starts)\n'
}

shipped_setup status
expect_run "status, all in place" 1 "" "$(report 1 1 1 1 1)
"
shipped_setup stop
expect_run "stop" 0 "The Tavrel Print Service is stopped.
" ""
setup_run --show
printf '%s\n' "$run_out" | grep -qx 'service 1 0' || fail "the service isn't stopped: [$run_out]"
shipped_setup stop
expect_run "stop, again" 0 "The Tavrel Print Service is stopped.
" ""
shipped_setup status
expect_run "status, stopped" 1 "" "$(report 1 0 0 1 1)
"
shipped_setup uninstall
expect_run "uninstall" 0 "the printer was removed; its port was removed; the Tavrel Print Service was removed.
" ""
setup_run --show
[ "$run_out" = "service none
pipe 0
driver Microsoft Print To PDF
" ] || fail "uninstall left more than the driver: [$run_out]"
shipped_setup status
expect_run "status, uninstalled" 1 "" "$(report 0 0 0 0 0)
"
shipped_setup uninstall
expect_run "uninstall, again" 0 "The Tavrel printer wasn't installed.
" ""

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "status, stop and uninstall of the shipped setup program ran against Wine's service manager and spooler"
