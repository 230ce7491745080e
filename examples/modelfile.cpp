// A small client of the model files: it describes a structure with a data-dictionary table, writes
// a model file with it, adds a plain, a compressed and an enciphered tag structure, lists the table
// of contents (name, start, size, count, version, format, bound, sums) and reads the structures
// back, then removes its files.
#include "vbase/fileaccess/ofa.h"
#include "vbase/modelfile/ugc_dd.h"
#include "vbase/modelfile/ugc_file.h"
#include "vbase/modelfile/ugc_frontend.h"
#include "vbase/modelfile/ugc_portion.h"
#include "vbase/modelfile/ugc_struct.h"
#include "vbase/modelfile/ugc_tagstruct.h"
#include "vbase/modelfile/ugc_text.h"
#include "vbase/modelfile/ugc_toc.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The structure the client keeps in its files: a named part with a few points.
struct Point {
    double x, y, z;
};

// The layout that kPartFields describes. The number of elements at points is held in count. Parts
// built in main borrow the memory of a vector, while those filled by Read are released with
// ugc_dd_free_struct.
struct Part {
    int32_t id;
    char name[24];
    double mass;
    int32_t count;
    Point* points;
};

// One row per member of Point. The points row of kPartFields repeats the number of rows as its
// field_count, so the two must change together.
DD_TABLE kPointFields[] = {
    {.name = "x", .type = UGC_TYPE_DOUBLE, .offset = offsetof(Point, x)},
    {.name = "y", .type = UGC_TYPE_DOUBLE, .offset = offsetof(Point, y)},
    {.name = "z", .type = UGC_TYPE_DOUBLE, .offset = offsetof(Point, z)},
};

// The length_field of the points row is the zero-based index of the row holding the element count:
// id 0, name 1, mass 2, count 3. Inserting or moving a row above count means changing that index,
// and the 24 in dims must match the size of Part::name.
DD_TABLE kPartFields[] = {
    {.name = "id", .type = UGC_TYPE_INT, .offset = offsetof(Part, id)},
    {.name = "name", .type = UGC_TYPE_STRING, .dims = {24}, .offset = offsetof(Part, name)},
    {.name = "mass", .type = UGC_TYPE_DOUBLE, .default_text = "1", .offset = offsetof(Part, mass)},
    {.name = "count", .type = UGC_TYPE_INT, .offset = offsetof(Part, count)},
    {.name = "points",
     .type = UGC_DD_PTR_LENGTH,
     .length_field = 3,
     .size = sizeof(Point),
     .fields = kPointFields,
     .field_count = 3,
     .offset = offsetof(Part, points)},
};

// field_count must equal the number of rows in kPartFields.
DD_TABLE kPart = {.name = "Part", .type = 0, .size = sizeof(Part), .fields = kPartFields, .field_count = 5};

// The header of a part file of version 1400 whose banner follows it, and the banner.
std::string Header() {
    const std::string head = "#UGC:1 PART 1400 660 0 0 0 ";
    char banner[16];
    // The number is the offset just past the banner, whose own length is 9: eight hex digits and a
    // newline. The head has 27 characters, so 27 + 9 = 36 is written as "00000024".
    std::snprintf(banner, sizeof banner, "%08zx\n", head.size() + 9);
    return head + banner;
}

// Creates the file from front to back: header, comment, table of contents area, body structure,
// end mark. The header has to come first because its banner counts from the start of the file.
bool Write(const std::string& path, const Part& body) {
    Ofa_file* record = ofa_fopen_name_low(path.c_str(), "wb+", 0);
    ugc_file* f = record ? ugc_new_file(record, "wb+", nullptr, UGC_BUFFER_SIZE) : nullptr;
    if (!f) return false;
    const std::string header = Header();
    ugc_write_bytes(f, header.data(), static_cast<int64_t>(header.size()));
    ugc_comment(f, "VELMORA example model");
    ugc_write_toc_area(f, 0, 0);
    // The chain stops at the first failure, so the end mark is written only after a complete body.
    // The flush belongs to the result and therefore has to run before the file is closed.
    const bool ok = ugc_writestruct(f, 0, &kPart, &body, nullptr) == 0 &&
                    ugc_write_bytes(f, "#END_OF_UGC\n", 12) == 12 && ugc_flush_buffer(f) == 0;
    ugc_close_input(f);
    return ok;
}

// Reopens the finished file for update and stores one tag in each of three ways: plain, compressed
// and enciphered. The header is read before anything is inserted, and the table of contents is
// saved last, after the tags and the key table. r keeps the first nonzero code, and every later
// step is skipped.
bool AddTags(const std::string& path, const Part& tag, const Part& large) {
    Ofa_file* record = ofa_fopen_name_low(path.c_str(), "rb+", 0);
    ugc_file* f = record ? ugc_new_file(record, "rb+", nullptr, UGC_BUFFER_SIZE) : nullptr;
    if (!f) return false;
    if (!ugc_get_header(f, 1, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr)) return false;
    int r = ugc_insert_tagstruct(f, L"Notes", &kPart, &tag, UGC_TAG_NO_COMPRESS | UGC_TAG_TEXT_IF_PLAIN);
    if (r == 0) r = ugc_insert_tagstruct(f, L"Packed", &kPart, &large, UGC_TAG_COMPRESS);
    if (r == 0) r = ugc_insert_tagstruct(f, L"Private", &kPart, &tag, UGC_TAG_ENCIPHER);
    if (r == 0) r = ugc_write_key_table_tag(f);
    if (r == 0) r = ugc_save_toc(f);
    // The error text is fetched through f, so this has to happen before the file is closed.
    if (r != 0) std::printf("adding tags: %d %s\n", r, ugc_get_error_text(f));
    ugc_close_input(f);
    return r == 0;
}

