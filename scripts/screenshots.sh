#!/usr/bin/env bash
# Builds Plyfold if needed and takes the README's screenshots anew: the real window on its own
# Xvfb with openbox (docs/screenshots.py), written to docs/*.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
env -u DBUS_SESSION_BUS_ADDRESS -u AT_SPI_BUS_ADDRESS -u QT_QPA_PLATFORM -u QT_SCALE_FACTOR \
  dbus-run-session -- /usr/bin/python3 docs/screenshots.py \
  --app build/src/app/plyfold --data tests/data/pdfs --docs docs \
  2> >(grep -v 'Failed to set fd limit' >&2)
