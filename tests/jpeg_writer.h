// A JPEG made in memory by libjpeg, for the tests and the fuzz seeds that
// need JPEGs of a given make (progressive, grey, CMYK, with markers of their
// own) rather than a photo.
#ifndef LAGOON_TESTS_JPEG_WRITER_H
#define LAGOON_TESTS_JPEG_WRITER_H

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace lagoon::test {

struct JpegMake {
    int width, height, components;
    J_COLOR_SPACE space;
    bool progressive = false;
    int quality = -1;  // libjpeg's default when below 0
    // Written after the start of the image (APPn markers, say).
    std::function<void(jpeg_compress_struct&)> markers;
};

// The file's bytes; sample(i, row) is the i-th sample of the row (i below
// width x components).
inline std::string make_jpeg(const JpegMake& make, const std::function<JSAMPLE(size_t i, unsigned row)>& sample)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &bytes, &size);
    cinfo.image_width = static_cast<JDIMENSION>(make.width);
    cinfo.image_height = static_cast<JDIMENSION>(make.height);
    cinfo.input_components = make.components;
    cinfo.in_color_space = make.space;
    jpeg_set_defaults(&cinfo);
    if (make.quality >= 0)
        jpeg_set_quality(&cinfo, make.quality, TRUE);
    if (make.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    if (make.markers)
        make.markers(cinfo);
    std::vector<JSAMPLE> row(static_cast<size_t>(make.width * make.components));
    while (cinfo.next_scanline < cinfo.image_height) {
        for (size_t i = 0; i < row.size(); i++)
            row[i] = sample(i, cinfo.next_scanline);
        JSAMPROW rows[1] = { row.data() };
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<char*>(bytes), size);
    std::free(bytes);
    return out;
}

}  // namespace lagoon::test

#endif
