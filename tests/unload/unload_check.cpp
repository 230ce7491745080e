// A host that loads and unloads the library: it opens a plugin that links libvbase40, has it write
// to the library's buffered standard output stream, closes the plugin and then writes a line of its
// own. The library's unload steps delete the standard streams, which flushes them, so the plugin's
// text must reach standard output at dlclose, before the host's line, and the library must be gone.
//
// Arguments: the plugin's path and the library's SONAME. Exit status 0 when all holds.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int fail(const char* what) {
    std::fprintf(stderr, "unload_check: %s\n", what);
    return 1;
}

// Everything written to the file so far.
std::string contents(std::FILE* file) {
    std::fflush(file);
    std::string text;
    char block[256];
    std::rewind(file);
    for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;)
        text.append(block, n);
    std::fseek(file, 0, SEEK_END);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: unload_check <plugin> <library soname>");
    const char* const pluginText = "written through the library\n";
    const char* const hostLine = "the host's own line\n";

    // Standard output goes to a file, so the order of what reaches it can be read back.
    std::FILE* captured = std::tmpfile();
    int savedOut = dup(STDOUT_FILENO);
    if (!captured || savedOut < 0 || dup2(fileno(captured), STDOUT_FILENO) < 0)
        return fail("no capture file");

    void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!plugin) return fail(dlerror());
    void* library = dlopen(argv[2], RTLD_NOW | RTLD_NOLOAD);
    if (!library) return fail("the library is not loaded with the plugin");
    dlclose(library); // the look-up took a reference of its own
    auto pluginWrite = reinterpret_cast<void (*)(const char*)>(dlsym(plugin, "vb_plugin_write"));
    if (!pluginWrite) return fail(dlerror());
    pluginWrite(pluginText);
    std::string before = contents(captured);

    dlclose(plugin);
    if (::write(STDOUT_FILENO, hostLine, std::strlen(hostLine)) < 0) return fail("cannot write");
    void* after = dlopen(argv[2], RTLD_NOW | RTLD_NOLOAD);
    std::string text = contents(captured);
    dup2(savedOut, STDOUT_FILENO);

    if (!before.empty()) return fail(("the text was not pending in the library's buffer: " + before).c_str());
    if (after) return fail("the library is still loaded after the plugin was closed");
    if (text != std::string(pluginText) + hostLine)
        return fail(("standard output held, in order: \"" + text + "\"").c_str());
    std::printf("the unload steps ran at dlclose: %s", text.c_str());
    return 0;
}
