/// \file
/// What a location knows of the content of its files, through the flat interface: neutral data,
/// content names, the second content message, content hints and the tag hints of model files.
///
/// Paths are full paths, as everywhere in the flat interface (uni.h); a path that no location takes
/// gives 0. Items, names and messages are the location driver's: the layer converts texts between
/// wide and multibyte form, packs arguments into the toolkit arrays a location takes, and hands the
/// answers out.
#pragma once

#include "vbase/export.h"

#include <stddef.h>

VB_BEGIN_C
/// Asks the path's location for neutral data of count items (pointer-width words the driver knows).
/// On success outCount and outItems (each when given) receive the answer's count and an array of
/// its items that belongs to the layer and stays valid until the next `uni_get_neutral_data`. 0 for
/// a negative count, or null items with a positive count.
VB_API int uni_get_neutral_data(const char* path, int count, void* const* items, int* outCount,
                                void*** outItems);
/// Hands count items of neutral data to the path's location.
VB_API int uni_put_neutral_data(const char* path, int count, void* const* items);
/// 1 when the path's location gives its files content names.
VB_API int uni_does_have_content_names(const char* path);
/// The content names of the path's file and their numbers: names, values and count (each when
/// given) receive two parallel arrays, which belong to the layer and stay valid until the next
/// `uni_get_content_names`, and their length. ignored (when given) is set to 0. On failure the
/// outputs other than ignored are left alone.
VB_API int uni_get_content_names(const char* path, char*** names, int** values, int* count, int* ignored);
/// The second content message of the file for the content name (wide; null is the empty name) and
/// the caller's x: on success flag, msg1 and msg2 (each when given; the messages in buffers of
/// `kUniTextRoom` wide units) receive the location's answer. 0 when a message does not fit, with
/// its buffer emptied.
VB_API int uni_get_2nd_content_msg(const char* path, const wchar_t* name, wchar_t* msg1, wchar_t* msg2,
                                   int* flag, int x);
/// Tells the path's location about the model its file holds: the model name, the dependency code,
/// the retrieval mode and the category (texts may be null; they belong to the caller). Sets are
/// counted per path text: the first goes to the location (and counts only when the location takes
/// it), further ones only count.
VB_API int uni_set_content_hints(const char* path, const wchar_t* modelName, int dependency,
                                 int retrievalMode, const wchar_t* category);
/// Releases one set of the path's hints; the last release goes to the location and gives its result.
/// 0 for a path without hints.
VB_API int uni_release_content_hints(const char* path);
/// Asks the path's location how the model file's tag named name (wide; null is the empty name) is to
/// be treated: the number the location gives, 0 when no location takes the path or the location
/// gives none.
VB_API int uni_ugctag_control(const char* path, const wchar_t* name);
/// Hands the path's location count tag names (wide, converted to multibyte; a null name is empty).
/// 0 for a negative count, or null names with a positive count.
VB_API int uni_ugctag_hint(const char* path, int count, const wchar_t* const* names);
VB_END_C
