#!/usr/bin/env bash
# DownAllPLU over TCP/IP with a small PLU file in code page 936: once without the
# version query (format A, 56 bytes a record), once with it against a scale of
# kind "a" (format B, 58 bytes).
set -euo pipefail
sample="$(cd "$(dirname "$0")" && pwd)/20-plu-sample.txt"

echo "the host's file (code page 936, shown here as UTF-8):"
iconv -f GBK -t UTF-8 "$sample" | sed 's/^/  /'

# PLU number, code, name and price of one stored record ("HH HH ..." after
# "record 11 INDEX"); the name travels as zone-position codes, 2 bytes each.
show_record() {
  local index=$1
  shift
  local b=("$@") n=${#@}
  local slots=12 price_at=34  # formats A and B
  num() {  # big-endian number of $2 bytes from byte $1 (0-based)
    local v=0 i
    for ((i = $1; i < $1 + $2; i++)); do v=$((v * 256 + 16#${b[i]})); done
    echo "$v"
  }
  local codes="" i c
  for ((i = 0; i < slots; i++)); do
    c=$(num $((10 + 2 * i)) 2)
    [ "$c" -ne 0 ] && codes+=" $c"
  done
  printf '  record %s: %s bytes, PLU %s, code %s, price %s hundredths, name codes%s, checksum %s\n' \
    "$index" "$n" "$(num 0 4)" "$(($(num 8 2) * 100000000 + $(num 4 4)))" "$(num "$price_at" 4)" \
    "$codes" "${b[n - 1]}"
}

run() {
  local title=$1 query=$2
  shift 2
  local tag
  tag=$(echo "$title" | tr -c 'a-z0-9' '-')
  "$SIM" --tcp "$ADDR" --store "$WORK/$tag.store" --log "$WORK/$tag.log" \
    --ready "$WORK/$tag.ready" --idle-exit 10000 "$@" &
  local sim=$!
  for _ in $(seq 100); do [ -e "$WORK/$tag.ready" ] && break; sleep 0.05; done
  echo
  echo "DownAllPLU, $title (QueryVersion $query):"
  local result
  result=$("$HOST" --library "$LIB" DownAllPLU 0 1 "$ADDR" "$sample" 0 , 1 "$query" 2>"$WORK/$tag.ui")
  sed 's/^/  /' "$WORK/$tag.ui"
  echo "  result: $result"
  kill "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
  echo "frames the scale received (command byte): $(cut -d' ' -f5 "$WORK/$tag.log" | tr '\n' ' ')"
  echo "what the scale stored:"
  local kind cmd index received agree
  while read -r kind cmd rest; do
    case $kind in
      record)
        local bytes
        read -r -a bytes <<<"$rest"
        show_record "${bytes[@]}"
        ;;
      closing)
        read -r index received agree <<<"$rest"
        echo "  closing frame of $cmd: index $index, records received $received ($agree)"
        ;;
    esac
  done <"$WORK/$tag.store"
}

run "without the version query" 0
run "scale of kind a" 1 --kind a
