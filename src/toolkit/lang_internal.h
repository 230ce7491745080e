// Internal hooks of the language support and the case rule: the library's own tests use them to
// choose a language again in one process (the choice is otherwise made once).
#pragma once

/// Forgets the language, the generic-kind decision, the locale table and the resource-file flag.
void lang_reset_state();
/// Forgets the Latin-1 decisions of the case mapping.
void orv_chars_reset_case_rule();
