// Console printers, diagnostic reports, debug levels, the fatal-error log and the host description.
#include "vbase/toolkit/dbg.h"

#include "toolkit/btkLayerHooks.h"
#include "toolkit/dbg_settings.h"
#include "vbase/toolkit/btkAbort.h"
#include "vbase/toolkit/orv_sprintf.h"
#include "vbase/toolkit/thrMutex.h"

#include <cstdarg>
#include <cstring>
#include <string>

namespace {

// Debugger-bound text is formatted here, cut to 4095 characters. Shared without a lock, as the
// printers assume one calling thread.
char g_debuggerText[4096];

// The redirect files, opened on first use and held open.
FILE* g_redirectOut = nullptr;
FILE* g_redirectErr = nullptr;

// The debugger takes the text only when both an output hook is set and the attached test answers
// true; otherwise it goes to the standard stream or its redirect file. The debugger branch returns
// the length after the cut, so a 5000-character text reports 4095, while the stream branch returns
// what vfprintf counts.
VB_PRINTF(2, 0) int printConsole(bool toStderr, const char* format, va_list args) {
    const dbgSettings& s = dbg_settings();
    if (s.debuggerOutput && s.debuggerAttached && s.debuggerAttached()) {
        std::vsnprintf(g_debuggerText, sizeof g_debuggerText, format, args);
        s.debuggerOutput(g_debuggerText);
        return static_cast<int>(std::strlen(g_debuggerText));
    }
    FILE* stream = toStderr ? stderr : stdout;
    if (s.redirect) {
        FILE*& file = toStderr ? g_redirectErr : g_redirectOut;
        // Opening with "w" empties the file, which happens once per stream because the handle is
        // kept. A failed open leaves the handle null, so this call returns -1 and the next one
        // tries again.
        if (!file) file = btk_file_hooks().openStream(toStderr ? "std.err" : "std.out", "w");
        if (!file) return -1;
        stream = file;
    }
    int n = std::vfprintf(stream, format, args);
    std::fflush(stream);
    return n;
}

bool levelSet() {
    return dbg_settings().level != 0;
}

// Set while dbg_err_crash runs, so that a nested call returns 0 instead of reporting again.
bool g_errCrashBusy = false;

// The fatal-error log's state: a running mark, its recursive lock (made once, kept for the life of
// the process) and whether the process has written a log file yet.
bool g_fatalRunning = false;
thrMutex* g_fatalMutex = nullptr;
bool g_fatalLogStarted = false;

// The second test, made under the global lock, lets a thread that waited there find the mutex
// already made instead of replacing one that may be held.
thrMutex* fatalMutex() {
    if (!g_fatalMutex) {
        thrStaticMutexLocker global(thrGlobalMutexGet());
        if (!g_fatalMutex) g_fatalMutex = new thrMutex(1);
    }
    return g_fatalMutex;
}

// Appends to a record's text, keeping it within the record's field.
void copyField(char (&field)[DBG_MACHINE_TEXT], const std::string& text) {
    // One byte is kept for the terminator: a text as long as the field or longer loses its end.
    size_t n = text.size() < sizeof field - 1 ? text.size() : sizeof field - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

} // namespace

extern "C" int dbg_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = printConsole(false, format, args);
    va_end(args);
    return n;
}

// Only stderr takes the printConsole path. A caller that passes stdout writes to it directly, past
// both the debugger and the redirect file.
extern "C" int dbg_fprintf(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n;
    if (stream == stderr) {
        n = printConsole(true, format, args);
    } else {
        n = std::vfprintf(stream, format, args);
        std::fflush(stream);
    }
    va_end(args);
    return n;
}

extern "C" void dbg_print_pair(const char* first, const char* second) {
    dbg_printf("%s:  %s\n", first, second);
}

// The result tells whether the ORDER_DEBUG switch is on, not whether anything was printed: with
// level 0 or a null function it prints nothing and still returns 1.
extern "C" int dbg_order_debug(const char* function, const char* format, ...) {
    if (!dbg_settings().orderDebug) return 0;
    if (levelSet() && function) {
        if (format) {
            va_list args;
            va_start(args, format);
            const char* text = orv_sprintf_low(nullptr, format, args);
            va_end(args);
            dbg_printf("%s:  %s (ORDER_DEBUG)\n", function, text ? text : "");
        } else {
            dbg_printf("%s:   (ORDER_DEBUG)\n", function);
        }
    }
    return 1;
}

// The line is put together from up to three prints. Function "f" with "x=%d" and 3 gives "f:  x=3
// (INFO MESSAGE)"; a null function drops both the prefix and the tag, leaving "x=3".
extern "C" int dbg_info_message(const char* function, const char* format, ...) {
    if (!levelSet()) return 0;
    if (function) dbg_printf("%s:  ", function);
    if (format) {
        va_list args;
        va_start(args, format);
        const char* text = orv_sprintf_low(nullptr, format, args);
        va_end(args);
        dbg_printf("%s", text ? text : "");
    }
    dbg_printf(function ? " (INFO MESSAGE)\n" : "\n");
    return 1;
}

