// The language choice from ORV_LANG and LANG, the generic kinds, the code pages, and the locale
// table extended from a resource file made in a temporary directory.
#include "lang_fixture.h"
#include "vbase/toolkit/orv_sprintf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using vbtest::LangEnv;
using vbtest::LangScope;

TEST(Lang, ChoiceFromTheEnvironment) {
    // Begins with "true" but runs to 32 characters. The row using it expects language 11, the same
    // as with no value, while the plain "TRUE" turns POSIX into language 6.
    std::string long32(28, 'x');
    long32 = "true" + long32; // 32 characters
    // The last four fields are the language in force afterwards, the return value of lang_init,
    // the runtime locale name and the exact text printed. Language and result differ for the
    // generic kinds: "C.UTF-8" leaves language 0 but returns -1.
    struct Case {
        LangEnv env;
        int language, result;
        const char* runtime;
        const char* out;
    } cases[] = {
        {{nullptr, nullptr}, 0, 0, "C", ""},
        {{"japanese", nullptr}, 1, 1, "japanese", ""},
        {{"  ", "french"}, 2, 2, "french", "WANRNING: ORV_LANG=   is an invalid setting.\n"},
        {{nullptr, "C.UTF-8"}, 0, -1, "C", ""},
        {{nullptr, "POSIX"}, 11, -1, "POSIX", ""},
        {{nullptr, "POSIX", nullptr, "TRUE"}, 6, -1, "POSIX", ""},
        {{nullptr, "POSIX", nullptr, long32.c_str()}, 11, -1, "POSIX", ""},
        {{nullptr, "xx_NOWHERE.NONE"}, 0, -1, "C", ""},
        {{nullptr, "CHT"}, 9, 9, "CHT", ""},
    };
    for (const Case& c : cases) {
        // Forgets the language chosen for the previous row; without that, lang_init would not
        // choose from this row's variables.
        LangScope scope(c.env);
        testing::internal::CaptureStdout();
        // Only this call is captured, so the warning about an ORV_LANG of blanks has to appear
        // while lang_init runs, not at a later query.
        EXPECT_EQ(lang_init(), c.result) << (c.env.lang ? c.env.lang : "");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(lang_get_language(), c.language);
        EXPECT_EQ(lang_is_japanese(), c.language == 1);
        EXPECT_STREQ(vbp::RuntimeLocaleName(), c.runtime);
    }
    {
        LangScope scope(LangEnv{"japanese", "C"});
        // No lang_init comes first: the query itself makes the choice. ORV_LANG wins over LANG, is
        // written back into LANG, and also moves the runtime code page to 932.
        EXPECT_EQ(lang_get_language(), 1);
        EXPECT_STREQ(std::getenv("LANG"), "japanese");
        EXPECT_EQ(vbp::RuntimeCodePage(), 932);
    }
    {
        // An ORV_LANG longer than any fixed buffer still reaches LANG whole.
        std::string name(300, 'q');
        LangScope scope(LangEnv{name.c_str(), nullptr});
        EXPECT_EQ(lang_get_language(), 0);
        EXPECT_EQ(std::getenv("LANG"), name);
    }
}

