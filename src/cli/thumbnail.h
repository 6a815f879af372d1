// Thumbnails for file managers: the plotted picture scaled down to fit a square.
#pragma once

#include <string>

// The largest square a thumbnail is asked to fit.
constexpr int kMaxThumbnail = 4096;

// Writes the working picture, in the colours shown, as an RGB PNG whose longer side is `size`
// (the picture's own size when that is smaller), whatever the name ends in. Each pixel is the
// average of the picture pixels it covers. 1, or 0 with `error` set.
int writeThumbnail(const std::string& path, int size, std::string& error);
