// Load and unload steps of the toolkit, in the order its statics are made; unload runs them in
// reverse.
#include "loadsteps.h"

void toolkit_load_abort();
void toolkit_unload_abort();
void toolkit_load_time_format();
void toolkit_unload_time_format();
void toolkit_unload_time_format_text();
void toolkit_load_thr_workers_gone();
void toolkit_unload_thr_workers_gone();
void toolkit_load_thr_statics_set();
void toolkit_unload_thr_statics_set();
void toolkit_load_thr_statics_check();
void toolkit_unload_thr_statics_check();
void toolkit_load_thr_global();
void toolkit_unload_thr_global();
void toolkit_load_string_lock();
void toolkit_unload_string_lock();
void toolkit_load_strbuf_lock();
void toolkit_unload_strbuf_lock();
void toolkit_load_event_kinds();
void toolkit_unload_event_kinds();
void toolkit_load_socket_track();
void toolkit_unload_socket_track();
void toolkit_load_stream_table();
void toolkit_unload_stream_table();
void toolkit_load_language();
void toolkit_unload_language();
void toolkit_load_text_map();
void toolkit_unload_text_map();

namespace {

struct ToolkitStep {
    void (*load)();
    void (*unload)();
};

const ToolkitStep kToolkitSteps[] = {
    {toolkit_load_abort, toolkit_unload_abort},                         // switches, the abort lock
    {toolkit_load_time_format, toolkit_unload_time_format},             // default time format's mutex
    {toolkit_load_string_lock, toolkit_unload_string_lock},             // string storage lock
    {toolkit_load_stream_table, toolkit_unload_stream_table},           // text stream table's clean-up
    {toolkit_load_event_kinds, toolkit_unload_event_kinds},             // event-kind lock and kinds
    {toolkit_load_thr_workers_gone, toolkit_unload_thr_workers_gone},   // thrWorkersGoneEvent
    {toolkit_load_thr_statics_set, toolkit_unload_thr_statics_set},     // thrMTSafeStaticsSet
    {toolkit_load_thr_statics_check, toolkit_unload_thr_statics_check}, // its exit check
    {toolkit_load_thr_global, toolkit_unload_thr_global},               // thrGlobalMutex
    {toolkit_load_socket_track, toolkit_unload_socket_track},           // btkSocketTrackMap
    {toolkit_load_strbuf_lock, toolkit_unload_strbuf_lock},             // btkStrBuf lock
    {toolkit_load_language, toolkit_unload_language},                   // btkInitLanguage
};

} // namespace

void toolkit_load() {
    for (const ToolkitStep& s : kToolkitSteps)
        s.load();
}

void toolkit_unload() {
    for (auto i = sizeof kToolkitSteps / sizeof kToolkitSteps[0]; i-- > 0;)
        kToolkitSteps[i].unload();
}

void toolkit_load_late() {
    toolkit_load_text_map(); // the text-keyed sorted map, among the last statics
}

void toolkit_unload_late() {
    toolkit_unload_time_format_text(); // released first at unload
    toolkit_unload_text_map();
}
