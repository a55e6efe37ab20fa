// The active hooks of the text reader: none until a listener installs its own.
#include "textdb/read_hooks.h"

const ReadHooks* txt_read_hooks = nullptr;
