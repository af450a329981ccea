// Compiled against the dictation core alone: its own headers and those of the libraries it
// links are there.
#include "base/json.h"
#include "dictation/core/folder_session.h"
#include "settings/app_settings.h"
