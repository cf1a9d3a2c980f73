// Small pictures and media of our own for the seed content.
#pragma once

#include <cstdint>
#include <string>

namespace kavio::service {

// A PNG of w x h pixels: a background colour with a diagonal band of the
// second colour. Uncompressed deflate blocks keep the writer tiny.
std::string make_png(int w, int h, std::uint32_t background, std::uint32_t band);
// An SVG card with a caption (XML-escaped).
std::string make_svg_card(const std::string& caption, const std::string& colour);

// Sample media of the questions that carry a stem audio and video: a WAV of
// a soft tone (8 kHz, 8-bit mono) and a 2-second VP8 WebM (made once by
// service/media/make-sample-video.sh, kept in the program).
std::string make_wav(double seconds, double frequency);
const std::string& sample_video_webm();

}  // namespace kavio::service
