#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, and only
# those that are missing, so a second run costs nothing. The one step that needs root:
# `sudo scripts/install-deps.sh` once; run.sh and test.sh call it first, and as another
# account they ask sudo only when a package is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config ccache
  lld                   # links the large test binaries in a fraction of the default linker's time
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libbz2-dev
  libicu-dev            # test-only: the Thai collation is checked against ICU
  libssl-dev            # users' password hashes (PBKDF2); also the cipher peer of the benchmarks
  libsqlite3-dev        # benchmark-only: SQLite is the storage and query peer
  libzxing-dev          # test-only: zxing-cpp reads rendered barcodes back (linear and PDF417)
  zbar-tools libzbar-dev  # test-only: zbar is the second barcode reader
  poppler-utils         # test-only: pdftotext, pdftoppm and pdfinfo check printed PDFs
  libwmf-bin emf2svg    # test-only: wmf2svg and emf2svg-conv read barcode metafiles back
  qt6-base-dev qt6-svg-dev qt6-serialport-dev libgl-dev  # the GUI, printing, SVG and the cash drawer's port
  fonts-thai-tlwg fonts-dejavu-core  # the faces the program maps every font name it uses to
  libmariadb-dev        # the bought-and-sold report reads a MySQL-compatible server
  mariadb-server        # test-only: a throwaway server on 127.0.0.1 for that report's tests
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run scripts/install-deps.sh as root (or install sudo) so it can install them." >&2
    exit 1
  fi
  echo "Missing packages need root: sudo may ask for $(id -un)'s password." >&2
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
