/*
 * Loads frame-hook modules and drives them. Add splits the option into a name and arguments, loads
 * the library once per process by that name, looks up its entry points and runs Configure, keeping
 * the context it returns. Process hands each picture's planes to every module in turn, and
 * ReleaseAll lets each module free its context. The loaded-library map is process-wide under its
 * own lock, so concurrent jobs share one handle per name string.
 */
#include "hook_modules.h"

extern "C" {
#include <libavutil/log.h>
}

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace {

// Parts past this count are dropped without an error.
constexpr size_t kMaxHookArguments = 64;

// Libraries loaded by any job, by the name they were loaded with; never unloaded.
std::mutex& LibraryListLock() {
    static std::mutex lock;
    return lock;
}
std::map<std::string, void*>& LoadedLibraries() {
    static std::map<std::string, void*> libraries;
    return libraries;
}

void* LoadLibraryOnce(const std::string& name) {
    std::lock_guard lk(LibraryListLock());
    auto& loaded = LoadedLibraries();
    // The key is the name string as given, so a repeat of the same string reuses the first handle.
    if (auto it = loaded.find(name); it != loaded.end())
        return it->second;
    // A name with a folder is opened as that file; a bare name by the loader's search rules.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        av_log(nullptr, AV_LOG_ERROR, "%s\n", reason ? reason : name.c_str());
        return nullptr;
    }
    loaded.emplace(name, handle);
    return handle;
}

template <typename Fn>
Fn EntryPoint(void* library, const char* name) {
    return reinterpret_cast<Fn>(dlsym(library, name));
}

} // namespace

std::vector<std::string> SplitHookArguments(const std::string& moduleAndArgs) {
    // "m.so|a||b" gives "m.so", "a", "", "b", keeping the empty part; "m.so  a b" gives "m.so",
    // "a", "b".
    const char separator = moduleAndArgs.find('|') != std::string::npos ? '|' : ' ';
    std::vector<std::string> args;
    size_t pos = 0;
    // Allowing pos to equal the size keeps the empty part after a trailing "|": "m.so|" gives
    // "m.so" and "".
    while (pos <= moduleAndArgs.size() && args.size() < kMaxHookArguments) {
        const size_t end = moduleAndArgs.find(separator, pos);
        const std::string part =
            moduleAndArgs.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // Runs of spaces separate like one.
        if (!part.empty() || separator == '|')
            args.push_back(part);
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return args;
}

bool THookModules::Add(const std::string& moduleAndArgs) {
    std::vector<std::string> args = SplitHookArguments(moduleAndArgs);
    // An empty value, or one starting with "|", names no library.
    if (args.empty() || args[0].empty())
        return false;
    const std::string& name = args[0];
    void* library = LoadLibraryOnce(name);
    if (library == nullptr)
        return false;
    const auto configure = EntryPoint<KdHookConfigureFn>(library, "Configure");
    TModule module;
    module.process = EntryPoint<KdHookProcessFn>(library, "Process");
    module.release = EntryPoint<KdHookReleaseFn>(library, "Release");
    if (module.process == nullptr) {
        av_log(nullptr, AV_LOG_ERROR, "Failed to find Process entrypoint in %s\n", name.c_str());
        return false;
    }
    // Configure may be missing only when there are no arguments to hand it.
    if (configure == nullptr && args.size() > 1) {
        av_log(nullptr, AV_LOG_ERROR, "Failed to find Configure entrypoint in %s\n", name.c_str());
        return false;
    }
    if (configure != nullptr) {
        std::vector<char*> argv;
        // argv points into args, which lives until Configure returns; the trailing null follows
        // C's main convention.
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // On failure the module is not added; without Configure its context stays null.
        if (configure(&module.context, static_cast<int>(args.size()), argv.data()) != 0) {
            av_log(nullptr, AV_LOG_ERROR, "Failed to Configure %s\n", name.c_str());
            return false;
        }
    }
    modules_.push_back(module);
    return true;
}

void THookModules::Process(AVFrame* picture, int64_t timeUs) {
    // Only plane pointers and strides are copied; the pixels stay in the frame and each module
    // sees the changes of those before it.
    KdHookPicture pict{};
    for (int i = 0; i < 4; ++i) {
        pict.data[i] = picture->data[i];
        pict.linesize[i] = picture->linesize[i];
    }
    for (const TModule& m : modules_)
        m.process(m.context, &pict, picture->format, picture->width, picture->height, timeUs);
}

void THookModules::ReleaseAll() {
    // Release is optional, so modules without it are just dropped from the list.
    for (const TModule& m : modules_)
        if (m.release)
            m.release(m.context);
    modules_.clear();
}
