/*
 * Encodes text as a QR symbol with libqrencode and draws its dark modules as unit squares in a
 * single SVG path.
 */
#include "qr.h"

#include <qrencode.h>

#include <memory>

namespace kavio::service {

std::string qr_svg(const std::string& text) {
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1),
                                                       &QRcode_free);
  if (!code) return "";
  const int n = code->width;
  // Four blank modules on each side: a 21-module symbol gives size 29 and a 232-pixel image.
  const int quiet = 4;
  const int size = n + 2 * quiet;
  std::string path;
  // The lowest bit of each data byte tells whether the module is dark.
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (code->data[y * n + x] & 1)
        path += "M" + std::to_string(x + quiet) + " " + std::to_string(y + quiet) + "h1v1h-1z";
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(size) + " " +
         std::to_string(size) + "\" width=\"" + std::to_string(size * 8) + "\" height=\"" + std::to_string(size * 8) +
         "\" shape-rendering=\"crispEdges\"><rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/><path "
         "fill=\"#000000\" d=\"" +
         path + "\"/></svg>";
}

}  // namespace kavio::service
