// A test's own language: the variables the language support reads, set for the scope, and the
// language chosen afresh from them; everything is forgotten again when the scope ends.
#pragma once

#include "platform/codepage.h"
#include "support/support.h"
#include "toolkit/lang_internal.h"
#include "vbase/toolkit/lang.h"

namespace vbtest {

struct LangEnv {
    const char* orvLang = nullptr;
    const char* lang = nullptr;
    const char* orvDirectory = nullptr;
    const char* customMultibyte = nullptr;
};

class LangScope {
public:
    explicit LangScope(const LangEnv& e)
        : all_("LC_ALL", nullptr), ctype_("LC_CTYPE", nullptr), lang_("LANG", e.lang),
          orv_("ORV_LANG", e.orvLang), dir_("ORV_DIRECTORY", e.orvDirectory),
          mb_("CUSTOM_LOCALE_IS_MULTIBYTE", e.customMultibyte) {
        vbp::CodePageReinit();
        vbp::RuntimeLocaleReset();
        lang_reset_state();
    }
    /// A language set directly (the environment as "C").
    explicit LangScope(int language) : LangScope(LangEnv{nullptr, "C"}) { lang_set_language(language); }
    ~LangScope() {
        lang_reset_state();
        vbp::RuntimeLocaleReset();
        vbp::CodePageReinit();
    }

private:
    EnvGuard all_, ctype_, lang_, orv_, dir_, mb_;
};

} // namespace vbtest
