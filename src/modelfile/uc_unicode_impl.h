/// \file
/// Internals of the Unicode conversion shared with its tests.
#pragma once

/// Drops the tables of the language, so that the next conversion makes them again (after the
/// language changed).
void uc_reset_tables();
