// PROVISIONAL: the locale names that libc refuses but the library knows, until the language support's
// locale table answers them (language of the name, then the language's code page).
#include "toolkit/btkText.h"

#include <strings.h>

int btkEmulatedLocaleCodePage(const char* name) {
    return name && strcasecmp(name, "japanese") == 0 ? 932 : -1;
}
