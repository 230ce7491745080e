// The file-access layer has no load step of its own: its location types register on first use.
