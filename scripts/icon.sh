#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program's icon, cut from the scene's picture (docs/glowfield.png, which
# scripts/screenshot.sh takes): the table square in the middle, its grey
# background made transparent, in the sizes the desktop entry's icon comes
# in. The results are committed in packaging/icons/, so that installing
# needs no ImageMagick; run this again when the picture changes.
#
#   bash scripts/icon.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh headless
for size in 48 128 256; do
  # -strip and no date chunks: the same picture gives the same bytes.
  /usr/bin/convert docs/glowfield.png -crop 450x450+80+20 +repage -fuzz 1% -transparent '#666666' \
    -resize "${size}x${size}" -strip -define png:exclude-chunks=date,time "packaging/icons/glowfield-$size.png"
done
