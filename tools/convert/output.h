// SPDX-License-Identifier: MIT
// tools/convert/output.h: the rules for what OUTPUT may be, its temporary file, and the signals that must not leave that file behind.
#ifndef CONVERT_OUTPUT_H
#define CONVERT_OUTPUT_H

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

// Where OUTPUT is written, and what it keeps of the file it replaces.
struct Target
{
    std::string path;   // OUTPUT, or the file its symlink leads to
    bool exists = false;
    struct stat was;    // the file it replaces, when it exists
};

// Whether `output` may be written, and where; "" when it may, else why not.
// Only a regular file is ever replaced, never the input itself (by any
// name: a symlink, a hard link or another path to it all have its device
// and inode); a symlink to a regular file is written through, so the link
// stays and its target gets the model.
std::string outputTarget(const char* input, const char* output, Target& target);

// The temporary file's name while it stands beside OUTPUT, for the signal
// handler to remove; and the child that reads INPUT, for it to end.
extern char* volatile temporaryName;
extern volatile pid_t reader;

// SIGINT, SIGTERM, SIGHUP and SIGPIPE held back (`block`) or let through
// again.
void blockEndingSignals(bool block);

// The handler of those signals: the converter's own, which removes the
// temporary file, or SIG_DFL.
void handleEndingSignals(void (*handler)(int));

// Makes the temporary file beside `target` (so that the rename stays on one
// file system), with the permission bits (and, where allowed, the owner)
// of the file it replaces, or what a new file gets. Its name is left in
// `temporaryName`; -1 with errno set when it cannot be made.
int makeTemporary(const Target& target);

// Forgets the temporary file, removing it first unless it has become
// OUTPUT; signals wait meanwhile.
void dropTemporary(bool remove);

#endif
