#!/bin/sh
# Makes the stand-in's sample question video: 2 s, 96x54, VP8 in WebM, with
# Debian's GStreamer tools (gstreamer1.0-tools, -plugins-base, -plugins-good),
# and writes it as Base64 into src/sample_video.inc, which images.cpp
# includes. Run it again only to change the video.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
gst-launch-1.0 -q videotestsrc pattern=ball num-buffers=20 \
  ! video/x-raw,width=96,height=54,framerate=10/1 \
  ! vp8enc deadline=1 target-bitrate=64000 keyframe-max-dist=100 \
  ! webmmux ! filesink location="$tmp/video.webm"
{
  echo '// Written by service/media/make-sample-video.sh: the sample question video'
  echo '// (2 s, VP8 in WebM) as Base64.'
  echo 'R"('
  base64 -w 100 "$tmp/video.webm"
  echo ')"'
} >"$here/../src/sample_video.inc"
