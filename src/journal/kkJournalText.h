// The journal's one way to the stream: counted bytes, so that a byte of value 0 inside a byte
// buffer's text is written like any other byte and does not end the text.
#pragma once

#include <cstddef>

/// Writes the bytes to the journal stream in one write (nothing when no stream is held). A failing
/// or throwing stream is not reported, and text made while a write is in progress is dropped.
void kkJournalWrite(const char* text, size_t length);
