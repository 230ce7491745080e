// The record helpers of the object model's own sources, and the record getters its load step runs
// that have no public class of their own.
#pragma once

#include "vbase/cip/cipClass.h"

class xrttiobject;

/// The pattern of a class whose record has no attributes and one base record.
#define CIP_DEFINE_PLAIN(Self, name, baseRecord, ...)                                                        \
    constexpr cipStructDesc k##Self = {name, false, {baseRecord}, {}};                                       \
    CIP_DEFINE_CLASS(Self, k##Self, __VA_ARGS__)
/// The pattern of a class whose record has neither bases nor attributes.
#define CIP_DEFINE_ROOT(Self, name, ...)                                                                     \
    constexpr cipStructDesc k##Self = {name, false, {}, {}};                                                 \
    CIP_DEFINE_CLASS(Self, k##Self, __VA_ARGS__)

/// The meta-records that have no record class of their own.
xrttiobject* cipMetaRecord_xrttiattrseq();
xrttiobject* cipMetaRecord_xrttiunion();

/// Enters every exception record in the type map: the "cipjava::" ones, then the "ciplib::" ones.
void cipRegisterExceptionRecords();

/// Enters the sequence records, then the dictionary records, in the load order of the object model.
void cipRegisterContainerRecords();

/// Enters the records of the eleven service libraries, library by library.
void cipRegisterServiceRecords();

namespace timelib {
/// Makes and releases the default time format text (load and unload of the service libraries).
void MakeDefaultFormat();
void ReleaseDefaultFormat();
} // namespace timelib
