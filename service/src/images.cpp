/*
 * Builds small media files as byte strings in memory, with no image or sound library. The PNG path
 * fills raw rows, wraps them in a zlib stream of stored blocks and frames the result in
 * checksummed chunks with big-endian numbers. The WAV path computes samples and puts a
 * little-endian header before them. The SVG card is plain text, and the sample video is decoded
 * once from Base64 text compiled into the program.
 */
#include "images.h"

#include "crypto.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kavio::service {
namespace {

// The CRC-32 that PNG requires, one table lookup per byte. Starting from all ones and inverting at
// the end are part of the definition; without them readers reject the chunk.
std::uint32_t crc32(const std::string& data) {
  static std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Most significant byte first, as PNG and zlib need: 320 becomes 00 00 01 40.
void put32(std::string& s, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The length counts the data alone, while the CRC covers type and data. Mixing up the two ranges
// makes the file unreadable.
std::string chunk(const std::string& type, const std::string& data) {
  std::string out;
  put32(out, static_cast<std::uint32_t>(data.size()));
  std::string body = type + data;
  out += body;
  put32(out, crc32(body));
  return out;
}

// A stored block holds at most 65535 bytes because its length field has 16 bits; 70000 bytes
// become blocks of 65535 and 4465, the second marked last. The loop tests at its end so that empty
// input still gets one final block.
std::string zlib_stored(const std::string& raw) {
  std::string out = "\x78\x01";
  std::size_t pos = 0;
  do {
    std::size_t len = std::min<std::size_t>(65535, raw.size() - pos);
    bool last = pos + len >= raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<char>(len & 0xFF));
    out.push_back(static_cast<char>(len >> 8));
    // The length is repeated with its bits inverted; decoders compare the two.
    out.push_back(static_cast<char>(~len & 0xFF));
    out.push_back(static_cast<char>((~len >> 8) & 0xFF));
    out.append(raw, pos, len);
    pos += len;
  } while (pos < raw.size());
  // Adler-32 of the uncompressed bytes, which ends the zlib stream.
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32(out, (b << 16) | a);
  return out;
}

}  // namespace

std::string make_png(int w, int h, std::uint32_t background, std::uint32_t band) {
  std::string raw;
  for (int y = 0; y < h; ++y) {
    // Every row starts with a filter byte; 0 means the pixels are stored unfiltered.
    raw.push_back(0);
    for (int x = 0; x < w; ++x) {
      // The band repeats along the diagonal: at width 64 the period is 33 and the band takes 8 of
      // it. The added 1 keeps the divisor above zero at width 1.
      int d = (x + y) % (w / 2 + 1);
      std::uint32_t c = d < w / 8 ? band : background;
      raw.push_back(static_cast<char>((c >> 16) & 0xFF));
      raw.push_back(static_cast<char>((c >> 8) & 0xFF));
      raw.push_back(static_cast<char>(c & 0xFF));
    }
  }
  std::string ihdr;
  put32(ihdr, static_cast<std::uint32_t>(w));
  put32(ihdr, static_cast<std::uint32_t>(h));
  // The explicit length is needed because the literal contains zero bytes. They declare 8-bit RGB
  // without interlacing.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", zlib_stored(raw)) +
         chunk("IEND", "");
}

// Only the caption is escaped; colour goes into the fill attribute as given, so it must already be
// a valid SVG colour.
std::string make_svg_card(const std::string& caption, const std::string& colour) {
  std::string esc;
  for (char c : caption) {
    switch (c) {
      case '<': esc += "&lt;"; break;
      case '>': esc += "&gt;"; break;
      case '&': esc += "&amp;"; break;
      case '"': esc += "&quot;"; break;
      default: esc += c;
    }
  }
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"160\" viewBox=\"0 0 320 160\">"
         "<rect width=\"320\" height=\"160\" rx=\"12\" fill=\"" +
         colour +
         "\"/>"
         "<circle cx=\"60\" cy=\"80\" r=\"34\" fill=\"#ffffff\" opacity=\"0.5\"/>"
         "<text x=\"110\" y=\"88\" font-size=\"22\" fill=\"#ffffff\" font-family=\"sans-serif\">" +
         esc + "</text></svg>";
}

namespace {

void put_le(std::string& s, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

const char* const kSampleVideoBase64 =
#include "sample_video.inc"
    ;

}  // namespace

std::string make_wav(double seconds, double frequency) {
  constexpr std::uint32_t rate = 8000;
  const auto samples = static_cast<std::uint32_t>(std::max(0.0, seconds) * rate);
  std::string data;
  data.reserve(samples);
  for (std::uint32_t i = 0; i < samples; ++i) {
    // fade in and out over 50 ms so the tone does not click
    double t = static_cast<double>(i) / rate;
    double envelope = std::min({1.0, t / 0.05, (seconds - t) / 0.05});
    // The sample is unsigned with its middle at 128; an amplitude of 0.35 keeps values between 84
    // and 172.
    double v = 0.35 * envelope * std::sin(2 * M_PI * frequency * t);
    data.push_back(static_cast<char>(static_cast<int>(std::lround(128 + 127 * v))));
  }
  std::string out = "RIFF";
  // Counts what follows this field: the other 36 header bytes and one byte per sample.
  put_le(out, 36 + samples, 4);
  out += "WAVEfmt ";
  put_le(out, 16, 4);
  put_le(out, 1, 2);     // PCM
  put_le(out, 1, 2);     // mono
  put_le(out, rate, 4);  // sample rate
  put_le(out, rate, 4);  // bytes per second
  put_le(out, 1, 2);     // block align
  put_le(out, 8, 2);     // bits per sample
  out += "data";
  put_le(out, samples, 4);
  return out + data;
}

const std::string& sample_video_webm() {
  static const std::string video = [] {
    std::string text;
    // Line breaks and spaces are dropped before decoding. Text that does not decode gives an empty
    // video, kept for the life of the process.
    for (const char* p = kSampleVideoBase64; *p; ++p)
      if (*p != '\n' && *p != '\r' && *p != ' ') text.push_back(*p);
    return base64_decode(text).value_or(std::string());
  }();
  return video;
}

}  // namespace kavio::service
