#!/usr/bin/env bash
# Installs the Debian packages the build needs, and only those that are
# missing: a second run does nothing and takes no time.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev zlib1g-dev
  libcivetweb-dev unzip
  # zntserver's fuzz properties: every reply parses as XML
  libexpat1-dev
  libjpeg-dev
  libasound2-dev espeak-ng sox
  qtbase5-dev fonts-dejavu-core libts-dev
  tzdata util-linux procps
  # the board backend's I2C and SPI ioctls (linux/i2c-dev.h, linux/spi/spidev.h)
  linux-libc-dev
  # plate detector, its renderer, trainer and benchmark
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev
  libopencv-objdetect-dev opencv-data libfreetype-dev
  fonts-nanum fonts-unfonts-core fonts-baekmuk
  # every other Korean face Debian ships, for the trainers' widest choice,
  # and the independent held-out face (fonts-lexi-gulim)
  fonts-alee fonts-lexi-gulim fonts-lexi-saebom fonts-nanum-extra fonts-nanum-eco
  fonts-naver-d2coding fonts-noto-cjk-extra fonts-unfonts-extra fonts-woowa-bm
  # plate reader: linear classifiers
  liblinear-dev
  # the Japanese and Chinese words on the generated language images
  fonts-noto-cjk
  # the GUI's real window in the end-to-end test: an X server and mouse clicks
  xvfb xdotool
  # the soak run's HTTP client and the benchmark table's JSON reader
  curl jq
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
