#!/usr/bin/env bash
# Brings translations/kt84v-tool_en.ts up to date with the texts in the sources (lupdate), or,
# with --check, fails when it is not: a text added, changed or gone since, or one without its
# English. Usage: scripts/update-translations.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."

ts=translations/kt84v-tool_en.ts
LUPDATE=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
# Without line numbers, so that moving a text does not change the file.
update() {
    "$LUPDATE" -silent -I . -locations none -no-obsolete -source-language zh_CN -target-language en \
        app device master report search serial sim translations -ts "$1"
}

case "${1:-}" in
    "") update "$ts" ;;
    --check)
        copy=$(mktemp --suffix=.ts)
        trap 'rm -f "$copy"' EXIT
        cp "$ts" "$copy"
        update "$copy"
        if ! diff -u "$ts" "$copy"; then
            echo "$ts is not current: run scripts/update-translations.sh and translate." >&2
            exit 1
        fi
        if grep -n 'type="unfinished"' "$ts"; then
            echo "$ts has texts without their English (above)." >&2
            exit 1
        fi
        echo "$ts: current, every text translated" ;;
    *) echo "Usage: scripts/update-translations.sh [--check]" >&2; exit 2 ;;
esac
