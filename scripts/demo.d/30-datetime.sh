#!/usr/bin/env bash
# DownDateTime over TCP/IP: the scale's clock is set to this computer's local
# time, and the simulator shows the moment it decoded from the frame.
set -euo pipefail
"$SIM" --tcp "$ADDR" --log "$WORK/datetime.log" --store "$WORK/datetime.store" \
  --ready "$WORK/datetime.ready" --idle-exit 10000 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "$WORK/datetime.ready" ] && break; sleep 0.05; done
echo "computer's local time: $(date '+%Y-%m-%d %H:%M:%S')"
echo "DownDateTime to $ADDR:"
result=$("$HOST" --library "$LIB" DownDateTime 0 1 "$ADDR" 0 1 2>"$WORK/datetime.shown")
sed 's/^Norvatelix /  /' "$WORK/datetime.shown"
echo "result: $result"
echo "frame the scale received (logical bytes):"
sed 's/^/  /' "$WORK/datetime.log"
echo "the scale's clock, as it decoded the frame: $(sed -n 's/^decoded 1A //p' "$WORK/datetime.store")"
