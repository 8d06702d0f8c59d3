#!/bin/sh
# The real program driven by corvel-script on a session bus and display of
# its own: a document opened without a window, a row found by a whose test
# changed, saved and closed; afterwards the program holds no more documents
# than before, the file has the change; a new document made without a window
# is filled, saved and closed; and quit ends the program.
# Usage: end_to_end.sh CORVEL CORVEL-SCRIPT FIXTURE.cv3
set -eu
corvel=$1
client=$2
fixture=$3
work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "end_to_end: $*" >&2; exit 1; }

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
cp "$fixture" "$work/Plan.cv3"

"$corvel" >"$work/corvel.log" 2>&1 &
pid=$!
tries=0
until before=$("$client" count documents 2>/dev/null); do
    tries=$((tries + 1))
    [ $tries -lt 120 ] || fail "Corvel did not come up: $(cat "$work/corvel.log")"
    kill -0 "$pid" 2>/dev/null || fail "Corvel ended: $(cat "$work/corvel.log")"
    sleep 0.5
done

opened=$("$client" open '' "{\"direct\": [\"$work/Plan.cv3\"], \"Properties\": {\"visible\": false}}") \
    || fail "open failed"
doc=$(printf '%s' "$opened" | python3 -c 'import json, sys; print(json.load(sys.stdin)[0]["specifier"])') \
    || fail "open answered $opened"
[ "$("$client" count documents)" = $((before + 1)) ] || fail "the document did not open"
[ "$("$client" get "$doc/scriptIsVisible")" = false ] || fail "the invisible document has a window"
"$client" set "$doc/descendents[whose topic contains \"yearly report\"]/topic" '{"value": "Write the yearly summary"}' \
    >/dev/null || fail "set through a whose test failed"
[ "$("$client" get "$doc/descendents[whose topic begins with \"Write the yearly\"]/topic")" = '["Write the yearly summary"]' ] \
    || fail "the row did not change"
"$client" save "$doc" >/dev/null || fail "save failed"
"$client" close "$doc" '{"Saving": "ask"}' >/dev/null || fail "close failed"
[ "$("$client" count documents)" = "$before" ] || fail "the closed document is still held"
if "$client" get "$doc" >/dev/null 2>&1; then fail "the closed document still answers"; fi
grep -q "Write the yearly summary" "$work/Plan.cv3" || fail "the change was not saved"

# A new document made without a window never gets one, and is edited, saved and closed all the same.
made=$("$client" make '' '{"new": "document", "withProperties": {"visible": false}}') || fail "make failed"
new=$(printf '%s' "$made" | python3 -c 'import json, sys; print(json.load(sys.stdin)["specifier"])') \
    || fail "make answered $made"
[ "$("$client" get "$new/scriptIsVisible")" = false ] || fail "the new invisible document has a window"
row=$(python3 -c 'import json, sys; print(json.dumps({"new": "row", "at": {"location": "end", "of": sys.argv[1] + "/children"},
    "withProperties": {"topic": "Made unseen"}}))' "$new")
"$client" make '' "$row" >/dev/null || fail "making a row in the invisible document failed"
"$client" set "$new/storeCompressed" '{"value": false}' >/dev/null || fail "set failed"
"$client" save "$new" "{\"In\": \"$work/Unseen.cv3\"}" >/dev/null || fail "saving the invisible document failed"
[ "$("$client" get "$new/scriptIsVisible")" = false ] || fail "saving gave the invisible document a window"
"$client" close "$new" >/dev/null || fail "closing the invisible document failed"
[ "$("$client" count documents)" = "$before" ] || fail "the closed invisible document is still held"
grep -rq "Made unseen" "$work/Unseen.cv3" || fail "the invisible document was not saved"

"$client" quit '' '{"Saving": "no"}' >/dev/null || fail "quit failed"
tries=0
while kill -0 "$pid" 2>/dev/null; do
    tries=$((tries + 1))
    [ $tries -lt 60 ] || fail "Corvel did not quit"
    sleep 0.5
done
pid=
echo "end_to_end: ok"
