// Small pictures of our own for the seed content.
#pragma once

#include <cstdint>
#include <string>

namespace kavio::service {

// A PNG of w x h pixels: a background colour with a diagonal band of the
// second colour. Uncompressed deflate blocks keep the writer tiny.
std::string make_png(int w, int h, std::uint32_t background, std::uint32_t band);
// An SVG card with a caption (XML-escaped).
std::string make_svg_card(const std::string& caption, const std::string& colour);

}  // namespace kavio::service
