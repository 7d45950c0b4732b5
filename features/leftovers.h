// Leftovers of a run that was killed half way: the temporary file
// ("<file>.tmp") of one of its atomic writes (the settings and high-score
// files, the states, a replay's start state, the drop window's copies into the
// rom folder) and a replay being recorded ("<base>.part" and "<base>.state").
// A start removes them from the program's own folders, by the program's own
// names only: a player's file is never touched, nor a file that another
// running instance has marked as being written.
#pragma once

// Removes the leftovers in the settings folder (of settings_path), its states/
// and replays/, and the rom folder beside the program (when its folder is known).
void leftovers_remove();
