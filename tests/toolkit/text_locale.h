// A test's own character locale: the environment variables that name the user's codeset, and the
// library's runtime locale, both restored when the scope ends.
#pragma once

#include "platform/codepage.h"
#include "support/support.h"
#include "vbase/toolkit/btkStrBuf.h"

#include <memory>
#include <string>

namespace vbtest {

class TextLocale {
public:
    /// LC_ALL and LC_CTYPE unset, LANG set to the name; the runtime locale set to the same name
    /// ("C" and other names that libc knows), Japanese mode off.
    explicit TextLocale(const char* name)
        : all_("LC_ALL", nullptr), ctype_("LC_CTYPE", nullptr), lang_("LANG", name),
          orv_("ORV_LANG", nullptr) {
        vbp::CodePageReinit();
        btkSetJapaneseMode(0);
        vbp::RuntimeLocaleReset();
        vbp::RuntimeLocaleSet(name);
    }
    ~TextLocale() {
        btkSetJapaneseMode(0);
        vbp::RuntimeLocaleReset();
        vbp::CodePageReinit();
    }

private:
    EnvGuard all_, ctype_, lang_, orv_;
};

/// Japanese mode as the language set-up makes it from LANG=japanese.
class JapaneseLocale {
public:
    JapaneseLocale()
        : all_("LC_ALL", nullptr), ctype_("LC_CTYPE", nullptr), lang_("LANG", "japanese"),
          orv_("ORV_LANG", nullptr) {
        vbp::CodePageReinit();
        btkSetJapaneseMode(0);
        vbp::RuntimeLocaleReset();
        btkInitLanguage();
    }
    ~JapaneseLocale() {
        btkSetJapaneseMode(0);
        vbp::RuntimeLocaleReset();
        vbp::CodePageReinit();
    }

private:
    EnvGuard all_, ctype_, lang_, orv_;
};

} // namespace vbtest
