#!/usr/bin/env bash
# Regenerates the LibreOffice-made workbook fixtures of tests/office/fixtures from their
# flat-ODS sources. Needs LibreOffice Calc (Debian: libreoffice-calc-nogui); the tests only
# read the committed .xlsx files, so neither building nor testing needs LibreOffice.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fixtures="$here/../../tests/office/fixtures"

if ! command -v soffice >/dev/null 2>&1; then
  echo "make_fixtures: soffice not found; install libreoffice-calc-nogui" >&2
  exit 1
fi

# A private profile keeps the user's LibreOffice settings out of the fixtures.
profile="$(mktemp -d)"
trap 'rm -rf "$profile"' EXIT

for source in "$fixtures"/*.fods; do
  soffice -env:UserInstallation="file://$profile" --headless --convert-to xlsx:"Calc MS Excel 2007 XML" \
    --outdir "$fixtures" "$source" >/dev/null
  echo "make_fixtures: $(basename "${source%.fods}").xlsx"
done
