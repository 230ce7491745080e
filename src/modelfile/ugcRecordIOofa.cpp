// The record operations of the file-access layer itself: the table the model-file code uses unless
// another one is bound.
#include "modelfile/ugcRecordIO.h"

#include "vbase/fileaccess/msg_errorlog.h"
#include "vbase/fileaccess/ofa.h"
#include "vbase/fileaccess/ofa_system.h"
#include "vbase/fileaccess/ofaloc.h"

namespace {

// The initializers are positional, so their order has to follow the slot order of the struct.
// Slots that share a signature, such as close, flush_file and unwind_file, could be swapped here
// without a compile error.
constexpr ugc_record_io kFileAccess = {
    ofa_alloc_orv_file,
    ofa_free_orv_file,
    ofa_dispose,
    ofa_set_name_low,
    ofa_fopen_name_low,
    ofa_fopen,
    ofa_close,
    ofa_delete_file,
    ofa_read_file,
    ofa_write_file,
    ofa_flush_file,
    ofa_get_file_position,
    ofa_set_file_position,
    ofa_unwind_file,
    ofa_get_file_size,
    ofa_fgets,
    ofa_fputs,
    ofa_get_file_name,
    ofa_get_full_name,
    ofaloc_get_location_string,
    ofa_is_remote_mounted,
    ofaloc_ugc_tag_control,
    ofaloc_is_workspace_location,
    ofa_set_content_hints,
    msg_append_error,
    ugc_get_write_option_default,
    ugc_set_write_option_default,
    ofa_make_temp_name,
    ofa_access,
    ofa_get_obj_type,
    ofaloc_takes_ugc_tag_hints,
    ofaloc_put_ugc_tag_hints,
};

} // namespace

// The reference names a constant of static lifetime, so its address can go to ugc_bind_record_io,
// which keeps only the pointer.
const ugc_record_io& ugc_file_access_record_io() {
    return kFileAccess;
}
