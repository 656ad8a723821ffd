#!/usr/bin/env bash
# Downclearrecord over TCP/IP: one short frame, and the scale's reply.
set -euo pipefail
"$SIM" --tcp "$ADDR" --log "$WORK/clear.log" --ready "$WORK/clear.ready" --idle-exit 10000 &
sim=$!
for _ in $(seq 100); do [ -e "$WORK/clear.ready" ] && break; sleep 0.05; done
echo "Downclearrecord to $ADDR:"
result=$("$HOST" --library "$LIB" Downclearrecord 0 1 "$ADDR" 0 1 0)
echo "result: $result"
echo "frames the scale received (logical bytes):"
sed 's/^/  /' "$WORK/clear.log"
kill "$sim" 2>/dev/null || true
wait "$sim" 2>/dev/null || true
