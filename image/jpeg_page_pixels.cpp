// A JPEG page's pixels for the measures: libjpeg decodes the luminance only
// (no colour conversion), scaled in the DCT by 1/2, 1/4 or 1/8, and any
// further reduction is made row by row. The first warning libjpeg raises
// about the data (corrupt, cut short) ends the decode: such a page cannot
// be read as scanned.

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs size_t and FILE declared first
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "image/grey_reducer.h"
#include "image/page_pixels_formats.h"

namespace quillmere::image {

namespace {

constexpr std::size_t kSourceBufferSize = 16 * 1024;

struct JpegErrors {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void ExitOnError(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    errors->manager.format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// A warning (level -1) says the data is damaged: stop there, as for an error.
void StopOnWarning(j_common_ptr info, int level) {
    if (level < 0) ExitOnError(info);
}

void DiscardMessage(j_common_ptr) {}

struct StreamSource {
    jpeg_source_mgr manager{};
    ByteStream* stream = nullptr;
    bool startOfFile = true;
    JOCTET buffer[kSourceBufferSize];
};

void InitSource(j_decompress_ptr info) { reinterpret_cast<StreamSource*>(info->src)->startOfFile = true; }

boolean FillInputBuffer(j_decompress_ptr info) {
    auto* source = reinterpret_cast<StreamSource*>(info->src);
    const std::size_t got = source->stream->Read(source->buffer, 1, kSourceBufferSize);
    if (got == 0) {
        if (source->startOfFile) ERREXIT(info, JERR_INPUT_EMPTY);
        // A file cut short: the warning stops the decode.
        WARNMS(info, JWRN_JPEG_EOF);
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = got;
    source->startOfFile = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    auto* source = reinterpret_cast<StreamSource*>(info->src);
    const auto skip = static_cast<std::size_t>(count);
    if (skip <= source->manager.bytes_in_buffer) {
        source->manager.next_input_byte += skip;
        source->manager.bytes_in_buffer -= skip;
        return;
    }
    const auto beyond = static_cast<std::int64_t>(skip - source->manager.bytes_in_buffer);
    source->manager.bytes_in_buffer = 0;
    source->stream->Seek(beyond, SeekOrigin::Current);
}

void TermSource(j_decompress_ptr) {}

class JpegPageReader {
public:
    explicit JpegPageReader(ByteStream& stream) {
        info_.err = jpeg_std_error(&errors_.manager);
        errors_.manager.error_exit = ExitOnError;
        errors_.manager.emit_message = StopOnWarning;
        errors_.manager.output_message = DiscardMessage;
        source_.stream = &stream;
        source_.manager.init_source = InitSource;
        source_.manager.fill_input_buffer = FillInputBuffer;
        source_.manager.skip_input_data = SkipInputData;
        source_.manager.resync_to_restart = jpeg_resync_to_restart;
        source_.manager.term_source = TermSource;
    }
    ~JpegPageReader() {
        if (created_) jpeg_destroy_decompress(&info_);
    }
    JpegPageReader(const JpegPageReader&) = delete;
    JpegPageReader& operator=(const JpegPageReader&) = delete;

    bool ReadHeader() { return ReadHeader(info_, errors_, source_, created_); }
    // Starts the decode of the luminance at 1/denominator.
    bool Start(unsigned denominator) { return Start(info_, errors_, denominator); }
    // Decodes every row into reducer; row: room for one output row.
    bool ReadRows(GreyReducer& reducer, std::uint8_t* row) { return ReadRows(info_, errors_, reducer, row); }

    const jpeg_decompress_struct& info() const { return info_; }
    const char* message() const { return errors_.message; }

private:
    // Nothing with a destructor lives in these frames, so a jump back from
    // ExitOnError skips no clean-up.
    static bool ReadHeader(jpeg_decompress_struct& info, JpegErrors& errors, StreamSource& source, bool& created) {
        if (setjmp(errors.jump) != 0) return false;
        jpeg_create_decompress(&info);
        created = true;
        info.src = &source.manager;
        source.manager.bytes_in_buffer = 0;
        source.manager.next_input_byte = nullptr;
        jpeg_read_header(&info, TRUE);
        return true;
    }

    static bool Start(jpeg_decompress_struct& info, JpegErrors& errors, unsigned denominator) {
        if (setjmp(errors.jump) != 0) return false;
        // Luminance alone, read straight from the Y plane for YCbCr files.
        if (info.jpeg_color_space != JCS_CMYK && info.jpeg_color_space != JCS_YCCK) {
            info.out_color_space = JCS_GRAYSCALE;
        }
        info.scale_num = 1;
        info.scale_denom = denominator;
        info.dct_method = JDCT_ISLOW;
        info.do_fancy_upsampling = FALSE;
        jpeg_start_decompress(&info);
        return true;
    }

    static bool ReadRows(jpeg_decompress_struct& info, JpegErrors& errors, GreyReducer& reducer, std::uint8_t* row) {
        if (setjmp(errors.jump) != 0) return false;
        const bool inverted = info.out_color_space == JCS_CMYK;  // Adobe writes CMYK inverted
        const int components = info.output_components;
        while (info.output_scanline < info.output_height) {
            JSAMPROW rows[1] = {row};
            if (jpeg_read_scanlines(&info, rows, 1) != 1) return false;
            if (components == 4) {
                // Ink darkens: with Adobe's inverted values the lightest
                // channel product is the page's brightness.
                for (JDIMENSION x = 0; x < info.output_width; ++x) {
                    const std::uint8_t* p = row + x * 4;
                    unsigned value = inverted ? (p[0] * p[1] / 255u) * p[2] / 255u * p[3] / 255u : 255u - p[3];
                    row[x] = static_cast<std::uint8_t>(value);
                }
            } else if (components == 3) {
                RgbRowToGrey(row, static_cast<int>(info.output_width), 3, row);
            }
            reducer.AddRow(row);
        }
        jpeg_finish_decompress(&info);
        return true;
    }

    jpeg_decompress_struct info_{};
    JpegErrors errors_;
    StreamSource source_;
    bool created_ = false;
};

}  // namespace

PagePixels DecodeJpegPagePixels(ByteStream& stream, double dpi) {
    PagePixels page;
    JpegPageReader reader(stream);
    if (!reader.ReadHeader()) {
        page.status = PagePixelsStatus::Damaged;
        page.reason = reader.message();
        return page;
    }
    const jpeg_decompress_struct& info = reader.info();
    const int reduction = PageReductionFor(info.image_width, info.image_height);
    unsigned denominator = 1;
    while (denominator < 8 && static_cast<int>(denominator * 2) <= reduction) denominator *= 2;
    if (!reader.Start(denominator)) {
        page.status = PagePixelsStatus::Damaged;
        page.reason = reader.message();
        return page;
    }
    const int rest = std::max(1, reduction / static_cast<int>(denominator));
    GreyReducer reducer(static_cast<int>(info.output_width), static_cast<int>(info.output_height), rest);
    if (!reducer.Ready()) {
        page.reason = "内存不足";
        return page;
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(info.output_width) *
                                  static_cast<std::size_t>(info.output_components));
    if (!reader.ReadRows(reducer, row.data())) {
        page.status = PagePixelsStatus::Damaged;
        page.reason = reader.message();
        return page;
    }
    page.grey = reducer.Finish();
    page.status = PagePixelsStatus::Decoded;
    page.reduction = static_cast<int>(denominator) * rest;
    page.dpi = dpi / page.reduction;
    return page;
}

}  // namespace quillmere::image
