"""The speed goals: for a pair of benchmarks (library, baseline, both with their arguments), the
least speed (baseline time / library time) the library must reach. A goal of 0.5 allows the library
twice the baseline's time."""

GOALS = [
    # (row, library benchmark, baseline benchmark, least speed)
    ("cipbdict find, 10^4 keys", "BM_Find_cipbdict/10000", "BM_Find_unorderedMapBaseline/10000", 1.0),
    ("cipbdict find, 10^5 keys", "BM_Find_cipbdict/100000", "BM_Find_unorderedMapBaseline/100000", 1.0),
    ("LZW compress 4 MB, text", "BM_Compress_lzw/0", "BM_Compress_compressBaseline/0", 1.2),
    ("LZW compress 4 MB, binary", "BM_Compress_lzw/1", "BM_Compress_compressBaseline/1", 1.2),
    ("pool slot pair, 16 B", "BM_poolPair_Slot/16", "BM_poolPair_MallocBaseline/16", 1.5),
    ("pool slot pair, 64 B", "BM_poolPair_Slot/64", "BM_poolPair_MallocBaseline/64", 1.5),
    ("pool slot pair, 256 B", "BM_poolPair_Slot/256", "BM_poolPair_MallocBaseline/256", 1.5),
    ("pool 1000 slots held, 64 B", "BM_poolBatch_Slot/64", "BM_poolBatch_mimallocBaseline/64", 1.0),
    ("pool 1000 slots held, 256 B", "BM_poolBatch_Slot/256", "BM_poolBatch_mimallocBaseline/256", 1.0),
    ("twin Write, journal off", "BM_Write_journalOff", "BM_Write_plainBaseline", 0.5),
    ("twin SetPos, journal off", "BM_SetPos_journalOff", "BM_SetPos_plainBaseline", 0.5),
    ("twin GetObjState, journal off", "BM_GetObjState_journalOff", "BM_GetObjState_plainBaseline", 0.5),
    ("type map look-up", "BM_cipRttiGetFromMap", "BM_cipRttiGetFromMap_stdMapBaseline", 1.0),
    ("btkMapFind, caller's compare, 10^4", "BM_Find_btkMap/10000", "BM_Find_stdMapBaseline/10000", 1.5),
]

# Benchmark pairs whose argument is an element count, printed as a table over the counts.
SCALING = [
    ("BM_Find_btkMap", "BM_Find_stdMapBaseline"),
    ("BM_Find_btkMapOwnOrder", "BM_Find_stdMapBaseline"),
    ("BM_Find_cipbdict", "BM_Find_unorderedMapBaseline"),
    ("BM_TypeMapFind_dsStringMap", "BM_TypeMapFind_stdMapBaseline"),
    ("BM_poolHeld_Slot", "BM_poolHeld_MallocBaseline"),
    ("BM_poolHeld_Slot", "BM_poolHeld_mimallocBaseline"),
]
