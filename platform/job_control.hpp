#pragma once

// Whether a stop of this process would be continued: standard input is a terminal whose
// foreground is this process's group, and a process of the group has its parent in another
// group of the same session (a job-control shell, which continues a stopped job on fg). A door
// on a socket, or a program that leads its own session under telnetd or sshd, has nobody who
// would; stopped, it would hold its node for ever.

namespace platform {

bool stop_would_be_continued();

}  // namespace platform
