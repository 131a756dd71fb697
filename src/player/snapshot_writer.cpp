/*
 * Writes a BGR bitmap to disk as BMP, JPEG, PNG or GIF, and picks file names for the snapshots.
 * WriteSnapshot rejects an empty picture and dispatches by type to one writer. Each writer writes
 * to path + ".part" and reports failure as false plus a reason string. On success the temporary is
 * renamed over the final path. On any failure it is unlinked and the reason gets the path as a
 * prefix. The remaining functions map between the settings names, the file extensions and the
 * enum. NextSnapshotPath probes numbered names with lstat until one is free.
 */
#include "snapshot_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace {

// Closes the FILE whenever a writer returns, so every early return closes it; fclose's result is
// dropped, which is why the writers check fflush themselves.
struct FileCloser {
    void operator()(FILE* f) const {
        if (f)
            std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Little-endian, as BMP stores every field: 0x1234 becomes the bytes 0x34, 0x12.
void PutLe16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
    // Low half first, so 0x00010036 is written as 36 00 01 00.
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

// A bottom-up 24-bit BMP with BITMAPINFOHEADER; the bitmap's rows already have BMP's padding.
bool WriteBmp(const TBitmap& bmp, const std::string& path, std::string& error) {
    // LineSize includes the row padding: a 3-pixel-wide, 2-row bitmap has 12-byte rows, so
    // imageBytes is 24 and the file size field is 54 + 24 = 78.
    const uint32_t imageBytes = static_cast<uint32_t>(bmp.LineSize()) * bmp.Height();
    std::vector<uint8_t> header;
    // A 14-byte file header followed by the 40-byte info header.
    header.reserve(54);
    header.push_back('B');
    header.push_back('M');
    PutLe32(header, 54 + imageBytes);
    PutLe32(header, 0);
    // The pixel data begins right after the two headers.
    PutLe32(header, 54);
    PutLe32(header, 40);
    PutLe32(header, static_cast<uint32_t>(bmp.Width()));
    // A positive height means the rows are stored bottom-up, which is why the rows are written in
    // reverse below.
    PutLe32(header, static_cast<uint32_t>(bmp.Height()));
    // One plane, 24 bits per pixel.
    PutLe16(header, 1);
    PutLe16(header, 24);
    PutLe32(header, 0); // BI_RGB
    PutLe32(header, imageBytes);
    PutLe32(header, 2835); // 72 dpi
    PutLe32(header, 2835);
    // Colours used and colours important; 0 means all of them.
    PutLe32(header, 0);
    PutLe32(header, 0);
    FilePtr f(std::fopen(path.c_str(), "wb"));
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(header.data(), 1, header.size(), f.get()) == header.size();
    // Starts from the last scan line and stops at the first short write.
    for (int y = bmp.Height() - 1; ok && y >= 0; --y)
        ok = std::fwrite(bmp.ScanLine(y), 1, static_cast<size_t>(bmp.LineSize()), f.get()) ==
             static_cast<size_t>(bmp.LineSize());
    // Buffered data may fail only when flushed; flushing here surfaces that error before the
    // unchecked fclose.
    ok = ok && std::fflush(f.get()) == 0;
    if (!ok)
        error = std::strerror(errno);
    return ok;
}

// mgr must be the first member, so the jpeg_error_mgr pointer held in cinfo->err can be cast back
// to the whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default error exit, which ends the process, with a throw that WriteJpeg
// catches; the message is formatted into the struct's own buffer.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    throw std::runtime_error(err->message);
}

bool WriteJpeg(const TBitmap& bmp, const std::string& path, std::string& error) {
    FilePtr f(std::fopen(path.c_str(), "wb"));
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    jpeg_compress_struct cinfo{};
    JpegError jerr{};
    // The error manager has to be in place before jpeg_create_compress, which can already report
    // errors.
    cinfo.err = jpeg_std_error(&jerr.mgr);
    jerr.mgr.error_exit = &JpegErrorExit;
    try {
        jpeg_create_compress(&cinfo);
        jpeg_stdio_dest(&cinfo, f.get());
        cinfo.image_width = static_cast<JDIMENSION>(bmp.Width());
        cinfo.image_height = static_cast<JDIMENSION>(bmp.Height());
        cinfo.input_components = 3;
        // Rows are read in B, G, R byte order, the bitmap's layout.
        cinfo.in_color_space = JCS_EXT_BGR;
        // jpeg_set_defaults chooses its settings from in_color_space, so it must come after that
        // field is set.
        jpeg_set_defaults(&cinfo);
        // A snapshot is a still that people look at closely: high quality, full-resolution colour.
        jpeg_set_quality(&cinfo, 95, TRUE);
        for (int c = 0; c < cinfo.num_components; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            // libjpeg's row type is non-const, while the bitmap hands out const rows; compression
            // only reads them.
            JSAMPROW row =
                const_cast<JSAMPROW>(bmp.ScanLine(static_cast<int>(cinfo.next_scanline)));
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
    } catch (const std::exception& e) {
        // Frees the library's state on the error path as well.
        jpeg_destroy_compress(&cinfo);
        error = e.what();
        return false;
    }
    // jpeg_stdio_dest writes through the stdio buffer, so a late write error shows only on flush.
    if (std::fflush(f.get()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool WritePng(const TBitmap& bmp, const std::string& path, std::string& error) {
    // libpng's simplified API needs a zeroed png_image with the version set.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(bmp.Width());
    image.height = static_cast<png_uint_32>(bmp.Height());
    image.format = PNG_FORMAT_BGR;
    // 0 means 8-bit samples, not 16-bit linear; a positive stride of LineSize reads the rows
    // top-down, padding skipped.
    if (!png_image_write_to_file(&image, path.c_str(), 0, bmp.Bits(), bmp.LineSize(), nullptr)) {
        error = image.message;
        // The message is copied into error before png_image_free releases the image.
        png_image_free(&image);
        return false;
    }
    return true;
}

bool WriteGif(const TBitmap& bmp, const std::string& path, std::string& error) {
    const int w = bmp.Width(), h = bmp.Height();
    const size_t n = static_cast<size_t>(w) * h;
    // GIF allows at most 256 colours, so the picture is split into unpadded colour planes for
    // quantisation; indexes receives the palette index of each pixel.
    std::vector<GifByteType> r(n), g(n), b(n), indexes(n);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = bmp.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            // Row-major with no padding, unlike the source rows: pixel (x, y) sits at y * w + x.
            const size_t i = static_cast<size_t>(y) * w + x;
            b[i] = row[x * 3];
            g[i] = row[x * 3 + 1];
            r[i] = row[x * 3 + 2];
        }
    }
    // In and out: the number of colours asked for, then the number the quantiser used.
    int colours = 256;
    GifColorType palette[256];
    if (GifQuantizeBuffer(static_cast<unsigned>(w), static_cast<unsigned>(h), &colours, r.data(),
                          g.data(), b.data(), indexes.data(), palette) == GIF_ERROR) {
        error = "GIF colour quantisation failed";
        return false;
    }
    int err = 0;
    // false skips the existence test, so an old .part file is overwritten.
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &err);
    if (!gif) {
        error = GifErrorString(err);
        return false;
    }
    ColorMapObject* map = GifMakeMapObject(256, palette);
    // Colour resolution 8, background index 0, then one full-size, non-interlaced image with no
    // local colour map.
    bool ok = map && EGifPutScreenDesc(gif, w, h, 8, 0, map) != GIF_ERROR &&
              EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) != GIF_ERROR;
    // Each line is w palette indexes; writing stops at the first error.
    for (int y = 0; ok && y < h; ++y)
        ok = EGifPutLine(gif, indexes.data() + static_cast<size_t>(y) * w, w) != GIF_ERROR;
    if (!ok)
        error = GifErrorString(gif->Error);
    GifFreeMapObject(map);
    // EGifCloseFile releases gif either way; its error is reported only when nothing failed
    // earlier, so the first reason is kept.
    if (EGifCloseFile(gif, &err) == GIF_ERROR && ok) {
        error = GifErrorString(err);
        ok = false;
    }
    return ok;
}

} // namespace

