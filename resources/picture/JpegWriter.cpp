/*
 * Compresses a QImage into JPEG bytes in memory. encodeJpeg converts the pixels to RGB, describes
 * them to libjpeg, lets setForm choose tables, sampling and header fields, then writes markers and
 * rows. Compressor owns the libjpeg state and the output buffer for the length of one call.
 */
#include "JpegWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

// libjpeg's compressor writing into a buffer that jpeg_mem_dest mallocs and grows.
class Compressor {
  public:
    Compressor() {
        // The handler must be in place before jpeg_create_compress, which may already report
        // through it; the standard one ends the process on a fatal error.
        info.err = jpeg_std_error(&errors_);
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &buffer_, &size_);
    }
    ~Compressor() {
        jpeg_destroy_compress(&info);
        std::free(buffer_);
    }
    // libjpeg keeps the addresses of buffer_ and size_, so a copy would share them and free the
    // same buffer twice.
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    QByteArray bytes() const { return {reinterpret_cast<const char*>(buffer_), qsizetype(size_)}; }

    jpeg_compress_struct info{};

  private:
    jpeg_error_mgr errors_{};
    unsigned char* buffer_ = nullptr;
    unsigned long size_ = 0;
};

void setForm(jpeg_compress_struct& info, const JpegForm& form, int tableScale, int coarser) {
    // Resets the settings made below, so it comes first; it needs in_color_space to be set
    // already.
    jpeg_set_defaults(&info);
    jpeg_set_linear_quality(&info, tableScale, TRUE);
    for (JQUANT_TBL* table : {info.quant_tbl_ptrs[0], info.quant_tbl_ptrs[1]}) {
        // With coarser 3, entries 61, 62 and 63 grow by one; coarser must stay within 0 to 64. The
        // cap of 255 keeps them in 8 bits.
        for (int step = DCTSIZE2 - coarser; step < DCTSIZE2; ++step)
            table->quantval[step] = UINT16(std::min(table->quantval[step] + 1, 255));
    }
    const int luminance = form.subsampled ? 2 : 1;
    info.comp_info[0].h_samp_factor = luminance;
    info.comp_info[0].v_samp_factor = luminance;
    for (int chroma = 1; chroma < 3; ++chroma) {
        info.comp_info[chroma].h_samp_factor = 1;
        info.comp_info[chroma].v_samp_factor = 1;
    }
    if (form.progressive) {
        jpeg_simple_progression(&info);
    }
    info.write_JFIF_header = TRUE;
    info.JFIF_major_version = 1;
    info.JFIF_minor_version = UINT8(form.jfifMinorVersion);
    info.density_unit = UINT8(form.densityUnit);
    info.X_density = UINT16(form.density);
    info.Y_density = UINT16(form.density);
    info.write_Adobe_marker = form.adobeMarker ? TRUE : FALSE;
}

} // namespace

QByteArray encodeJpeg(const QImage& image, const JpegForm& form, int tableScale, int coarser) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    Compressor compressor;
    jpeg_compress_struct& info = compressor.info;
    info.image_width = JDIMENSION(rgb.width());
    info.image_height = JDIMENSION(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    setForm(info, form, tableScale, coarser);

    jpeg_start_compress(&info, TRUE);
    // Extra markers are accepted only between jpeg_start_compress and the first row.
    for (const AppMarker& marker : form.markers) {
        jpeg_write_marker(&info, JPEG_APP0 + marker.number,
                          reinterpret_cast<const JOCTET*>(marker.data.constData()),
                          unsigned(marker.data.size()));
    }
    if (!form.comment.isEmpty()) {
        jpeg_write_marker(&info, JPEG_COM,
                          reinterpret_cast<const JOCTET*>(form.comment.constData()),
                          unsigned(form.comment.size()));
    }
    while (info.next_scanline < info.image_height) {
        // libjpeg only reads the rows, whatever its signature says.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Finishing flushes the last data and settles the buffer's address and length, so bytes() has
    // to come after it.
    jpeg_finish_compress(&info);
    return compressor.bytes();
}
