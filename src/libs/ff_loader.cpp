/*
 * Opens the program's shared libraries with dlopen, one slot per TLibrary, and checks each
 * library's run-time major version against the expected one. All state lives in Impl under one
 * mutex: handle, bound flag, expected major, file-name override, library folder and last error. A
 * library counts as loaded only when it has a handle and has passed the check. LoadLibs walks a
 * set in enum order and, on failure, rolls back only what it opened itself. Successful loads of
 * libavutil and libavformat then install the log callback or the file-name protocol, with the lock
 * released.
 */
#include "ff_loader.h"

#include "ff_logger.h"
#include "file_names.h"
#include "str_format.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

#include <array>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <sys/stat.h>

namespace {

struct LibraryItem {
    const char* baseName;  // file name stem
    const char* soVersion; // suffix after ".so."
    int builtMajor;        // major version the program was built against; -1: not checked
    unsigned (*runtimeVersion)();
};

// The libc row has builtMajor -1, so this value is compared only when a test sets an expected
// major for libc.
unsigned LibcVersion() {
    return 0;
}

// Rows are indexed by TLibrary value, so their order must match the enum. AV_STRINGIFY turns the
// built major into the suffix; a major of 60 gives "libavcodec.so.60".
const std::array<LibraryItem, 8> kItems = {{
    {"libavcodec", AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), LIBAVCODEC_VERSION_MAJOR,
     &avcodec_version},
    {"libavdevice", "59", 59, nullptr},
    {"libavfilter", AV_STRINGIFY(LIBAVFILTER_VERSION_MAJOR), LIBAVFILTER_VERSION_MAJOR,
     &avfilter_version},
    {"libavformat", AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), LIBAVFORMAT_VERSION_MAJOR,
     &avformat_version},
    {"libavutil", AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), LIBAVUTIL_VERSION_MAJOR, &avutil_version},
    {"libswscale", AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR), LIBSWSCALE_VERSION_MAJOR,
     &swscale_version},
    {"libc", "6", -1, &LibcVersion},
    {"libSDL2-2.0", "0", -1, nullptr},
}};

// Only existence is tested here; whether the file is a loadable library is left to dlopen.
bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

struct TFFmpegLoader::Impl {
    mutable std::mutex mutex; // guards everything below
    std::string lastErrMsg;
    std::string libraryPath;
    std::array<std::string, 8> fileNameOverride;
    std::array<void*, 8> handle{};
    std::array<bool, 8> bound{};
    // Starts at each row's builtMajor; a value of -1 skips the version check.
    std::array<int, 8> expectedMajor;
    Impl() {
        for (size_t i = 0; i < kItems.size(); ++i)
            expectedMajor[i] = kItems[i].builtMajor;
    }
};

TFFmpegLoader::TFFmpegLoader() : impl_(new Impl) {}

TFFmpegLoader::~TFFmpegLoader() {
    // Libraries still open at the end stay open: they are in use by the linked code anyway.
    delete impl_;
}

std::string TFFmpegLoader::LastErrMsg() const {
    std::lock_guard lk(impl_->mutex);
    return impl_->lastErrMsg;
}

void TFFmpegLoader::SetLibraryPath(const std::string& folder) {
    std::lock_guard lk(impl_->mutex);
    impl_->libraryPath = folder;
}

std::string TFFmpegLoader::LibraryPath() const {
    std::lock_guard lk(impl_->mutex);
    return impl_->libraryPath;
}

void TFFmpegLoader::SetFileNameOverride(TLibrary lib, const std::string& fileName) {
    std::lock_guard lk(impl_->mutex);
    impl_->fileNameOverride[lib] = fileName;
}

void TFFmpegLoader::SetExpectedMajorForTest(TLibrary lib, int major) {
    std::lock_guard lk(impl_->mutex);
    // Any negative value restores the built-in expectation.
    impl_->expectedMajor[lib] = major < 0 ? kItems[lib].builtMajor : major;
}

std::string TFFmpegLoader::GetLibraryFileName(TLibrary lib) const {
    std::lock_guard lk(impl_->mutex);
    if (!impl_->fileNameOverride[lib].empty())
        return impl_->fileNameOverride[lib];
    return std::string(kItems[lib].baseName) + ".so." + kItems[lib].soVersion;
}

