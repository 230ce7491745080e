// The hooks of the file layers into the toolkit, and their C library defaults.
#include "toolkit/btkLayerHooks.h"

#include <atomic>
#include <cstring>

namespace {

FILE* Stream(void* file) {
    return static_cast<FILE*>(file);
}

// The C library's fopen of a mode of the toolkit's files ("r", "w", "a"), closed on exec.
void* OpenStdio(const char* name, const char* mode) {
    if (!name || !mode || std::strlen(mode) > 3) return nullptr;
    char closing[5] = {};
    std::strcpy(closing, mode);
    std::strcat(closing, "e");
    return std::fopen(name, closing);
}

int ReadStdioLine(void* file, int size, int* count, char* buffer) {
    if (count) *count = 0;
    if (!file || !buffer || size < 2) return 1;
    if (!std::fgets(buffer, size, Stream(file))) return 1;
    if (count) *count = int(std::strlen(buffer));
    return 0;
}

int WriteStdio(void* file, const char* text) {
    if (!file || !text) return 1;
    return std::fputs(text, Stream(file)) < 0 || std::fflush(Stream(file)) != 0 ? 1 : 0;
}

const btkFileHooks kStdioHooks = {
    OpenStdio,
    []() -> void* { return stderr; },
    ReadStdioLine,
    WriteStdio,
    [](void* file) {
        if (file) std::fclose(Stream(file));
    },
    [](const char* name, const char* mode) { return name && mode ? std::fopen(name, mode) : nullptr; },
};

// Constant-initialised: valid before any load step and after every unload step.
std::atomic<const btkFileHooks*> g_fileHooks{nullptr};
std::atomic<btkExitFlushHook> g_exitFlush{nullptr};

} // namespace

const btkFileHooks& btk_stdio_file_hooks() {
    return kStdioHooks;
}

const btkFileHooks& btk_file_hooks() {
    const btkFileHooks* hooks = g_fileHooks.load(std::memory_order_acquire);
    return hooks ? *hooks : kStdioHooks;
}

const btkFileHooks* btk_set_file_hooks(const btkFileHooks* hooks) {
    return g_fileHooks.exchange(hooks, std::memory_order_acq_rel);
}

btkExitFlushHook btk_set_exit_flush_hook(btkExitFlushHook hook) {
    return g_exitFlush.exchange(hook, std::memory_order_acq_rel);
}

void btk_run_exit_flush() {
    if (btkExitFlushHook flush = g_exitFlush.load(std::memory_order_acquire)) flush();
}
