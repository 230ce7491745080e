/// \file
/// The code-set tables behind uc_load_code_set_tables: for each published code set the rows {native
/// code, Shift_JIS code (0 when the set has none), Unicode value}, made on first use by converting
/// every code of the set's code space through the system's converter of that code set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct uc_code_row {
    uint32_t native;
    uint32_t sjis;
    uint32_t unicode;
};

/// How the codes of a set are laid out and turned into bytes.
enum class UcLayout {
    SingleByte, ///< one byte 0x00-0xFF
    Jis0201,    ///< one byte, 0x20-0x7E and 0xA1-0xDF
    Jis0208,    ///< row and cell 0x21-0x7E, in EUC-JP as both plus 0x80; keyed by Shift_JIS
    Jis0212,    ///< row and cell 0x21-0x7E, in EUC-JP after 0x8F
    Euc94,      ///< row and cell 0x21-0x7E (rows limited per set), bytes as the code plus 0x8080
    Big5,       ///< lead 0xA1-0xF9, trail 0x40-0x7E and 0xA1-0xFE
};

struct uc_code_set {
    const char* name;    ///< the published table's name
    const char* codeset; ///< the converter's name for its bytes
    int language;        ///< the language it serves
    UcLayout layout;
    int firstRow, lastRow; ///< rows of an Euc94 set
    int publishedRows;     ///< rows of the published table, its closing row included (0: none listed)
};

int uc_code_set_count();
const uc_code_set& uc_code_set_at(int index);
/// The rows of a set (without a closing row), made on first use.
const std::vector<uc_code_row>& uc_code_set_rows(int index);
/// The bytes of a row's code in its set.
std::string uc_code_bytes(const uc_code_set& set, const uc_code_row& row);
