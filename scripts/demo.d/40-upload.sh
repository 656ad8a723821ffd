#!/usr/bin/env bash
# UPRecord over TCP/IP from a scale of kind "d" that holds 23 sale records: the
# requests go in blocks of 10, and the lines land in Record.txt beside the host
# program (a copy of it in the work folder, so nothing stays behind).
set -euo pipefail

# One sale record in hex: record number, mode byte, byte A, word B, longs C, D
# and E, words F and G, the date and time bytes, byte H.
record() {
  local n=$1
  printf '%08X 05 03 0007 %08X %08X %08X %04X 0009 18 03 %02X 0A %02X 00 02\n' \
    "$n" $((1000 + n)) $((125 * n)) $((375 * n)) $((250 + n)) $((1 + n % 28)) $((n % 60))
}
for n in $(seq 1 23); do record "$n"; done >"$WORK/upload.records"

mkdir -p "$WORK/host"
cp "$HOST" "$WORK/host/nvx-host"
"$SIM" --tcp "$ADDR" --kind d --upload "$WORK/upload.records" --log "$WORK/upload.log" \
  --ready "$WORK/upload.ready" --idle-exit 10000 &
sim=$!
for _ in $(seq 100); do [ -e "$WORK/upload.ready" ] && break; sleep 0.05; done

echo "UPRecord from $ADDR (a scale of kind d holding 23 sale records):"
result=$("$WORK/host/nvx-host" --library "$LIB" UPRecord 0 1 "$ADDR" 0 1 1 2>"$WORK/upload.ui")
sed 's/^/  /' "$WORK/upload.ui"
echo "  result: $result"
kill "$sim" 2>/dev/null || true
wait "$sim" 2>/dev/null || true
echo "frames the scale received (logical bytes):"
sed 's/^/  /' "$WORK/upload.log"
echo "Record.txt beside the host program, $(wc -l <"$WORK/host/Record.txt") lines; the first five:"
head -n 5 "$WORK/host/Record.txt" | tr -d '\r' | sed 's/^/  /'
