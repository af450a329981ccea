// Compiled against the dictation core alone: the tree is a widget of the library above it,
// whose headers the core cannot see. The build of this file must fail.
#include "dictation/ui/folder_tree.h"