// Shows at most three points. A part with exactly 3 prints them all without dots, while the grid
// of 20,000 prints three and then "...".
void Print(const char* label, const Part& p) {
    std::printf("%-14s id %d, \"%s\", mass %g, %d points:", label, p.id, p.name, p.mass, p.count);
    for (int i = 0; i < p.count && i < 3; ++i)
        std::printf(" (%g %g %g)", p.points[i].x, p.points[i].y, p.points[i].z);
    std::printf(p.count > 3 ? " ...\n" : "\n");
}

bool Read(const std::string& path) {
    Ofa_file* record = ofa_fopen_name_low(path.c_str(), "rb", 0);
    ugc_file* f = record ? ugc_new_file(record, "rb", nullptr, UGC_BUFFER_SIZE) : nullptr;
    if (!f) return false;
    if (!ugc_get_header(f, 1, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr)) return false;
    std::printf("file version %d, banner at %ld\n", ugc_get_version(f), ugc_get_banner_position(f));
    ugc_toc_entry* rows = nullptr;
    int count = 0;
    if (ugc_toc_rows(f, &rows, &count) == 0) {
        std::printf("table of contents (%d rows):\n", count);
        for (int i = 0; i < count; ++i) {
            char text[160];
            ugc_toc_entry_to_text(&rows[i], text, sizeof text);
            std::printf("    %s\n", text);
        }
    }
    bool ok = ugc_go_to_first_entry(f) == 0;
    char head[UGC_LINE_SIZE];
    // Zeroed because ugc_dd_free_struct below runs even if the chain stops before ugc_readstruct.
    // It then finds a null pointer and a count of 0.
    Part body{};
    // The return conventions differ: ugc_next_entry reports success with a nonzero value,
    // ugc_readstruct with 0.
    ok = ok && ugc_next_entry(f, head, 0) && ugc_readstruct(f, 0, &kPart, &body) == 0;
    if (ok) Print("body", body);
    ugc_dd_free_struct(&kPart, &body, 0);
    // A tag that cannot be read is reported and the loop goes on, so each of the three is tried.
    // One failure is enough to make the final result false.
    for (const wchar_t* tag : {L"Notes", L"Packed", L"Private"}) {
        Part p{};
        const int r = ugc_read_tagstruct(f, tag, &kPart, &p);
        // Narrows each wide character to a char, which suits only plain ASCII tag names like
        // these.
        const std::string label = "tag " + std::string(tag, tag + std::wcslen(tag));
        if (r == 0)
            Print(label.c_str(), p);
        else
            std::printf("%-14s not read: %d\n", label.c_str(), r);
        ok = ok && r == 0;
        ugc_dd_free_struct(&kPart, &p, 0);
    }
    ugc_close_input(f);
    return ok;
}

} // namespace

int main() {
    // A directory of its own for the file and the key material of enciphered tags.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vbase-modelfile-XXXXXX";
    // mkdtemp replaces the X's in place and needs a writable, terminated buffer. dir points into
    // this vector, which must stay unchanged until the rmdir at the end.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const char* dir = mkdtemp(name.data());
    if (!dir) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string path = std::string(dir) + "/example.prt";
    const std::string keys = std::string(dir) + "/example.keys";
    if (FILE* k = std::fopen(keys.c_str(), "w")) {
        std::fputs("words 0A1B2C3D 4E5F6071 8293A4B5 C6D7E8F9 01234567 89ABCDEF FEDCBA98 76543210\n"
                   "words 13579BDF 2468ACE0 0F1E2D3C 4B5A6978 8796A5B4 C3D2E1F0\n"
                   "text example-keys:)\n"
                   "first 9E3779B9 85EBCA6B C2B2AE35\n",
                   k);
        std::fclose(k);
    }
    // Set before the first model file call. The last argument replaces a value already in the
    // environment, for this process and its children only.
    setenv("UGC_KEY_FILE", keys.c_str(), 1);

    std::vector<Point> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5}};
    Part body{42, "bracket", 2.75, 3, points.data()};
    // Shares the array of body but counts only its first two points.
    Part tag{7, "notes on the bracket", 0, 2, points.data()};
    // A large tag: a grid of 20,000 points, which the compressed portion keeps in a fraction.
    std::vector<Point> grid;
    // The grid has 100 columns and 200 rows: i = 12345 gives the point (45, 123, 0).
    for (int i = 0; i < 20000; ++i)
        grid.push_back(Point{static_cast<double>(i % 100), static_cast<double>(i / 100), 0});
    // Built after the loop, since push_back may move the elements and leave an earlier data()
    // pointer dangling.
    Part large{8, "grid", 0.5, static_cast<int32_t>(grid.size()), grid.data()};
    // Each step needs the file the previous one left, so a failure skips the rest. The cleanup
    // below runs either way.
    const bool ok = Write(path, body) && AddTags(path, tag, large) && Read(path);
    std::printf("%s\n", ok ? "model file written, extended and read back" : "model file example failed");

    // rmdir removes only an empty directory, so both files go first.
    unlink(path.c_str());
    unlink(keys.c_str());
    rmdir(dir);
    return ok ? 0 : 1;
}
