// How much freed memory the process keeps from the system.
#pragma once

namespace quorvex::support {

// Makes the allocator give the freed memory at the end of a heap back to the
// system once there is more than 8 MiB of it. By default the allocator
// raises that bound by itself, to twice the largest block it has freed (the
// token list of a large document: tens of megabytes), and never lowers it,
// so every thread that once parsed a large document kept that much freed
// memory resident for the rest of the session. 8 MiB still keeps what one
// keystroke's work on a large document frees for the next keystroke, which
// would otherwise be faulted in again page by page. Blocks of up to 32 MiB
// still come from the heaps, as under the raised bound, so that a large
// document's new text on every keystroke is not a fresh mapping. Call before
// other threads start.
void ReturnFreedMemoryPromptly();

}  // namespace quorvex::support
