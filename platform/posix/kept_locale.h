// The locales the POSIX side keeps for the life of the process, shared by
// the bridge's conversions and the providers' local text.
#pragma once

#include <locale.h>

namespace platform {

// The user's default locale, as setlocale(LC_ALL, "") would select it, kept
// (never freed); the "C" locale where the system knows none of that name.
locale_t keptUserDefaultLocale();

}  // namespace platform
