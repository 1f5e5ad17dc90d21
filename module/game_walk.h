// The game's own walk of its MP3 folder (FindFirstFileA, FindNextFileA and
// FindClose, called through the executable's import table), answered by the
// module while the list-building routine runs: the folder's tree, each file
// one entry named by its path below the folder, as the game can open it.
#pragma once

#include "catalogue/folder_walk.h"
#include "host/host.h"

// Finds the executable's import slots of the three calls, once at start-up;
// false when it lacks one of them: the game then walks its folder itself.
bool find_walk_slots();

// Just before the list-building routine: the slots take the module's answers.
void start_answering_walk();
// Right after it, whatever it did: the slots get back what they held, and a
// walk the game left open ends. A slot another plugin hooked meanwhile keeps
// that hook, which calls the answer: the answer stays behind it, answering
// only during a build, and the log says so once.
void stop_answering_walk();

// What the module's answer found in the list build that ran last.
struct AnsweredWalk {
    WalkFindings findings;
    HandedList handed;
    char folder[host::folder_text_size]; // the MP3 folder as the game read it, ANSI
};
// Null when the module did not answer the game's walk in that build.
AnsweredWalk* answered_walk();

// For the log, with subfolders off: counts in findings the files that
// subfolders on would add. A walk of the tree of its own.
void count_walk_files_below();

// Frees what the answer kept for the catalogue.
void forget_answered_walk();
