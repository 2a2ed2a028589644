#!/usr/bin/env bash
# Fails when a C++ source file of the repository drifts from .clang-format; names the files.
# Usage: scripts/check-format.sh   (clang-format -i on the named files mends them)
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files '*.cpp' '*.h')
drifted=()
for file in "${files[@]}"; do
    clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || drifted+=("$file")
done
if [ ${#drifted[@]} -gt 0 ]; then
    echo "These files drift from .clang-format (mend with clang-format -i):" >&2
    printf '  %s\n' "${drifted[@]}" >&2
    exit 1
fi
echo "Formatting: ${#files[@]} files as .clang-format has them"
