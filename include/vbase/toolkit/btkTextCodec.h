/// \file
/// The text codec of the typed data streams; it is declared with the other codecs.
#pragma once

#include "vbase/toolkit/btkDataCodec.h"