TEST(Lang, TablesAndCodePages) {
    LangScope scope(LANG_ENGLISH);
    EXPECT_EQ(lang_codepage(12), 28598);
    EXPECT_EQ(lang_codepage(2), 0);
    EXPECT_EQ(lang_codepage(16), 1250);
    // An id outside the table answers 0, just as the known language 2 does, so 0 alone does not
    // reveal an unknown id.
    EXPECT_EQ(lang_codepage(-1), 0);
    EXPECT_EQ(lang_id_from_name("KOREAN"), 8);
    // Language names must match in case, whereas locale names need not: the resource file test
    // finds "cs_CZ" as "cs_cz".
    EXPECT_EQ(lang_id_from_name("korean"), -1);
    EXPECT_EQ(lang_id_from_locale("Chinese-Traditional"), 9);
    // Two failures are kept apart here: blanks or non-ASCII text give -2, while a null pointer
    // gives -1, the answer also given for an ordinary name that is not in the table.
    EXPECT_EQ(lang_id_from_locale(" \t"), -2);
    EXPECT_EQ(lang_id_from_locale("\xC3\xA9"), -2);
    EXPECT_EQ(lang_id_from_locale(nullptr), -1);
    EXPECT_STREQ(lang_locale_of_id(9), "chinese_tw");
    EXPECT_STREQ(lang_preferred_locale_of_id(9), "cht");
    // An unknown id gives an empty string, not a null pointer, so the result can be used as text
    // directly.
    EXPECT_STREQ(lang_locale_of_id(99), "");
    EXPECT_EQ(lang_id_is_known(20), 1);
    EXPECT_EQ(lang_id_is_known(99), 0);
    EXPECT_EQ(lang_is_multibyte(6), 1);
    EXPECT_EQ(lang_is_multibyte(11), 0);
    EXPECT_EQ(lang_is_generic(11), 1);
    testing::internal::CaptureStdout();
    // The table was already set up by the calls above, so another call only reports that.
    lang_locale_init();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "lang_locale_init: The locale table is already initialized!\n");
    EXPECT_EQ(langLoadExtTbl(nullptr, 1), 100);
    EXPECT_EQ(lang_load_resource(1), -1); // ORV_DIRECTORY is not set
    EXPECT_STREQ(orv_sprintf(nullptr, "%.1f", 1.5), "1.5");
}

TEST(Lang, ResourceFileExtendsTheLocaleTable) {
    vbtest::TempDir dir;
    std::filesystem::create_directories(dir.file("text"));
    std::string path = dir.file("text/orv_i18n.res");
    // The lines each try a reading rule: KOREAN has a tab and a CRLF ending, KLINGON is no known
    // language, GREEK lacks a locale, HEBREW and GERMAN carry overlong ones of 70 and 300
    // characters, and CZECH has surplus words after its locale.
    std::ofstream(path) << "! comment [LOCALE]\n"
                        << "preamble\n"
                        << "  [LOCALE] section\n"
                        << "{WINDOWS}\n"
                        << "KOREAN\tko_KR\r\n"
                        << "! KOREAN commented\n"
                        << "KLINGON tlh\n"
                        << "GREEK\n"
                        << "HEBREW " << std::string(70, 'h') << "\n"
                        << "GERMAN " << std::string(300, 'g') << " FRENCH fr_wrapped\n"
                        << "CZECH cs_CZ extra tokens\n"
                        << "[OTHER]\n"
                        << "POLISH pl_PL\n";
    // "ko_KR" is no built-in locale, as the last lookup of it below shows, so getting language 8
    // proves that the file under ORV_DIRECTORY was read during the choice.
    LangScope scope(LangEnv{nullptr, "ko_KR", dir.path().c_str()});
    testing::internal::CaptureStdout();
    EXPECT_EQ(lang_get_language(), 8);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Unrecognized language \"KLINGON\" in " + path + ".\n"), std::string::npos);
    EXPECT_EQ(lang_id_from_locale("cs_cz"), 15);
    EXPECT_EQ(lang_id_from_locale("pl_PL"), -1);      // after a bracket line: not read
    EXPECT_EQ(lang_id_from_locale("fr_wrapped"), -1); // the rest of a long line is no entry
    EXPECT_EQ(lang_id_from_locale("tlh"), -1);
    EXPECT_STREQ(lang_preferred_locale_of_id(8), "korean"); // added rows are not preferred
    // Loading anew without append keeps the built-in rows; the file is read once per process.
    EXPECT_EQ(langLoadExtTbl(path.c_str(), 0), 0);
    EXPECT_EQ(lang_id_from_locale("japanese"), 1);
    // Loading with 0 as the second argument drops the rows added earlier, so "ko_KR" is unknown
    // again while "japanese" stays.
    EXPECT_EQ(lang_id_from_locale("ko_KR"), -1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(langLoadExtTbl(dir.file("missing").c_str(), 1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "langLoadExtTbl: File \"" + dir.file("missing") + "\" could not be opened.\n");
}
