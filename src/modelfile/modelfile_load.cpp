// The model-file module's load step, its hook into the file-access layer, is in ugc_subtype_hook.cpp.
