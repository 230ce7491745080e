// Dispatch of any calling sequence: the checked lookup of ofaloc_get_func, then the call with the
// final record (and, for the sequences with L, its stream field).
#pragma once

#include "fileaccess/ofa_file.h"

/// Calls a method whose sequence starts with F (not FL): -1 when the record's type has no method of
/// that sequence.
template <typename Fn, typename... Args>
int ofaloc_call_seq(Ofa_file* file, int method, int code, Args... args) {
    Ofa_loc_func fn = nullptr;
    if (!ofaloc_get_func(method, &file, code, &fn)) return -1;
    return reinterpret_cast<Fn>(fn)(file, args...);
}

/// Calls a method whose sequence starts with FL.
template <typename Fn, typename... Args>
int ofaloc_call_seq_l(Ofa_file* file, int method, int code, Args... args) {
    Ofa_loc_func fn = nullptr;
    if (!ofaloc_get_func(method, &file, code, &fn)) return -1;
    return reinterpret_cast<Fn>(fn)(file, &file->stream, args...);
}

/// Stores a method of the type being registered, with the code of its function type.
template <typename Fn> void ofa_loc_register(int type, int method, int code, Fn fn) {
    ofa_loc_method_register(type, method, code, reinterpret_cast<Ofa_loc_func>(fn));
}
