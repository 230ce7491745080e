// The record getters the object model's load step runs that have no public class of their own.
#pragma once

class xrttiobject;

/// The meta-records that have no record class of their own.
xrttiobject* cipMetaRecord_xrttiattrseq();
xrttiobject* cipMetaRecord_xrttiunion();

/// Enters every exception record in the type map: the "cipjava::" ones, then the "ciplib::" ones.
void cipRegisterExceptionRecords();

/// Enters the sequence records, then the dictionary records, in the load order of the object model.
void cipRegisterContainerRecords();

/// Enters the records of the service-library classes built here, library by library.
void cipRegisterServiceRecords();

namespace timelib {
/// Makes and releases the default time format text (load and unload of the service libraries).
void MakeDefaultFormat();
void ReleaseDefaultFormat();
} // namespace timelib
