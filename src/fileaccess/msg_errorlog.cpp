// The error log "msgerror.txt" in the current directory.
#include "vbase/fileaccess/msg_errorlog.h"

#include "toolkit/wstostr_internal.h"
#include "vbase/fileaccess/ofa.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/wstostr.h"

#include <climits>
#include <cwchar>
#include <mutex>
#include <string>

namespace {

std::mutex& logLock() {
    static auto* m = new std::mutex;
    return *m;
}
Ofa_file* g_log = nullptr;
bool g_reported = false; // a failed open is reported once

} // namespace

extern "C" int msg_append_error(const wchar_t* text) {
    if (!text) return 0;
    std::lock_guard<std::mutex> lock(logLock());
    if (!g_log) {
        // Appended to, never through a link: a link planted under the fixed name cannot take the text.
        g_log = ofa_fopen_name_low("msgerror.txt", "an", 0);
        if (!g_log) {
            if (!g_reported) dbg_order_debug("msg_append_error", "Cannot open file to log errors!");
            g_reported = true;
            return 0;
        }
    }
    std::string bytes = wstostr_string(text, std::wcslen(text));
    if (bytes.size() > size_t(INT_MAX)) return 0;
    if (ofa_write_file(g_log, int(bytes.size()), bytes.data()) != 0) return 0;
    return ofa_flush_file(g_log) == 0 ? 1 : 0;
}

extern "C" void msg_close_error_log(void) {
    std::lock_guard<std::mutex> lock(logLock());
    if (g_log && ofa_dispose(&g_log) != 0 && g_log) ofa_free_orv_file(&g_log);
}