// Two settings steer this: orderDebug must be on for any effect, and a nonzero level turns the
// report into a crash. At level 0 the caller's message is dropped, only the "continuing" notice is
// printed, and the call returns 1.
extern "C" int dbg_err_crash(const char* function, const char* format, ...) {
    if (!dbg_settings().orderDebug || g_errCrashBusy) return 0;
    g_errCrashBusy = true;
    if (levelSet() && function) {
        std::string text;
        if (format) {
            va_list args;
            va_start(args, format);
            const char* t = orv_sprintf_low(nullptr, format, args);
            va_end(args);
            text = t ? t : "";
        }
        dbg_printf("%s:  %s\n", function, text.c_str());
    }
    if (levelSet()) {
        dbg_printf("dbg_err_crash() -- crashing out in ORDER_DEBUG ONLY.\n");
        crash();
    } else {
        dbg_printf("dbg_err_crash() -- continuing from serious error (%s).\n", "ORDER_DEBUG");
    }
    g_errCrashBusy = false;
    return 1;
}

extern "C" int dbg_get_level(void) {
    return dbg_settings().level;
}

// Levels match by equality, not as a threshold: with level 5 and no further active levels, asking
// for 3 answers 0.
extern "C" int dbg_level_active(int level) {
    const dbgSettings& s = dbg_settings();
    if (level == s.level) return 1;
    for (size_t i = 0; i < s.activeLevelCount; ++i) {
        if (s.activeLevels[i] == level) return 1;
    }
    return 0;
}

extern "C" int dbg_is_off(void) {
    return dbg_settings().level == 0;
}

extern "C" int dbg_is_test_mode(void) {
    int level = dbg_settings().level;
    return level == 9029 || level == 9129 || level == 9229 || level == 9329;
}

extern "C" void fatal_error_log(const char* function, const char* format, ...) {
    // A call made while the mark is set is dropped. The lock is recursive and would let the same
    // thread in again, so the mark is what stops an error raised during a report from recursing.
    if (g_fatalRunning) return;
    thrMutex* mutex = fatalMutex();
    mutex->Lock();
    g_fatalRunning = true;
    const dbgSettings& s = dbg_settings();
    if (s.fatalLog) {
        std::string message;
        if (format) {
            va_list args;
            va_start(args, format);
            const char* t = orv_sprintf_low(nullptr, format, args);
            va_end(args);
            message = t ? t : "";
        }
        const char* name = s.fatalLogName;
        const bool named = name && *name;
        const btkFileHooks& files = btk_file_hooks();
        void* log = nullptr;
        if (named) {
            // The first named report replaces a file left by an earlier run; later ones in this
            // process append to it.
            log = files.open(name, g_fatalLogStarted ? "a" : "w");
            g_fatalLogStarted = true;
        } else {
            log = files.standardError();
        }
        if (log) {
            std::string text = "\n*** FATAL ERROR in ";
            text.append(function ? function : "").append(" : ***\n\t").append(message).append("\n");
            files.write(log, text.c_str());
            // The standard-error record was not opened here, so it is left open.
            if (named) files.close(log);
        }
    }
    // This does not depend on fatalLog: a crash can follow with no report written. The filter is
    // asked only when fatalCrash is on, and without a filter no function is spared.
    bool crashAfter = s.fatalCrash && !(s.fatalFilter && s.fatalFilter(function) == 0);
    g_fatalRunning = false;
    mutex->Unlock();
    // The choice is made under the lock but carried out after the mark and the lock are released,
    // so crash() does not run while holding them.
    if (crashAfter) crash();
}

void dbg_fill_machine_info(machine_info* info, const vbp::OsVersion& os, const vbp::CpuDescription& cpu) {
    std::memset(info, 0, sizeof *info);
    copyField(info->os_name, os.name.empty() ? std::string("Unknown") : os.name);
    std::snprintf(info->os_version, sizeof info->os_version, "%1d.%1d", os.major, os.minor);
    // Only the low 16 bits are shown: a build of 70000 prints as 4464.
    std::snprintf(info->os_build, sizeof info->os_build, "%1d", os.build & 0xffff);
    if (!cpu.found) {
        copyField(info->processor, "Unknown");
        return;
    }
    // Each value read is appended as "%s %s " (identifier, then vendor) and "%s %d MHz", so the
    // text starts with a blank and has two blanks between its parts.
    std::string text;
    for (const std::string* value : {&cpu.identifier, &cpu.vendor}) {
        if (!value->empty()) text.append(" ").append(*value).append(" ");
    }
    // Identifier "A", vendor "B" and 3000 give " A  B  3000 MHz". Empty values and a speed of 0 or
    // less add nothing, so a found processor without details yields an empty text, not "Unknown".
    if (cpu.mhz > 0) text.append(" ").append(std::to_string(cpu.mhz)).append(" MHz");
    copyField(info->processor, text);
}

// The platform is queried on the first call only, and the language makes that initialisation run
// once even with several threads. Callers all get the same record, so a change made through the
// pointer is seen by the others.
extern "C" machine_info* dbg_machine_info(void) {
    static machine_info info = [] {
        machine_info m;
        dbg_fill_machine_info(&m, vbp::QueryOsVersion(), vbp::QueryCpu());
        return m;
    }();
    return &info;
}
