// Names the window and its web-process extension (web_process/) agree on to
// hand large replies to the page as memory files (handover_file.hpp).
#pragma once

namespace pellora::shell::handover {

// Window -> page: one memory file, parameters "(st)": the token the bridge
// reply {"handover":"<token>"} names, and the file's size.
inline constexpr const char* file_message = "pellora-handover";
// Page -> window: the extension is loaded in the page's web process, so
// memory files can be handed over. Parameter "s": the extension's hand-over
// version; the window hands files only to an extension of its own version.
inline constexpr const char* ready_message = "pellora-handover-ready";
// The page's function the extension calls with (token, JSON length, spans as
// a Uint32Array, read(begin, end) -> text of the JSON's bytes).
inline constexpr const char* page_receiver = "__PELLORA_HANDOVER__";

}  // namespace pellora::shell::handover
