#pragma once
// The size a picture file claims, read from its header alone: a picture that claims more
// pixels than the viewer will hold is refused before any of it is decoded. No Windows
// headers: the reader gets the file through a callback.
#include <cstddef>
#include <cstdint>
#include <functional>

// Reads up to n bytes at offset into buffer; returns how many it read (0 at the end or on
// an error).
using PictureReadAt = std::function<size_t(uint64_t offset, void* buffer, size_t n)>;

enum class PictureHeaderResult {
    Known,     // width and height are what the header claims
    Unknown,   // not a format read here (or a header that ends early): decode to find out
};

// PNG, GIF, BMP/DIB, JPEG (every SOF marker) and TIFF (the first image).
PictureHeaderResult ReadPictureSize(const PictureReadAt& read, uint32_t& width, uint32_t& height);
