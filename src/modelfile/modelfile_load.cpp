// The model-file module has no load step of its own.
