/* How the host puts the module on one of its kernel paths, one file per
   processor. */
#pragma once

/* The PATH names this processor knows, for the usage line. */
extern const char kPathUsage[];

/* Before the module is loaded: makes the module take the path named, or
   checks that the processor offers exactly what that path needs. Non-zero,
   with a message, if the path cannot be run here. */
int path_prepare(const char* name);

/* After the run: non-zero, with a message, if the module can have missed the
   path (its probe never saw what the host arranged). */
int path_confirm(void);
