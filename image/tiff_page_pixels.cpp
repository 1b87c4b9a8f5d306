// A TIFF page's pixels for the measures: the first directory's rows read
// one scanline at a time (a G4 page decodes row by row however its strips
// are cut), turned to grey and reduced as they come. Stripped pages with 1
// or 8 bits a sample are read; other layouts are not measured.

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "image/grey_reducer.h"
#include "image/page_pixels_formats.h"

namespace quillmere::image {

namespace {

// Passed to libtiff as its per-allocation ceiling, so an oversized tag or strip buffer fails the
// open or read as an error instead of being allocated.
constexpr tmsize_t kMaxSingleAllocation = 64 * 1024 * 1024;

// One context is both libtiff's I/O handle and the handlers' user data, so reads and error
// messages meet in the same place.
struct TiffContext {
    ByteStream* stream = nullptr;
    std::string firstError;
};

// A short count at the end of the stream is passed back unchanged; libtiff treats a short read as
// an error, which reaches KeepError.
tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
    if (size <= 0) return 0;
    auto* context = static_cast<TiffContext*>(handle);
    return static_cast<tmsize_t>(context->stream->Read(buffer, 1, static_cast<std::size_t>(size)));
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto* stream = static_cast<TiffContext*>(handle)->stream;
    const SeekOrigin origin = whence == SEEK_CUR   ? SeekOrigin::Current
                              : whence == SEEK_END ? SeekOrigin::End
                                                   : SeekOrigin::Begin;
    // An offset beyond int64 range, or a failed seek, returns all ones, libtiff's failure value;
    // an unknown whence seeks from the start.
    if (offset > static_cast<toff_t>(std::numeric_limits<std::int64_t>::max()) ||
        !stream->Seek(static_cast<std::int64_t>(offset), origin)) {
        return static_cast<toff_t>(-1);
    }
    return static_cast<toff_t>(stream->Tell());
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<toff_t>(static_cast<TiffContext*>(handle)->stream->Size()); }
// Returning 0 declines mapping, so libtiff reads everything through ReadProc.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// Per-handle handlers: returning 1 keeps libtiff's process-wide ones, which
// print, from running.
int KeepError(TIFF*, void* userData, const char* module, const char* format, va_list arguments) {
    auto* context = static_cast<TiffContext*>(userData);
    // Only the first message is kept, truncated to 511 bytes; later errors, which are often
    // consequences of the first, are dropped.
    if (context->firstError.empty()) {
        char message[512];
        std::vsnprintf(message, sizeof message, format, arguments);
        context->firstError = std::string(module != nullptr ? module : "") + ": " + message;
    }
    return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// These deleters let every early return close the handle and free the options; tiff is declared
// after options, so it is closed first.
struct TiffCloser {
    void operator()(TIFF* tiff) const noexcept { TIFFClose(tiff); }
};
struct OptionsFreer {
    void operator()(TIFFOpenOptions* options) const noexcept { TIFFOpenOptionsFree(options); }
};

// How the samples of one row become grey.
enum class RowKind { Bitonal, Grey, Palette, Rgb };

// A failed page keeps an empty grey image, dpi 0 and reduction 1.
PagePixels Failed(PagePixelsStatus status, std::string reason) {
    PagePixels page;
    page.status = status;
    page.reason = std::move(reason);
    return page;
}

}  // namespace

PagePixels DecodeTiffPagePixels(ByteStream& stream, double dpi) {
    TiffContext context;
    context.stream = &stream;
    std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
    if (options == nullptr) return Failed(PagePixelsStatus::NotMeasurable, "内存不足");
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxSingleAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepError, &context);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreWarning, &context);
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("tiff", "r", &context, ReadProc, WriteProc, SeekProc,
                                                             CloseProc, SizeProc, MapProc, UnmapProc, options.get()));
    // A failed open is Damaged, with whatever first error libtiff reported (possibly none).
    if (tiff == nullptr) return Failed(PagePixelsStatus::Damaged, context.firstError);

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bits = 1;
    std::uint16_t samples = 1;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    // With no Photometric tag the page is taken as white-is-zero.
    std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    // The sides are later cast to int for GreyReducer, so zero or anything above INT_MAX stops
    // here.
    if (width == 0 || height == 0 || width > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ||
        height > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
        return Failed(PagePixelsStatus::Damaged, "bad image size");
    }

    RowKind kind;
    // TIFFReadScanline reads only stripped, contiguous data, and sample 0 below names every sample
    // of a contiguous row.
    if (TIFFIsTiled(tiff.get()) || planar != PLANARCONFIG_CONTIG) {
        return Failed(PagePixelsStatus::NotMeasurable, "分块或分平面存储的TIFF不做页面检查");
    } else if (bits == 1 && samples == 1 &&
               (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK)) {
        kind = RowKind::Bitonal;
    } else if (bits == 8 && samples == 1 &&
               (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK)) {
        kind = RowKind::Grey;
    } else if (bits == 8 && samples == 1 && photometric == PHOTOMETRIC_PALETTE) {
        kind = RowKind::Palette;
    } else if (bits == 8 && (samples == 3 || samples == 4) &&
               (photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_YCBCR)) {
        // libjpeg inside libtiff turns a JPEG-compressed YCbCr page to RGB;
        // other YCbCr pages are subsampled in ways scanlines cannot carry.
        std::uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_COMPRESSION, &compression);
        if (photometric == PHOTOMETRIC_YCBCR) {
            if (compression != COMPRESSION_JPEG) {
                return Failed(PagePixelsStatus::NotMeasurable, "此种YCbCr TIFF不做页面检查");
            }
            // Set before TIFFScanlineSize below, so the line size counts whole upsampled RGB
            // pixels rather than subsampled YCbCr blocks.
            TIFFSetField(tiff.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
        kind = RowKind::Rgb;
    } else {
        return Failed(PagePixelsStatus::NotMeasurable, "此种TIFF色彩不做页面检查");
    }

    std::uint16_t* paletteRed = nullptr;
    std::uint16_t* paletteGreen = nullptr;
    std::uint16_t* paletteBlue = nullptr;
    // Entries the colormap leaves unfilled stay white.
    std::vector<std::uint8_t> paletteGrey(256, 255);
    if (kind == RowKind::Palette) {
        if (TIFFGetField(tiff.get(), TIFFTAG_COLORMAP, &paletteRed, &paletteGreen, &paletteBlue) != 1) {
            return Failed(PagePixelsStatus::Damaged, "palette missing");
        }
        for (int i = 0; i < 256; ++i) {
            // Colormap entries are 16-bit; the high byte is kept, so 0xFFFF becomes 255 and 0x8000
            // becomes 128.
            const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(paletteRed[i] >> 8),
                                         static_cast<std::uint8_t>(paletteGreen[i] >> 8),
                                         static_cast<std::uint8_t>(paletteBlue[i] >> 8)};
            // Each palette entry is converted once, as a single RGB pixel, so rows then need only
            // a table lookup.
            RgbRowToGrey(rgb, 1, 3, &paletteGrey[static_cast<std::size_t>(i)]);
        }
    }

    const tmsize_t lineSize = TIFFScanlineSize(tiff.get());
    if (lineSize <= 0) return Failed(PagePixelsStatus::Damaged, context.firstError);
    // For example, an A4 page at 600 dpi (4960 by 7016) gets reduction 4, a long side of 1754 and
    // 150 dpi for the reduced page.
    const int reduction = PageReductionFor(width, height);
    GreyReducer reducer(static_cast<int>(width), static_cast<int>(height), reduction);
    if (!reducer.Ready()) return Failed(PagePixelsStatus::NotMeasurable, "内存不足");
    // Sized by libtiff rather than by width, since bitonal rows pack eight pixels a byte: 4960
    // pixels take 620 bytes.
    std::vector<std::uint8_t> line(static_cast<std::size_t>(lineSize));
    std::vector<std::uint8_t> grey(width);
    const bool whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Rows are read in ascending order, which compressed strips need; without a libtiff
        // message the reason names the row.
        if (TIFFReadScanline(tiff.get(), line.data(), y, 0) < 0) {
            return Failed(PagePixelsStatus::Damaged,
                          context.firstError.empty() ? "scanline " + std::to_string(y) : context.firstError);
        }
        switch (kind) {
            case RowKind::Bitonal:
                for (std::uint32_t x = 0; x < width; ++x) {
                    // The most significant bit comes first: pixel 10 is bit 5 of byte 1.
                    const bool set = (line[x >> 3] >> (7 - (x & 7))) & 1;
                    // A set bit is black (0) under white-is-zero and white (255) under
                    // black-is-zero.
                    grey[x] = set != whiteIsZero ? 255 : 0;
                }
                break;
            case RowKind::Grey:
                for (std::uint32_t x = 0; x < width; ++x) grey[x] = whiteIsZero ? 255 - line[x] : line[x];
                break;
            case RowKind::Palette:
                for (std::uint32_t x = 0; x < width; ++x) grey[x] = paletteGrey[line[x]];
                break;
            // samples is the step between pixels, so a fourth sample in each pixel is skipped.
            case RowKind::Rgb: RgbRowToGrey(line.data(), static_cast<int>(width), samples, grey.data()); break;
        }
        // Only this one full-width grey row is held; the reducer folds it into the reduced page.
        reducer.AddRow(grey.data());
    }
    PagePixels page;
    page.grey = reducer.Finish();
    page.status = PagePixelsStatus::Decoded;
    page.reduction = reduction;
    // The probe's full-scale dpi divided by the reduction, e.g. 600 / 4 = 150.
    page.dpi = dpi / reduction;
    return page;
}

}  // namespace quillmere::image
