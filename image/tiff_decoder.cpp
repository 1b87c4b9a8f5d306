// TIFF: the chosen page's directory tags through libtiff; strips and tiles
// are never read.

#include <tiffio.h>

#include <cmath>
#include <limits>

#include "image/decoders.h"
#include "image/tiff_client.h"

namespace quillmere::image {

namespace {

std::uint32_t DepthForCreate(std::uint16_t photometric, std::uint16_t bitsPerSample) {
    switch (photometric) {
        case PHOTOMETRIC_RGB:
            if (bitsPerSample >= 8) return 24;
            break;
        case PHOTOMETRIC_SEPARATED:
        case PHOTOMETRIC_YCBCR:
        case PHOTOMETRIC_LOGL:
        case PHOTOMETRIC_LOGLUV:
            return 24;
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
            if (bitsPerSample == 1) return 1;
            return bitsPerSample == 4 ? 4 : 8;
        default:
            break;
    }
    return bitsPerSample == 4 ? 4 : 8;
}

// Truncated toward zero; a value no 32-bit integer holds becomes the lowest
// one, which SetXDPI treats like any non-positive dpi.
std::int32_t TruncateToInt(float value) {
    if (!std::isfinite(value) || value <= -2147483648.0f || value >= 2147483648.0f) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

// The resolution tag in dots per inch; centimetre values are rounded.
std::optional<std::int32_t> DpiFromTag(TIFF* tiff, ttag_t tag, std::uint16_t unit) {
    float resolution = 0.0f;
    if (TIFFGetField(tiff, tag, &resolution) != 1) return std::nullopt;
    if (unit == RESUNIT_CENTIMETER) resolution = resolution * 2.54f + 0.5f;
    return TruncateToInt(resolution);
}

}  // namespace

bool DecodeTiff(ByteStream& stream, CodecImage& image) {
    // "O": strip and tile offsets are loaded only when asked for, which
    // this decoder never does.
    const TiffClient client(stream, "rO");
    TIFF* const tiff = client.get();
    if (tiff == nullptr) {
        image.SetError("Error encountered while opening TIFF file");
        return false;
    }

    // The first page is the one probed; a file whose chain of pages libtiff
    // cannot count has none.
    if (TIFFNumberOfDirectories(tiff) < 1) {
        image.SetError("Error: page not present in TIFF file");
        return false;
    }

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bitsPerSample = 1;
    std::uint16_t photometric = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);

    if (!image.Create(width, height, DepthForCreate(photometric, bitsPerSample),
                      ImageFormat::Tif)) {
        return false;
    }
    image.header.grey = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
                        (bitsPerSample == 8 || bitsPerSample == 16);
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    image.header.tiffCompression = compression;

    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (const auto dpi = DpiFromTag(tiff, TIFFTAG_XRESOLUTION, unit)) image.SetXDPI(*dpi);
    if (const auto dpi = DpiFromTag(tiff, TIFFTAG_YRESOLUTION, unit)) image.SetYDPI(*dpi);
    return true;
}

}  // namespace quillmere::image