bool TFFmpegLoader::LoadLib(TLibrary lib) {
    // Called before taking the lock: GetLibraryFileName locks the same non-recursive mutex.
    const std::string composed = GetLibraryFileName(lib);
    std::unique_lock lk(impl_->mutex);
    if (impl_->handle[lib] == nullptr) {
        // A name without a folder is looked for in the library folder first, then by the
        // system's search order.
        std::string folder;
        std::string name = composed;
        // For example, an override "/opt/ff/libavcodec.so.60" gives the folder "/opt/ff/". A bare
        // name combined with the library path "/usr/lib/ff" gives the folder "/usr/lib/ff/".
        const size_t slash = composed.rfind('/');
        if (slash != std::string::npos) {
            folder = composed.substr(0, slash + 1);
            name = composed.substr(slash + 1);
        } else if (!impl_->libraryPath.empty()) {
            folder = impl_->libraryPath;
            if (folder.back() != '/')
                folder += '/';
        }
        void* h = nullptr;
        std::string tried = folder + name;
        // If the file is present in the folder, the full path is opened. Otherwise the bare name
        // goes to dlopen's own search order, and a name with a slash is opened as given.
        if (!folder.empty() && FileExists(folder + name)) {
            // RTLD_NOW resolves every symbol at open time, so a missing symbol fails here rather
            // than later; RTLD_GLOBAL makes the symbols visible to libraries loaded afterwards.
            h = ::dlopen((folder + name).c_str(), RTLD_NOW | RTLD_GLOBAL);
        } else {
            tried = (slash != std::string::npos) ? composed : name;
            h = ::dlopen(tried.c_str(), RTLD_NOW | RTLD_GLOBAL);
        }
        if (h == nullptr) {
            const char* why = ::dlerror();
            impl_->lastErrMsg =
                StrFormat("Load library %s error: %s", tried.c_str(), why ? why : "unknown error");
            return false;
        }
        impl_->handle[lib] = h;
    }
    // Runs after a fresh open; a library that already passed keeps bound set and skips the check.
    if (!impl_->bound[lib]) {
        // Binding here means checking that the library in the process is the one the program
        // was built against: a different major version changes structures under our feet.
        const LibraryItem& item = kItems[lib];
        const int expected = impl_->expectedMajor[lib];
        if (item.runtimeVersion != nullptr && expected >= 0) {
            const unsigned v = item.runtimeVersion();
            // The run-time version packs major << 16 | minor << 8 | micro. For example, 0x3C0310
            // reads as 60.3.16.
            const int major = static_cast<int>(v >> 16);
            if (major != expected) {
                impl_->lastErrMsg =
                    StrFormat("Load library %s error: version %d.%d.%d found, version %d expected",
                              composed.c_str(), major, static_cast<int>((v >> 8) & 0xFF),
                              static_cast<int>(v & 0xFF), expected);
            } else {
                impl_->bound[lib] = true;
            }
        } else {
            // Rows without a version function, and rows expecting -1, are accepted unchecked.
            impl_->bound[lib] = true;
        }
    }
    // A version mismatch closes the handle again, so IsLibLoaded stays false and the next LoadLib
    // starts from a fresh open.
    if (!impl_->bound[lib]) {
        ::dlclose(impl_->handle[lib]);
        impl_->handle[lib] = nullptr;
        return false;
    }
    lk.unlock();
    // The post-load steps run on every successful call, including when the library was already
    // open.
    if (lib == libAVUtil)
        TFFLogger::DefaultLogger()->InstallLogCallback();
    if (lib == libAVFormat)
        RegisterUnicodeProtocol();
    return true;
}

bool TFFmpegLoader::LoadLibs(TLibrarySet set) {
    assert(set != 0 && "LoadLibs needs a library set");
    TLibrarySet loadedHere = 0;
    for (int i = 0; i < 8; ++i) {
        const TLibrary lib = static_cast<TLibrary>(i);
        if (!(set & LibBit(lib)))
            continue;
        // Libraries that were already loaded are not added to loadedHere, so a rollback never
        // unloads them.
        if (IsLibLoaded(lib))
            continue;
        if (!LoadLib(lib)) {
            // Roll back only what this call loaded: libraries of another component's set that
            // were loaded before stay in use.
            if (loadedHere)
                UnloadLibs(loadedHere);
            // lastErrMsg still holds the failing library's message; the rollback does not
            // overwrite it.
            return false;
        }
        loadedHere |= LibBit(lib);
    }
    return true;
}

bool TFFmpegLoader::IsLibLoaded(TLibrary lib) const {
    std::lock_guard lk(impl_->mutex);
    return impl_->handle[lib] != nullptr && impl_->bound[lib];
}

bool TFFmpegLoader::AreLibsLoaded(TLibrarySet set) const {
    assert(set != 0 && "AreLibsLoaded needs a library set");
    for (int i = 0; i < 8; ++i)
        if ((set & LibBit(static_cast<TLibrary>(i))) && !IsLibLoaded(static_cast<TLibrary>(i)))
            return false;
    return true;
}

void TFFmpegLoader::UnloadLib(TLibrary lib) {
    std::lock_guard lk(impl_->mutex);
    // Cleared even when no handle is open, so the next LoadLib checks the version again.
    impl_->bound[lib] = false;
    if (impl_->handle[lib] != nullptr) {
        ::dlclose(impl_->handle[lib]);
        impl_->handle[lib] = nullptr;
    }
}

void TFFmpegLoader::UnloadLibs(TLibrarySet set) {
    assert(set != 0 && "UnloadLibs needs a library set");
    for (int i = 0; i < 8; ++i)
        if (set & LibBit(static_cast<TLibrary>(i)))
            UnloadLib(static_cast<TLibrary>(i));
}

TFFmpegLoader& FFLoader() {
    static TFFmpegLoader loader;
    return loader;
}

bool LoadLibrarySet(TLibrarySet set, const std::string& folder, std::string& error) {
    // The folder stays set for every later load on the shared loader, not only for this one.
    FFLoader().SetLibraryPath(folder);
    if (FFLoader().LoadLibs(set))
        return true;
    error = FFLoader().LastErrMsg();
    return false;
}

std::recursive_mutex& CodecLock() {
    // Recursive, so a thread that already holds the lock can take it again, for example when a
    // probe runs inside another locked section.
    static std::recursive_mutex lock;
    return lock;
}
