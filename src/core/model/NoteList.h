#pragma once

#include "core/model/Clip.h"

#include <memory>
#include <vector>

namespace morvane
{
/** The piano roll's working notes. Each note is held on its own so that the
    selection and the note being resized stay valid while notes are appended
    or erased. */
using NoteList = std::vector<std::unique_ptr<Note>>;
} // namespace morvane