// Case-sensitive: "png" is rejected here, while SnapshotTypeFromPath upper-cases first.
bool SnapshotTypeFromName(const std::string& name, TSnapshotType& type) {
    if (name == "BMP")
        type = TSnapshotType::Bmp;
    else if (name == "JPG")
        type = TSnapshotType::Jpg;
    else if (name == "GIF")
        type = TSnapshotType::Gif;
    else if (name == "PNG")
        type = TSnapshotType::Png;
    else
        return false;
    return true;
}

// Bmp and any other value fall to the default.
const char* SnapshotTypeName(TSnapshotType type) {
    switch (type) {
    case TSnapshotType::Jpg:
        return "JPG";
    case TSnapshotType::Gif:
        return "GIF";
    case TSnapshotType::Png:
        return "PNG";
    default:
        return "BMP";
    }
}

const char* SnapshotExtension(TSnapshotType type) {
    switch (type) {
    case TSnapshotType::Jpg:
        return ".jpg";
    case TSnapshotType::Gif:
        return ".gif";
    case TSnapshotType::Png:
        return ".png";
    default:
        return ".bmp";
    }
}

bool SnapshotTypeFromPath(const std::string& path, TSnapshotType& type) {
    // extension() keeps the dot and is empty without one: "a/b.Jpeg" gives ".Jpeg", then ".JPEG",
    // then ".JPG", so the type is Jpg.
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext == ".JPEG")
        ext = ".JPG";
    // The size check rejects an empty extension and the lone "." of a name such as "shot.".
    return ext.size() > 1 && SnapshotTypeFromName(ext.substr(1), type);
}

