// The host's questions to the user (platform::Question) as a task dialog
// over a window: its title, the question as the main instruction, the line
// under it, and the two answers as buttons with their Alt keys, the refusal
// the default. A message box asks the same where task dialogs are missing.
#pragma once

#include <windows.h>

#include "platform/platform.h"

namespace quadrel::win32 {

// Main thread. Modal to parent: returns once the user has answered, the
// loop running meanwhile, and answers through answered before it returns.
void ask_question(HWND parent, const platform::Question& question, const platform::Answered& answered);

}  // namespace quadrel::win32
