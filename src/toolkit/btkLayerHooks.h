/// \file
/// The hooks through which the toolkit reaches the file layers above it at run time.
///
/// The toolkit is the lowest module, yet its exit path flushes the files of the uniform file layer,
/// and its fatal-error log, its language resource file and its console redirect files are files of
/// the file-access layer. Those layers hand their operations over at their load steps
/// (src/library.cpp) and withdraw them at unload. While nothing is registered, before those steps
/// and after their unload, the toolkit uses the C library's streams and its exit path flushes
/// nothing more than the C library does itself.
///
/// Registrations are tables with static storage; a caller reads the table in force once and keeps
/// it for the file it opened.
#pragma once

#include <cstdio>

/// The operations on the toolkit's own files. A file is the layer's record, passed as void*.
struct btkFileHooks {
    /// Opens the name for reading ("r"), writing anew ("w") or appending ("a"): the file, or null.
    void* (*open)(const char* name, const char* mode);
    /// The process's standard-error file, never closed; null when there is none.
    void* (*standardError)();
    /// Reads the next line, newline kept, at most size - 1 bytes, and terminates it; count receives
    /// the bytes stored. 0 when a line was read, non-zero at the end of the file or on failure.
    int (*readLine)(void* file, int size, int* count, char* buffer);
    /// Writes the text and pushes it to the file at once: 0, non-zero on failure.
    int (*write)(void* file, const char* text);
    /// Closes a file that open returned.
    void (*close)(void* file);
    /// Opens the name as a C library stream, as fopen does.
    FILE* (*openStream)(const char* name, const char* mode);
};

/// The file operations in force: the registered table, else the C library's.
const btkFileHooks& btk_file_hooks();
/// The operations over the C library's streams, in force while nothing is registered.
const btkFileHooks& btk_stdio_file_hooks();
/// Registers a table (null: back to the C library's); answers the table registered before, or null.
const btkFileHooks* btk_set_file_hooks(const btkFileHooks* hooks);

/// The flush of the file layers' files on the exit path.
using btkExitFlushHook = void (*)();
/// Registers the exit flush (null: none); answers the one registered before.
btkExitFlushHook btk_set_exit_flush_hook(btkExitFlushHook hook);
/// Runs the registered exit flush, if any.
void btk_run_exit_flush();