std::string SnapshotBaseName(const std::string& sourceFile) {
    // Only the last extension is removed: "dir/movie.mkv" gives "movie", and "clip.tar.gz" gives
    // "clip.tar".
    return std::filesystem::path(sourceFile).stem().string();
}

std::string NextSnapshotPath(const std::string& folder, const std::string& base,
                             TSnapshotType type) {
    // No upper bound: with movie_1.png and movie_2.png present, this returns movie_3.png. A gap is
    // reused, so after movie_1 is deleted the next name is movie_1 again.
    for (long n = 1;; ++n) {
        const std::string path =
            folder + "/" + base + "_" + std::to_string(n) + SnapshotExtension(type);
        struct stat st {};
        // lstat counts a dangling symlink as taken; any lstat failure, not only a missing file,
        // counts the name as free.
        if (::lstat(path.c_str(), &st) != 0)
            return path;
    }
}

bool WriteSnapshot(const TBitmap& bitmap, const std::string& path, TSnapshotType type,
                   std::string* error) {
    // Holds the writer's message; it reaches *error only on failure, and only when error is
    // non-null.
    std::string reason;
    if (bitmap.Width() <= 0 || bitmap.Height() <= 0) {
        if (error)
            *error = "no picture";
        return false;
    }
    // The temporary sits beside path, so the rename stays on one filesystem and replaces path in a
    // single step.
    const std::string temp = path + ".part";
    bool ok = false;
    switch (type) {
    case TSnapshotType::Bmp:
        ok = WriteBmp(bitmap, temp, reason);
        break;
    case TSnapshotType::Jpg:
        ok = WriteJpeg(bitmap, temp, reason);
        break;
    case TSnapshotType::Gif:
        ok = WriteGif(bitmap, temp, reason);
        break;
    case TSnapshotType::Png:
        ok = WritePng(bitmap, temp, reason);
        break;
    }
    // rename replaces a file that already exists at path.
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        reason = std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        if (error)
            *error = path + ": " + reason;
    }
    return ok;
}
