#!/bin/sh
# Fails when a tracked C++ file of the source tree differs from .clang-format; run by ctest.
# Exits 77 (ctest's "skipped") when no clang-format is installed: scripts/packages.d/base.txt
# lists it, so a machine set up by scripts/install-packages.sh always runs the check.
cd "${1:-.}" || exit 1
formatter=$(command -v clang-format-14 || command -v clang-format) || {
    echo "clang-format not found: format check skipped"
    exit 77
}
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -- '*.cpp' '*.h' '*.cc' '*.hpp'
else
    find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' -o -name '*.cc' -o -name '*.hpp' \) -print0
fi | xargs -0 -r "$formatter" --dry-run --Werror --style=file
