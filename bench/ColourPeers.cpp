// libimagequant through its C API; ImageMagick through PPM files in the
// temporary folder.
#include "ColourPeers.h"
#include "BenchSupport.h"

#include <libimagequant.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace vv::bench {

namespace {

constexpr int W = PictureWidth, H = PictureHeight;
// Row length in bytes, rounded up to a multiple of 4. For 1920 pixels, 5760 is already a multiple;
// a 5-pixel row would give 15 + 3 = 18, masked down to 16.
std::size_t Stride() { return (3 * std::size_t(W) + 3) & ~std::size_t(3); }

// Top-down red, green, blue bytes of a working buffer, with alpha when asked.
std::vector<std::uint8_t> TopDown(const TPicture24& picture, bool alpha) {
    // The initial fill of 255 leaves the alpha byte opaque when alpha is asked for, because the
    // loop writes only the first three bytes of each pixel.
    const int n = alpha ? 4 : 3;
    std::vector<std::uint8_t> out(std::size_t(W) * H * std::size_t(n), 255);
    for (int y = 0; y < H; ++y) {
        // The working buffer is bottom-up, so output row y reads buffer row H - 1 - y. The loop
        // also swaps blue-green-red into red-green-blue and drops the row padding.
        const std::uint8_t* p = picture.data() + std::size_t(H - 1 - y) * Stride();
        std::uint8_t* q = out.data() + std::size_t(y) * W * std::size_t(n);
        for (int x = 0; x < W; ++x, p += 3, q += n) {
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
        }
    }
    return out;
}

// Reverses TopDown: it takes packed top-down RGB and gives a bottom-up BGR buffer. The padding
// bytes stay zero from construction.
TPicture24 FromTopDown(const std::uint8_t* rgb) {
    TPicture24 picture(Stride() * H);
    for (int y = 0; y < H; ++y) {
        std::uint8_t* p = picture.data() + std::size_t(H - 1 - y) * Stride();
        const std::uint8_t* q = rgb + std::size_t(y) * W * 3;
        for (int x = 0; x < W; ++x, p += 3, q += 3) {
            p[0] = q[2];
            p[1] = q[1];
            p[2] = q[0];
        }
    }
    return picture;
}

// Sums the user and system time of children that have been waited for. std::system waits, so the
// difference taken around it covers the shell and convert.
double ChildrenSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

TPeerResult LibImageQuant(const TPicture24& picture, bool dither) {
    const std::vector<std::uint8_t> rgba = TopDown(picture, true);
    std::vector<std::uint8_t> indices(std::size_t(W) * H);
    TPeerResult result;
    // The timed span runs from creating the attributes to the end of remapping. It excludes
    // turning the indices back into colours.
    const double start = ThreadSeconds();
    liq_attr* attr = liq_attr_create();
    liq_set_max_colors(attr, 256);
    liq_set_quality(attr, 0, 100);
    liq_image* image = liq_image_create_rgba(attr, rgba.data(), W, H, 0);
    liq_result* quantized = nullptr;
    std::vector<std::uint8_t> rgb(std::size_t(W) * H * 3);
    // If quantizing fails, Seconds stays 0 and rgb stays all zeros, so Shown is a black picture
    // rather than an error.
    if (liq_image_quantize(image, attr, &quantized) == LIQ_OK) {
        // Dithering is set on the result before remapping, so it applies to
        // liq_write_remapped_image.
        liq_set_dithering_level(quantized, dither ? 1.0f : 0.0f);
        liq_write_remapped_image(quantized, image, indices.data(), indices.size());
        result.Seconds = ThreadSeconds() - start;
        const liq_palette* palette = liq_get_palette(quantized);
        for (std::size_t i = 0; i < indices.size(); ++i) {
            const liq_color c = palette->entries[indices[i]];
            rgb[3 * i] = c.r;
            rgb[3 * i + 1] = c.g;
            rgb[3 * i + 2] = c.b;
        }
        liq_result_destroy(quantized);
    }
    liq_image_destroy(image);
    liq_attr_destroy(attr);
    result.Shown = FromTopDown(rgb.data());
    return result;
}

std::optional<TPeerResult> ImageMagick(const TPicture24& picture, bool dither) {
    // The process id in the names keeps two concurrent runs from sharing files.
    const std::string base = "/tmp/vv-colour-bench-" + std::to_string(getpid());
    const std::string in = base + "-in.ppm", out = base + "-out.ppm";
    {
        std::ofstream file(in, std::ios::binary);
        file << "P6\n" << W << ' ' << H << "\n255\n";
        const std::vector<std::uint8_t> rgb = TopDown(picture, false);
        file.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    }
    // The dither setting applies to the operators after it.
    const std::string command = "MAGICK_THREAD_LIMIT=1 convert " + in +
                                (dither ? " -dither FloydSteinberg" : " +dither") + " -colors 256 -depth 8 " + out +
                                " 2>/dev/null";
    const double start = ChildrenSeconds();
    const int status = std::system(command.c_str());
    const double seconds = ChildrenSeconds() - start;
    std::optional<TPeerResult> result;
    std::ifstream file(out, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    // There is a result only when convert exited with 0 and the header is exactly P6, the bench's
    // width and height, and maximum 255. Anything else gives an empty optional.
    if (status == 0 && file >> magic >> width >> height >> maximum && magic == "P6" && width == W && height == H &&
        maximum == 255) {
        // Skips the single whitespace byte after the maximum; the binary pixel data starts right
        // after it.
        file.get();
        std::vector<std::uint8_t> rgb(std::size_t(W) * H * 3);
        if (file.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size())))
            result = TPeerResult{FromTopDown(rgb.data()), seconds};
    }
    // Both files are removed whatever the outcome, including a failed run.
    std::remove(in.c_str());
    std::remove(out.c_str());
    return result;
}

} // namespace vv::bench
